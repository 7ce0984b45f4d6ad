#include "DisplayCheck.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

namespace
{

std::string_view Variable(const char* Name)
{
    const char* Value = std::getenv(Name);
    return Value ? Value : "";
}

} // namespace

bool DisplayAvailable(std::string& Why)
{
    // Another platform chosen (offscreen, Wayland) finds its own way; only X is checked here.
    const std::string_view Platform = Variable("QT_QPA_PLATFORM");
    if (!Platform.empty() && !Platform.starts_with("xcb"))
        return true;
    const std::string_view Display = Variable("DISPLAY");
    if (Display.empty()) {
        if (!Variable("WAYLAND_DISPLAY").empty() && Platform.empty())
            return true;
        Why = "no display to show the window on (DISPLAY is not set)";
        return false;
    }
    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    const bool Open = xcb_connection_has_error(Connection) == 0;
    xcb_disconnect(Connection);
    if (!Open)
        Why = "cannot open the display " + std::string(Display);
    return Open;
}

bool PreferXWayland()
{
    if (Variable("WAYLAND_DISPLAY").empty() || Variable("DISPLAY").empty() ||
        !Variable("QT_QPA_PLATFORM").empty())
        return false;
    // The traced program inherits the environment, so both windows go through XWayland.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}
