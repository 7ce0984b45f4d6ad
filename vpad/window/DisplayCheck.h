#pragma once

#include <string>

// Whether the window system has a display to show a window on. Where Qt would find none, false
// with the reason in Why, so that the tool can say so instead of having Qt abort it.
bool DisplayAvailable(std::string& Why);

// In a Wayland session that has XWayland, Qt would show the windows on Wayland, where no program
// may place its windows. Chooses X for this process and the program it starts, unless a platform
// was chosen already; true when it did.
bool PreferXWayland();

// Whether Qt shows the windows on Wayland: a Wayland session without XWayland, or one where a
// Wayland platform was chosen.
bool OnWayland();
