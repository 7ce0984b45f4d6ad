#include "VirtualScreen.h"

#include "GnomeShell.h"
#include "KWin.h"
#include "Weston.h"
#include "XvfbServer.h"

#include <QDeadlineTimer>
#include <QMap>
#include <QProcessEnvironment>
#include <QThread>

namespace
{

constexpr int StartPatienceMs = 10000;
constexpr int ToolPatienceMs = 15000; // a helper program or debug stream on a busy machine

// Ends a child the object started: asked first, then made to.
void End(QProcess& Process)
{
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.terminate();
    if (!Process.waitForFinished(ToolPatienceMs))
        Process.kill();
    Process.waitForFinished();
}

} // namespace

TVirtualScreen::TVirtualScreen() = default;

TVirtualScreen::~TVirtualScreen()
{
    // Our own connections go first: Xlib ends the process on a connection the server drops.
    X_.Close();
    Shown_.Close();
    Compositor_.reset();
    End(ManagerProcess_);
    // The services the bus started for the window manager end with it.
    End(SessionBus_);
    End(Server_);
}

bool TVirtualScreen::Start(QString& Error, QSize Size, int Dpi)
{
    Dpi_ = Dpi;
    Name_ = StartXvfb(Server_,
                      {"-screen", "0", QString("%1x%2x24").arg(Size.width()).arg(Size.height()),
                       "-dpi", QString::number(Dpi), "-noreset", "-nolisten", "tcp"},
                      Error);
    if (Name_.isEmpty())
        return false;
    if (!X_.Open(Name_, Error))
        return false;
    // Qt's X11 platform takes the logical density from this resource and would assume 96
    // pixels per inch without it, whatever the server reports.
    if (!RunTool(Name_, "xrdb", {"-merge"}, "Xft.dpi: " + QByteArray::number(Dpi) + "\n")) {
        Error = "xrdb could not set Xft.dpi";
        return false;
    }
    return StartWindowManager(Error);
}

bool TVirtualScreen::StartWindowManager(QString& Error)
{
    const QString Wanted = qEnvironmentVariable("PADLOOM_TEST_WM");
    if (Wanted.isEmpty())
        return true;
    // Weston, KWin or GNOME Shell, with the programs as X programs on its XWayland or as its
    // native Wayland clients.
    const QMap<QString, std::pair<QString, bool>> Compositors{
        {"xwayland", {"weston", true}},      {"weston", {"weston", false}},
        {"kwin_xwayland", {"kwin", true}},   {"kwin_wayland", {"kwin", false}},
        {"gnome_xwayland", {"gnome", true}}, {"gnome_wayland", {"gnome", false}},
    };
    if (Compositors.contains(Wanted)) {
        const auto [Kind, XWayland] = Compositors[Wanted];
        if (!(XWayland ? StartXWayland(Error, Kind) : StartNative(Error, Kind)))
            return false;
        Manager_ = Wanted;
        return true;
    }
    // As a desktop session starts them, less the session manager.
    const QMap<QString, QStringList> Commands{
        {"openbox", {"openbox", "--sm-disable"}},
        {"xfwm4", {"xfwm4", "--compositor=off", "--sm-client-disable"}},
        // Its settings left empty: no bar, and no first-run wizard asking for them.
        {"i3", {"i3", "-c", "/dev/null"}},
        // KDE's and GNOME's window managers for X sessions, as their sessions start them.
        // KWin without compositing: a box's shadow would darken the main window around it,
        // where the tests read the window's picture.
        {"kwin_x11", {"env", "KWIN_COMPOSE=N", "kwin_x11", "--replace"}},
        {"mutter", {"mutter", "--x11", "--replace", "--sm-disable"}},
    };
    if (!Commands.contains(Wanted)) {
        Error = "PADLOOM_TEST_WM: no window manager " + Wanted;
        return false;
    }
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DISPLAY", Name_);
    Environment.insert("NO_AT_BRIDGE", "1");
    // xfwm4, KWin and mutter read their settings over a session bus.
    if (Wanted != "openbox" && Wanted != "i3" && !StartSessionBus(Environment, Error))
        return false;
    // KWin is a Qt program too: it must not take the test's own platform or Wayland.
    Environment.insert("QT_QPA_PLATFORM", "xcb");
    Environment.remove("WAYLAND_DISPLAY");
    ManagerProcess_.setProcessEnvironment(Environment);
    ManagerProcess_.setProcessChannelMode(QProcess::SeparateChannels);
    ManagerProcess_.setStandardOutputFile(QProcess::nullDevice());
    ManagerProcess_.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(ManagerProcess_);
    const QStringList Command = Commands[Wanted];
    ManagerProcess_.start(Command.front(), Command.mid(1));
    // A window manager announces itself on the root window once it manages the screen.
    const QDeadlineTimer Deadline(StartPatienceMs);
    while (!X_.HasWindowManager()) {
        if (Deadline.hasExpired() || ManagerProcess_.state() == QProcess::NotRunning) {
            Error = Wanted + " did not start";
            return false;
        }
        QThread::msleep(20);
    }
    Manager_ = Wanted;
    return true;
}

