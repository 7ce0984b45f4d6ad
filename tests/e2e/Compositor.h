#pragma once

#include "WindowSystem.h"

#include <QString>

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
