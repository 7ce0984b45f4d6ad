#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QWidget;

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
    template <class THandler> bool Guard(THandler&& Handler) noexcept
    {
        try {
            std::forward<THandler>(Handler)();
            return true;
        } catch (const std::exception& Error) {
            ShowException(Error);
        } catch (...) {
            ShowException(std::runtime_error("Unknown error"));
        }
        return false;
    }

private:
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
