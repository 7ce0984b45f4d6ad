#pragma once

#include "WindowSystem.h"
#include "XDisplay.h"

#include <QString>

#include <optional>
#include <vector>

// A Wayland compositor nested on the test's virtual X server, its output covering the screen,
// so that what xdotool sends the X server reaches the compositor's own seat and what it shows is
// read back from the X server. Native Wayland programs reach it at WaylandDisplay(); where it
// runs XWayland, X programs reach that at XDisplay().
class TCompositor : public TWindowSystem
{
public:
    // The compositor's socket, as a full path, for WAYLAND_DISPLAY.
    virtual QString WaylandDisplay() const = 0;
    // XWayland's display, for DISPLAY; empty where it runs none.
    virtual QString XDisplay() const = 0;
};

// One that reports its windows itself when asked (KWin, GNOME Shell): each window's frame and
// content, title, parent, size limits, place in the stack and which one has the keyboard.
class TReportingCompositor : public TCompositor
{
public:
    std::vector<TTopLevel> TopLevels() const override;
    std::vector<QRect> Popups() const override;
    QRect Geometry(TWindow Window) const override;
    QRect Frame(TWindow Window) const override;
    QSize ScreenSize() const override { return Shown_->ScreenSize(); }
    QImage Grab(const QRect& OnScreen) const override { return Shown_->Grab(OnScreen); }
    TWindow TransientFor(TWindow Window) const override;
    // Empty where the compositor tells none.
    QSize MinimumSize(TWindow Window) const override;
    QSize MaximumSize(TWindow Window) const override;
    TWindow Focused() const override;
    bool Keys(const QStringList& Keys) const override;
    bool Click(QPoint At) const override;
    bool PointAt(QPoint At) const override;
    // The windows from the bottom of the stack to its top: to tell which lies over which.
    std::vector<TWindow> Stacking() const;

protected:
    struct TReported {
        TTopLevel Window;
        TWindow Parent = 0;
        bool Focused = false;
        bool Popup = false;
        QSize Minimum, Maximum;
        bool Maximisable = false, Minimisable = false;
    };
    // The windows now on the screen, the bottom of the stack first.
    virtual std::vector<TReported> Reported() const = 0;
    std::optional<TReported> Find(TWindow Window) const;

    // The X server it runs on, and the one its pictures come from.
    QString Name_;
    const TXDisplay* Shown_ = nullptr;
};

// A rectangle as the compositors' scripts print it, "x y width height"; empty when it is not one.
QRect RectFrom(const QString& Field);
