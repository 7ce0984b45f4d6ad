#pragma once

#include <QMargins>

class QWindow;

// The window manager's frame around a shown window, as the window system has it now. Qt keeps
// the frame it found at the window's last resize; a window manager that announces no frame
// extents (Weston's for X programs) puts its frame around the window after that, and Qt would
// go on counting none until the window next changes size.
QMargins CurrentFrameMargins(const QWindow& Window);
