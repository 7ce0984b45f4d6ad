#pragma once

#include "Tiles.h"
#include "VirtualScreen.h"

#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

// Whether the picture holds the red disc of a message box's error icon.
bool ShowsErrorIcon(const QImage& Box);

// Who starts the virtual pad and the program when the tests run as root, as CI runs them. Run
// as a user, the tests start both as that user whatever the route.
enum class TRoute {
    OrdinaryUser, // an unprivileged account starts them, with no launcher's variables
    ThroughSudo,  // root starts them with sudo's variables naming that account
};

// Starts Command (a program and its arguments) on the screen by Route, in WorkingFolder (the
// test's own when empty), its output going to output.txt in Folder; false when it did not
// start. Variables may be set for it, or removed with an empty value.
bool StartOnScreen(QProcess& Tool, TVirtualScreen& Screen, const QTemporaryDir& Folder,
                   const QStringList& Command, const QMap<QString, QString>& Variables,
                   TRoute Route, const QString& WorkingFolder);

// Starts the virtual pad on the screen with these options and the real program after them, its
// output going to output.txt in Folder; false when it did not start. Variables may be set for
// it, or removed with an empty value.
bool StartVirtualPad(QProcess& Tool, TVirtualScreen& Screen, const QTemporaryDir& Folder,
                     const QStringList& Arguments, const QMap<QString, QString>& Variables = {},
                     TRoute Route = TRoute::OrdinaryUser);

// One run of the real program on the virtual pad, on the test's virtual screen: it is
// started, driven from outside with the keyboard, the mouse and the pad's buttons, read back
// from the screen and from the virtual pad's report, and ended.
class TPadloomRun
{
public:
    struct TOptions {
        QString PadPort = "378"; // where the virtual pad hangs
        bool RefuseAccess = false;
        // As scripts/run starts it: the pad's window instead of the command pipe, the pad on
        // its default port.
        bool Window = false;
        TRoute Route = TRoute::OrdinaryUser;
        // A command that starts the programs in place of the virtual pad's own start, in
        // WorkingFolder, as scripts/run does; and how long the main window may take to show:
        // both programs starting, the pad's under a tracer that takes each port access, on a
        // loaded machine under a compositing window manager (seen past 15 s under mutter).
        QStringList Command{};
        QString WorkingFolder{};
        int StartPatienceMs = 45000;
    };

    explicit TPadloomRun(TVirtualScreen& Screen) : Screen_(Screen) {}
    ~TPadloomRun();
    TPadloomRun(const TPadloomRun&) = delete;
    TPadloomRun& operator=(const TPadloomRun&) = delete;

    // Starts the program and waits until its main window shows the pad panel.
    bool Start(const TOptions& Options, QString& Error);

    TXDisplay::TWindow MainWindow() const { return Main_; }
    // Where the main window is on the screen now; empty once it is gone.
    QRect WindowRect() const;
    // The main window's height on the screen, a window manager's frame included where the
    // program can know it: the height the program sets.
    int OuterHeight() const;
    // The top-left corner of the client area, below the menu bar, on the screen.
    QPoint ClientOrigin() const;
    // The main window's client area as the screen shows it, windows on top included.
    QImage GrabClient() const;
    TTileReading Tiles() const { return ReadTiles(GrabClient()); }
    // The program's other windows with this title, the main window left out.
    std::vector<TXDisplay::TTopLevel> OtherWindows(const QString& Title) const;

    // A command line for the virtual pad: "press A", "release all".
    bool Pad(const QString& Command);
    // xdotool key names, sent to the window after giving it the focus.
    bool Keys(TXDisplay::TWindow Window, const QStringList& Keys);
    bool Keys(const QStringList& Keys) { return this->Keys(Main_, Keys); }
    // xdotool key names, sent to whichever window has the focus, as a user types.
    bool KeysToFocus(const QStringList& Keys);
    // A left click at a point of the main window's client area, the window given the focus
    // first; or only the click, as a user clicks, the focus left to a window manager if any.
    bool Click(QPoint InClient);
    bool ClickOnly(QPoint InClient);
    bool Click(const QRect& InClient) { return Click(InClient.center()); }
    // What the screen shows of the client area at InClient once it has kept still for a
    // moment, as a user sees it before a click: a compositor may show a window's newest
    // picture a little after the program drew it. Null where it never kept still.
    QImage SteadyPicture(const QRect& InClient) const;
    // A click on the drop-down box at InClient, then, once its list shows below the box, the
    // keys, and back once the list is gone: as a user watches the list, where a window system
    // that shows it late would take keys typed before for the box and a click for closing it.
    bool ChooseInList(const QRect& InClient, const QStringList& Keys);

    // The virtual pad's latest report; empty until it has written one.
    QJsonObject Report() const;
    long long WellFormedReads() const;
    // The count as the report gives it the moment it is next rewritten, so that it is up to
    // date to within a few milliseconds.
    long long FreshWellFormedReads() const;
    long long ReadsOn(const QString& Port) const;

    bool WaitForEnd(int TimeoutMs);
    bool Running() const { return Tool_.state() != QProcess::NotRunning; }
    int ExitCode() const { return Tool_.exitCode(); }
    bool EndedNormally() const { return Tool_.exitStatus() == QProcess::NormalExit; }
    // What the virtual pad said, for failure messages.
    QString ToolOutput() const;

    // Keeps the screen as a picture beside the test, to look at when a check failed.
    void KeepScreen(const QString& Name) const;

private:
    TVirtualScreen& Screen_;
    QTemporaryDir Folder_;
    QProcess Tool_;
    TXDisplay::TWindow Main_ = 0;
    int MenuHeight_ = 0;
};
