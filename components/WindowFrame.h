#pragma once

#include <QMargins>
#include <QRect>

#include <optional>

class QWindow;

// The window manager's frame around a shown window, as the window system has it now. Qt keeps
// the frame it found at the window's last resize; a window manager that announces no frame
// extents (Weston's for X programs) puts its frame around the window after that, and Qt would
// go on counting none until the window next changes size.
QMargins CurrentFrameMargins(const QWindow& Window);

// Where the shown window, with the window manager's frame around it, is on the screen, in the X
// server's pixels; the window's own place without a window manager. Nothing where the window
// system is not X, or the window is gone.
std::optional<QRect> CurrentFrameGeometry(const QWindow& Window);
