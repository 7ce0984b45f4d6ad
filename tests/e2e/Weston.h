#pragma once

#include "Compositor.h"
#include "WaylandTrace.h"
#include "XDisplay.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// Weston on the test's virtual X server through its X11 back end, its output covering the
// screen, so that what xdotool sends the X server reaches the compositor's own seat and what the
// compositor shows is read back from the X server. Its desktop has a plain background and no
// panel. Native Wayland programs reach it at WaylandDisplay(), X programs, where it runs
// XWayland, at XDisplay(); it ends with the object. Native Wayland programs' windows are found
// and told apart as the compositor itself reports them: its scene graph gives every window's
// place, its dump of each client's protocol their titles, size limits and parents, and which
// one has the keyboard.
class TWeston : public TCompositor
{
public:
    TWeston() = default;
    ~TWeston() override;
    TWeston(const TWeston&) = delete;
    TWeston& operator=(const TWeston&) = delete;

    // On the X server Name, read back through Shown.
    bool Start(const QString& Name, const TXDisplay& Shown, bool XWayland, QString& Error);
    QString WaylandDisplay() const override { return Folder_.filePath(SocketName); }
    QString XDisplay() const override { return XDisplay_; }

    // The rectangles the compositor's windows cover on the screen, title bars included, the
    // largest first: what is not the background, in rows and columns wider than a pointer.
    std::vector<QRect> Windows() const;
    // A left click at a point of the screen. The X11 back end passes the pointer's moves on as
    // steps from where it last was, so the pointer is first pressed into a corner, where the
    // X server's pointer and the compositor's agree.
    bool Click(QPoint At) const override;
    bool PointAt(QPoint At) const override;
    // xdotool key names, to whichever window the compositor gives the keyboard, once its
    // program has shown it made the window active.
    bool Keys(const QStringList& Keys) const override;

    // The native Wayland windows, each Id the compositor's own view of it. A window's Rect is
    // its content, from where the part the program says is opaque begins: Qt draws its own
    // title bar and border around it.
    std::vector<TTopLevel> TopLevels() const override;
    QRect Geometry(TWindow Window) const override;
    QRect Frame(TWindow Window) const override;
    QSize ScreenSize() const override { return Shown_->ScreenSize(); }
    QImage Grab(const QRect& OnScreen) const override { return Shown_->Grab(OnScreen); }
    // The views of role xdg_popup in the compositor's scene graph.
    std::vector<QRect> Popups() const override;
    // The parent the program set (xdg_toplevel.set_parent).
    TWindow TransientFor(TWindow Window) const override;
    // The limits the program set (xdg_toplevel.set_min_size, set_max_size).
    QSize MinimumSize(TWindow Window) const override;
    QSize MaximumSize(TWindow Window) const override;
    // The window whose surface the compositor last told has the keyboard (wl_keyboard.enter).
    TWindow Focused() const override;
    // A click on the window's title bar, where its program does not have the keyboard yet,
    // and a wait until the window has.
    void Focus(TWindow Window) const override;
    // A click on the close box, found in the title bar's picture as the last mark at its right.
    void RequestClose(TWindow Window) const override;

private:
    static constexpr const char* SocketName = "wayland-test";

    struct TView {
        TTopLevel Window;
        long long Pid = 0;
        unsigned Surface = 0;
    };
    std::vector<TView> Views() const;
    std::optional<TView> View(TWindow Window) const;
    // The window's top-level as its client told it, from the dump read up to now.
    std::optional<TWaylandTrace::TToplevel> Told(const TView& View) const;
    void ReadTrace() const;
    bool StartTrace(QString& Error);
    QByteArray DebugOnce(const QString& Stream) const;
    // A weston-debug client of this compositor, its errors dropped.
    void AsDebugClient(QProcess& Debug) const;

    QString Name_;
    const TXDisplay* Shown_ = nullptr;
    QString XDisplay_;
    QTemporaryDir Folder_;
    QProcess Process_;
    // Native only: the dump of the clients' protocol, and how far it has been read.
    QProcess Dump_;
    mutable std::unique_ptr<QFile> DumpFile_;
    mutable QByteArray Unfinished_;
    mutable TWaylandTrace Trace_;
};
