#include "DisplayCheck.h"

#include "DisplayReach.h"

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
    // The tool takes none of Qt's options: the environment alone decides.
    char Name[] = "padloom-vpad";
    char* Arguments[] = {Name, nullptr};
    return DisplayReachable(1, Arguments, Why);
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

bool OnWayland()
{
    const std::string_view Platform = Variable("QT_QPA_PLATFORM");
    if (!Platform.empty())
        return Platform.starts_with("wayland");
    return !Variable("WAYLAND_DISPLAY").empty();
}
