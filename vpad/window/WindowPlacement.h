#pragma once

#include <QRect>

// Where the pad window goes at start: beside the program's window, never over it. To its right
// where the screen has room, else below it, below the room the program's window needs to grow
// into; where neither fits, at the screen's right edge, as little over the program as it can.
// All rectangles are outer (frame) rectangles in one coordinate system.

enum class TPlacementSide { Right, Below, ScreenEdge };

struct TPlacement {
    QPoint TopLeft;
    TPlacementSide Side;
};

// Free space kept between the two windows, in pixels.
inline constexpr int PlacementGap = 8;

// Available: the part of the screen windows may use. Program: the program's window. Growth: how
// far the program's window may grow at its bottom edge, in pixels. Pad: the pad window's size.
TPlacement PlaceBeside(const QRect& Available, const QRect& Program, int Growth, const QSize& Pad);
