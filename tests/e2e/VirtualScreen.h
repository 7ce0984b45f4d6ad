#pragma once

#include "HelperPrograms.h"
#include "XDisplay.h"

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <memory>

class TCompositor;

// A virtual X server, unless asked otherwise 1024 x 768 at 120 pixels per inch, the density the
// program's windows are designed at, on a display number of its own from a range desktops
// leave alone, for as long as the object lives. The server ends with the test program even when
// that ends abnormally. The window manager named by PADLOOM_TEST_WM (openbox, xfwm4, i3,
// kwin_x11, mutter) runs on it; none where that is unset. With PADLOOM_TEST_WM=xwayland, Weston
// runs on it with XWayland, and the screen's programs and the test's connection are XWayland's,
// its pictures the X server's that shows Weston. With PADLOOM_TEST_WM=weston, Weston runs on it
// without XWayland, and the screen's programs are native Wayland clients of it, their windows
// found and driven through Weston. PADLOOM_TEST_WM=kwin_wayland and kwin_xwayland do the same
// with KDE's compositor, KWin; gnome_wayland and gnome_xwayland with GNOME Shell.
class TVirtualScreen
{
public:
    TVirtualScreen();
    ~TVirtualScreen();
    TVirtualScreen(const TVirtualScreen&) = delete;
    TVirtualScreen& operator=(const TVirtualScreen&) = delete;

    bool Start(QString& Error, QSize Size = {1024, 768}, int Dpi = 120);
    QString Name() const { return Name_; }
    // The window manager running, empty for none.
    QString WindowManager() const { return Manager_; }
    // Weston's window manager for X programs: its frames carry a shadow that shows nothing, it
    // tells no program its frame (no _NET_FRAME_EXTENTS) nor what a window allows (no
    // _NET_WM_ALLOWED_ACTIONS), and it puts a window only where the window asked to be when it
    // mapped, the visible frame's corner there.
    bool UnannouncedFrames() const { return Manager_ == "xwayland"; }
    // Programs are native Wayland clients: none may place its windows.
    bool NativeWayland() const
    {
        return Manager_ == "weston" || Manager_ == "kwin_wayland" || Manager_ == "gnome_wayland";
    }
    // Qt draws the native Wayland windows' title bars itself: the compositor draws none.
    bool QtDrawnTitleBars() const { return Manager_ == "weston" || Manager_ == "gnome_wayland"; }
    // The compositor draws a frame around native Wayland windows, and Wayland tells no program
    // how high it is: the height a program sets and reports is that of its own window.
    bool FramesUnknownToPrograms() const { return Manager_ == "kwin_wayland"; }
    // The X server, or XWayland; under native Wayland the X server that shows Weston.
    TXDisplay& X() { return X_; }
    // Where the screen's programs put their windows, read and driven as a user does.
    TWindowSystem& Windows();
    // What a program started on the screen finds in its environment, as a desktop session
    // sets it; an empty value removes the variable.
    QMap<QString, QString> ClientEnvironment() const;

private:
    bool StartSessionBus(QProcessEnvironment& Environment, QString& Error);
    bool StartWindowManager(QString& Error);
    // X programs run on the XWayland of the compositor of that kind: weston, kwin, gnome.
    bool StartXWayland(QString& Error, const QString& Kind);
    bool StartNative(QString& Error, const QString& Kind);

    QProcess Server_;
    QProcess ManagerProcess_;
    // The session bus of a window manager that reads its settings over one.
    QProcess SessionBus_;
    QString Name_;
    QString Manager_;
    int Dpi_ = 0;
    TXDisplay X_;
    // Under XWayland or native Wayland: Weston or KWin; under XWayland, the X server that
    // shows it.
    std::unique_ptr<TCompositor> Compositor_;
    TXDisplay Shown_;
};
