#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QWidget;

// What an event source that may fail the same way on every occurrence (a timer's tick)
// remembers of its last failure, so that the failure is shown once rather than every time.
class TRecurringFailure
{
public:
    // Whether a failure with this message is to be shown: not when it is the one already
    // shown and no occurrence has succeeded since.
    bool Report(const QString& Message)
    {
        if (Shown_ && Message == Message_)
            return false;
        Shown_ = true;
        Message_ = Message;
        return true;
    }
    void Succeeded() { Shown_ = false; }

private:
    bool Shown_ = false;
    QString Message_;
};

// The application object: its title, the forms it owns, the event loop, and the default
// display for an error that escapes an event handler. Wraps a QApplication by composition.
class TApplication
{
public:
    // Initialises the application and the window system. One per process.
    TApplication(int& Argc, char** Argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    static TApplication* Instance();

    // The task-bar caption and the title of error message boxes.
    const QString& Title() const { return Title_; }
    void SetTitle(const QString& Title);

    // Creates a form the application owns for the whole run. The first form created becomes
    // the main form: the event loop ends when it closes.
    template <class TFormClass> void CreateForm(TFormClass*& Reference)
    {
        auto Form = std::make_unique<TFormClass>();
        Reference = Form.get();
        Adopt(std::move(Form));
    }

    QWidget* MainForm() const { return MainForm_; }

    // Shows the main form and dispatches events until it closes. Returns the exit code (0).
    int Run();

    // The default error display: a message box with the error icon and one OK button, titled
    // with the application title, showing the message with a period appended (see
    // DisplayedErrorText). Runs a nested event loop until the user dismisses it.
    void ShowException(const std::exception& Error);

    // Runs an event handler. An error escaping it abandons the rest of the handler and goes to
    // ShowException; the program carries on. Returns whether the handler completed.
    //
    // An event source that may fail the same way on every occurrence (a timer's tick) passes
    // its memory of failures: a failure it has already shown, with no success since, is not
    // shown again, so that a poll failing on every tick does not open one display per tick.
    template <class THandler>
    bool Guard(THandler&& Handler, TRecurringFailure* Recurrence = nullptr) noexcept
    {
        try {
            std::forward<THandler>(Handler)();
            if (Recurrence)
                Recurrence->Succeeded();
            return true;
        } catch (const std::exception& Error) {
            Report(Recurrence, Error.what());
        } catch (...) {
            Report(Recurrence, "Unknown error");
        }
        return false;
    }

private:
    // Shows a failure of a handler. A timer tick's failure is shown once the tick has returned:
    // a window-system timer does not fire again while its own tick is still running, and the
    // timers must keep ticking while the error display is open.
    void Report(TRecurringFailure* Recurrence, const char* Message);

    // Ends the event loop once the main form has closed.
    class TMainFormWatch : public QObject
    {
    protected:
        bool eventFilter(QObject* Watched, QEvent* Event) override;
    };

    void Adopt(std::unique_ptr<QWidget> Form);

    QApplication App_;
    TMainFormWatch MainFormWatch_;
    QString Title_;
    std::vector<std::unique_ptr<QWidget>> Forms_;
    QWidget* MainForm_ = nullptr;
};

// The message as the error display shows it: a period is appended unless the message is empty
// or its last character is a period or sorts before one.
QString DisplayedErrorText(const QString& Message);