bool TVirtualScreen::StartSessionBus(QProcessEnvironment& Environment, QString& Error)
{
    // A bus of the screen's own, ended with it; dbus-run-session would leave its bus behind when
    // it is ended by a signal.
    // What the bus starts on demand (KWin's shortcut service, say) needs the screen too.
    SessionBus_.setProcessEnvironment(Environment);
    SessionBus_.setProcessChannelMode(QProcess::SeparateChannels);
    SessionBus_.setStandardErrorFile(QProcess::nullDevice());
    EndWithParent(SessionBus_);
    SessionBus_.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    const QByteArray Address = FirstLine(SessionBus_);
    if (Address.isEmpty()) {
        Error = "dbus-daemon did not start: " + SessionBus_.errorString();
        return false;
    }
    Environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromLatin1(Address));
    return true;
}

namespace
{

// Weston, KWin or GNOME Shell on the X server Name, read back through Shown.
std::unique_ptr<TCompositor> StartCompositor(const QString& Kind, const QString& Name,
                                             const TXDisplay& Shown, bool XWayland, QString& Error)
{
    if (Kind == "gnome") {
        // It runs XWayland in any case.
        auto Started = std::make_unique<TGnomeShell>();
        if (!Started->Start(Name, Shown, Error))
            return nullptr;
        return Started;
    }
    if (Kind == "kwin") {
        auto Started = std::make_unique<TKWin>();
        if (!Started->Start(Name, Shown, XWayland, Error))
            return nullptr;
        return Started;
    }
    auto Started = std::make_unique<TWeston>();
    if (!Started->Start(Name, Shown, XWayland, Error))
        return nullptr;
    return Started;
}

} // namespace

bool TVirtualScreen::StartXWayland(QString& Error, const QString& Kind)
{
    Compositor_ = StartCompositor(Kind, Name_, X_, true, Error);
    if (!Compositor_)
        return false;
    // The compositor's own window manager for X programs answers on XWayland's screen.
    const QString Server = Name_;
    X_.Close();
    if (!Shown_.Open(Server, Error) || !X_.Open(Compositor_->XDisplay(), Error))
        return false;
    X_.PicturesFrom(&Shown_);
    Name_ = Compositor_->XDisplay();
    if (!RunTool(Name_, "xrdb", {"-merge"}, "Xft.dpi: " + QByteArray::number(Dpi_) + "\n")) {
        Error = "xrdb could not set Xft.dpi on XWayland";
        return false;
    }
    const QDeadlineTimer Deadline(StartPatienceMs);
    while (!X_.HasWindowManager()) {
        if (Deadline.hasExpired()) {
            Error = "the compositor's window manager did not start on XWayland";
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

bool TVirtualScreen::StartNative(QString& Error, const QString& Kind)
{
    Compositor_ = StartCompositor(Kind, Name_, X_, false, Error);
    return Compositor_ != nullptr;
}

TWindowSystem& TVirtualScreen::Windows()
{
    if (NativeWayland())
        return *Compositor_;
    return X_;
}

QMap<QString, QString> TVirtualScreen::ClientEnvironment() const
{
    if (!NativeWayland())
        return {{"DISPLAY", Name_}, {"QT_QPA_PLATFORM", "xcb"}};
    // A Wayland session without XWayland: Qt picks its Wayland platform by itself. Wayland
    // tells no density; QT_FONT_DPI lays the program out as Xft.dpi does on X.
    return {{"WAYLAND_DISPLAY", Compositor_->WaylandDisplay()},
            {"DISPLAY", ""},
            {"QT_QPA_PLATFORM", ""},
            {"QT_FONT_DPI", QString::number(Dpi_)}};
}
