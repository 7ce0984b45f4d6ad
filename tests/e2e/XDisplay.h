#pragma once

#include "WindowSystem.h"

struct _XDisplay;

// A connection of the test's own to the X server the program runs on: it finds the program's
// windows, reads back what the screen shows, and does the few things a window manager would.
class TXDisplay : public TWindowSystem
{
public:
    TXDisplay() = default;
    ~TXDisplay() override;
    TXDisplay(const TXDisplay&) = delete;
    TXDisplay& operator=(const TXDisplay&) = delete;

    bool Open(const QString& Name, QString& Error);
    void Close();

    // The mapped top-level windows of the programs: the root's children without a window
    // manager, the windows it manages (those it gave a WM_STATE) inside its frames with one.
    std::vector<TTopLevel> TopLevels() const override;
    // The mapped windows no window manager may frame (override-redirect).
    std::vector<QRect> Popups() const override;
    // Where the window is on the screen; empty once it is gone or unmapped.
    QRect Geometry(TWindow Window) const override;
    // Where the window and the window manager's frame around it are on the screen: the
    // window's own place without a window manager; empty once it is gone or unmapped.
    QRect Frame(TWindow Window) const override;
    // The screen's size in pixels.
    QSize ScreenSize() const override;
    // What the screen shows in the rectangle, windows on top included.
    QImage Grab(const QRect& OnScreen) const override;
    // Takes its pictures from another server that shows this one's windows where this one has
    // them: a rootless X server (XWayland) has no picture of its own screen.
    void PicturesFrom(const TXDisplay* Shown) { PicturesFrom_ = Shown; }
    // The window this one is transient for (WM_TRANSIENT_FOR), 0 for none.
    TWindow TransientFor(TWindow Window) const override;
    // The names of the atoms in a property of type ATOM: _NET_WM_ALLOWED_ACTIONS and the like.
    QStringList AtomList(TWindow Window, const char* Property) const;
    // The smallest and largest size the program allows its window (WM_NORMAL_HINTS); empty
    // where it sets none.
    QSize MinimumSize(TWindow Window) const override;
    QSize MaximumSize(TWindow Window) const override;
    // The sizes of the images in the window's icon (_NET_WM_ICON), as a task bar reads them.
    std::vector<QSize> IconSizes(TWindow Window) const;
    // Where the window manager lets windows go, panels left out (_NET_WORKAREA); the whole
    // screen where it tells none.
    QRect WorkArea() const;
    // The window that has the keyboard focus now.
    TWindow Focused() const override;
    // Whether a window manager runs on the screen (_NET_SUPPORTING_WM_CHECK).
    bool HasWindowManager() const;

    // Gives the window the keyboard focus, as a window manager would on a click.
    void Focus(TWindow Window) const override;
    // Asks the window manager to minimise the window, as its minimise button would.
    void Iconify(TWindow Window) const;
    // Asks the window to close, as its close box would: WM_PROTOCOLS / WM_DELETE_WINDOW.
    void RequestClose(TWindow Window) const override;
    bool Keys(const QStringList& Keys) const override;
    // The server takes the motion before the press.
    bool Click(QPoint At) const override;
    bool PointAt(QPoint At) const override;

private:
    // The root window's children, bottom first.
    std::vector<TWindow> RootChildren() const;
    QString WindowName(TWindow Window) const;
    bool Managed(TWindow Window) const;
    // The managed window in Window or below it, 0 for none.
    TWindow ManagedWithin(TWindow Window) const;
    unsigned long Atom(const char* Name) const;

    QString Name_;
    _XDisplay* Display_ = nullptr;
    const TXDisplay* PicturesFrom_ = nullptr;
};
