#include "DisplayReach.h"

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

// Whether a compositor listens where the Wayland client library looks for the display Name: a
// path, or a socket's name in the runtime folder.
bool WaylandReachable(std::string_view Name, std::string& Why)
{
    std::string Path(Name);
    if (!Name.starts_with('/')) {
        if (Variable("XDG_RUNTIME_DIR").empty()) {
            Why = "cannot reach the Wayland display " + Path + " (XDG_RUNTIME_DIR is not set)";
            return false;
        }
        Path = std::string(Variable("XDG_RUNTIME_DIR")) + "/" + Path;
    }
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    bool Open = false;
    if (Path.size() < sizeof Address.sun_path) {
        Path.copy(Address.sun_path, Path.size());
        const int Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        Open = Socket >= 0 &&
               connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0;
        if (Socket >= 0)
            close(Socket);
    }
    if (!Open)
        Why = "cannot reach the Wayland display " + std::string(Name);
    return Open;
}

} // namespace

bool DisplayReachable(int Argc, char** Argv, std::string& Why)
{
    const std::string_view Platform = Option(Argc, Argv, "-platform", Variable("QT_QPA_PLATFORM"));
    const std::string_view Wayland = Variable("WAYLAND_DISPLAY");
    if (Platform.starts_with("wayland"))
        return WaylandReachable(Wayland.empty() ? "wayland-0" : Wayland, Why);
    // Another platform chosen (offscreen, VNC) finds its own way; only X and Wayland are checked.
    if (!Platform.empty() && !Platform.starts_with("xcb"))
        return true;
    const std::string Display(Option(Argc, Argv, "-display", Variable("DISPLAY")));
    if (Display.empty()) {
        if (!Wayland.empty() && Platform.empty())
            return WaylandReachable(Wayland, Why);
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
