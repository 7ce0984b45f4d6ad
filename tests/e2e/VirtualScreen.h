#pragma once

#include "XDisplay.h"

#include <QProcess>
#include <QSize>
#include <QString>

#include <memory>

class TWeston;

// A virtual X server, unless asked otherwise 1024 x 768 at 120 pixels per inch, the density the
// program's windows are designed at, on a display number of its own, for as long as the object
// lives. The server ends with the test program even when that ends abnormally. The window
// manager named by PADLOOM_TEST_WM (openbox, xfwm4, i3) runs on it; none where that is unset.
// With PADLOOM_TEST_WM=xwayland, Weston runs on it with XWayland, and the screen's programs
// and the test's connection are XWayland's, its pictures the X server's that shows Weston.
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
    TXDisplay& X() { return X_; }

private:
    bool StartWindowManager(QString& Error);
    bool StartXWayland(QString& Error);

    QProcess Server_;
    QProcess ManagerProcess_;
    QString Name_;
    QString Manager_;
    int Dpi_ = 0;
    TXDisplay X_;
    // Under XWayland: Weston, and the X server that shows it.
    std::unique_ptr<TWeston> Compositor_;
    TXDisplay Shown_;
};

// The child ends when the test program does, however it ends.
void EndWithParent(QProcess& Process);

// Runs a helper program to its end (xdotool, xrdb); false when it fails or takes too long.
bool RunTool(const QString& Display, const QString& Program, const QStringList& Arguments,
             const QByteArray& Input = {});
