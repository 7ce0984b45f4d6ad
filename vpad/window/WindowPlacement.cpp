#include "WindowPlacement.h"

#include <algorithm>

namespace
{

// The nearest start at or after Wanted that keeps Length within [First, Last]; First when the
// length does not fit at all.
int Clamp(int Wanted, int Length, int First, int Last)
{
    return std::max(First, std::min(Wanted, Last + 1 - Length));
}

} // namespace

TPlacement PlaceBeside(const QRect& Available, const QRect& Program, int Growth, const QSize& Pad)
{
    // Beside the program, top edges level, moved up only as far as the screen's bottom needs.
    const int RightX = Program.right() + 1 + PlacementGap;
    const int BesideY = Clamp(Program.top(), Pad.height(), Available.top(), Available.bottom());
    if (RightX + Pad.width() <= Available.right() + 1 && Pad.height() <= Available.height())
        return {{RightX, BesideY}, TPlacementSide::Right};

    // Below, left edges level, moved left only as far as the screen's right edge needs.
    const int BelowY = Program.bottom() + 1 + Growth + PlacementGap;
    const int BelowX = Clamp(Program.left(), Pad.width(), Available.left(), Available.right());
    if (BelowY + Pad.height() <= Available.bottom() + 1 && Pad.width() <= Available.width())
        return {{BelowX, BelowY}, TPlacementSide::Below};

    const int EdgeX = Clamp(RightX, Pad.width(), Available.left(), Available.right());
    return {{EdgeX, BesideY}, TPlacementSide::ScreenEdge};
}
