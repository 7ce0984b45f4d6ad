#pragma once

#include <string>

// Whether the window system has a display to show a window on. Where Qt would find none, false
// with the reason in Why, so that the tool can say so instead of having Qt abort it.
bool DisplayAvailable(std::string& Why);
