#pragma once

#include <QRect>

#include <optional>
#include <sys/types.h>

struct xcb_connection_t;

// The traced program's window as the X server shows it: the outer rectangle, a window
// manager's frame included, of the largest mapped top-level window that process Pid owns, in
// the server's pixels. Nothing while it has none. Windows tell their owner by _NET_WM_PID,
// which Qt and most toolkits set.
std::optional<QRect> FindProcessWindow(xcb_connection_t* Connection, pid_t Pid);

// FindProcessWindow, but nothing while a window manager holds the window where it framed it
// before putting it where the program asked: at the screen's corner, while the program asked to
// be further from it than the frame is thick. Weston's window manager for X programs does this,
// for longer than a look takes on a loaded machine.
std::optional<QRect> FindPlacedProcessWindow(xcb_connection_t* Connection, pid_t Pid);

// How many mapped top-level windows process Pid owns: more than one while it has a box open.
int ProcessWindowCount(xcb_connection_t* Connection, pid_t Pid);

// Asks process Pid to close its windows as their close boxes would, with the window manager's
// WM_DELETE_WINDOW message: the others first, since a main window with a box open over it takes
// no close, and that window once it is the only one left. Asked again, it goes on from where
// the program has got to. False where it has no window to ask.
bool RequestProcessWindowClose(xcb_connection_t* Connection, pid_t Pid);
