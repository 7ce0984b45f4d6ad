#include "DisplayReach.h"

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

// The value of Qt's own option Name ("-platform", "-display"), or Fallback when not given.
std::string_view Option(int Argc, char** Argv, std::string_view Name, std::string_view Fallback)
{
    for (int Index = 1; Index + 1 < Argc; ++Index) {
        std::string_view Argument = Argv[Index];
        if (Argument.starts_with("--"))
            Argument.remove_prefix(1);
        if (Argument == Name)
            Fallback = Argv[Index + 1];
    }
    return Fallback;
}

} // namespace

bool DisplayReachable(int Argc, char** Argv, std::string& Why)
{
    const std::string_view Platform = Option(Argc, Argv, "-platform", Variable("QT_QPA_PLATFORM"));
    // Another platform chosen (offscreen, Wayland, VNC) finds its own way; only X is checked.
    if (!Platform.empty() && !Platform.starts_with("xcb"))
        return true;
    const std::string Display(Option(Argc, Argv, "-display", Variable("DISPLAY")));
    if (Display.empty()) {
        if (!Variable("WAYLAND_DISPLAY").empty() && Platform.empty())
            return true;
        Why = "no display to show the window on (DISPLAY is not set)";
        return false;
    }
    // Only a connection tells whether the server named is there and lets us in.
    xcb_connection_t* Connection = xcb_connect(Display.c_str(), nullptr);
    const bool Open = xcb_connection_has_error(Connection) == 0;
    xcb_disconnect(Connection);
    if (!Open)
        Why = "cannot open the display " + Display;
    return Open;
}
