#pragma once

#include <functional>
#include <sys/types.h>

class QWidget;

// Shows Window beside the traced program's main window, never over it, as soon as that window
// is on the screen; Program gives the program's process id, 0 while it is not running. Where
// the program's window cannot be found (no X server, or it takes too long), Window is shown
// where the window system puts it.
void ShowBesideProgram(QWidget& Window, std::function<pid_t()> Program);
