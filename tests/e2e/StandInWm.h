#pragma once

#include <X11/Xlib.h>

// What the test's stand-in window managers share.

// The one whole-number argument a stand-in takes; -1, the usage said on stderr, where there is
// not exactly one.
int SoleArgument(int Argc, char** Argv, const char* Meaning);

// Connects to the X server DISPLAY names and takes the window manager's part, the one client
// that may redirect the root's map and configure requests. After it an error about a window gone
// meanwhile stops nothing. Null, the reason said on stderr, where either fails.
Display* BecomeWindowManager();
