#include "LoaderEnvironment.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <sys/auxv.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::array<std::string_view, 21> CodeLoadingVariables{
    // Qt: folders it loads plugins from.
    "QT_PLUGIN_PATH",
    "QT_QPA_PLATFORM_PLUGIN_PATH",
    // Qt: plugins chosen by name, each loaded at start-up when set.
    "QT_QPA_PLATFORMTHEME",
    "QT_STYLE_OVERRIDE",
    "QT_QPA_GENERIC_PLUGINS",
    "QT_IM_MODULE",
    "QT_XCB_GL_INTEGRATION",
    "QT_QPA_EGLFS_INTEGRATION",
    "QT_WAYLAND_SHELL_INTEGRATION",
    "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION",
    "QT_WAYLAND_DECORATION",
    // GTK, which Qt's GTK theme starts on GNOME-like desktops; it only refuses these when the
    // user ids differ, not for a file with capabilities.
    "GTK_MODULES",
    "GTK3_MODULES",
    "GTK_PATH",
    "GTK_EXE_PREFIX",
    "GTK_IM_MODULE",
    "GTK_IM_MODULE_FILE",
    "GDK_PIXBUF_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    "GIO_EXTRA_MODULES",
    "GIO_MODULE_DIR",
};

} // namespace

bool SecureExecution()
{
    return getauxval(AT_SECURE) != 0;
}

bool LoadsCode(std::string_view Name)
{
    return std::find(CodeLoadingVariables.begin(), CodeLoadingVariables.end(), Name) !=
           CodeLoadingVariables.end();
}

void ForgetCodeLoadingVariables()
{
    // Names first, then unsetenv: removing entries while walking environ would skip some.
    std::vector<std::string> Names;
    for (char** Entry = environ; *Entry; ++Entry) {
        const std::string_view Text(*Entry);
        const std::string_view Name = Text.substr(0, Text.find('='));
        if (LoadsCode(Name))
            Names.emplace_back(Name);
    }
    for (const std::string& Name : Names)
        unsetenv(Name.c_str());
}

int ArgumentsForQt(int Argc)
{
    return SecureExecution() ? std::min(Argc, 1) : Argc;
}
