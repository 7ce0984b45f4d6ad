#pragma once

#include "VirtualScreen.h"

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <vector>

// Weston on the test's virtual X server through its X11 back end, its output covering the
// screen, so that what xdotool sends the X server reaches the compositor's own seat and what the
// compositor shows is read back from the X server. Its desktop has a plain background and no
// panel. Native Wayland programs reach it at WaylandDisplay(), X programs, where it runs
// XWayland, at XDisplay(); it ends with the object.
class TWeston
{
public:
    TWeston() = default;
    ~TWeston();
    TWeston(const TWeston&) = delete;
    TWeston& operator=(const TWeston&) = delete;

    // On the X server Name, read back through Shown.
    bool Start(const QString& Name, const TXDisplay& Shown, bool XWayland, QString& Error);
    bool Start(TVirtualScreen& Screen, QString& Error)
    {
        return Start(Screen.Name(), Screen.X(), false, Error);
    }
    // The compositor's socket, as a full path, for WAYLAND_DISPLAY.
    QString WaylandDisplay() const { return Folder_.filePath(SocketName); }
    // XWayland's display, for DISPLAY.
    QString XDisplay() const { return XDisplay_; }

    // The rectangles the compositor's windows cover on the screen, title bars included, the
    // largest first: what is not the background, in rows and columns wider than a pointer.
    std::vector<QRect> Windows() const;
    // A left click at a point of the screen. The X11 back end passes the pointer's moves on as
    // steps from where it last was, so the pointer is first pressed into a corner, where the
    // X server's pointer and the compositor's agree.
    bool Click(QPoint At) const;
    // xdotool key names, to whichever window the compositor gives the keyboard.
    bool Keys(const QStringList& Keys) const;

private:
    static constexpr const char* SocketName = "wayland-test";

    QString Name_;
    const TXDisplay* Shown_ = nullptr;
    QString XDisplay_;
    QTemporaryDir Folder_;
    QProcess Process_;
};
