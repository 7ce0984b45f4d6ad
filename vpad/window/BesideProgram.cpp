#include "BesideProgram.h"

#include "ProgramWindow.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace
{

constexpr int LookIntervalMs = 100;
// Shown where the window system puts it when the program's window takes longer to show.
constexpr int LookLimitMs = 10000;
// How long after it is placed the window keeps beside the program's while a window manager
// still frames or moves either of them.
constexpr int FollowMs = 10000;
// The program's window grows at its bottom edge by 35 % of its height when its settings open.
constexpr int SettingsGrowthPercent = 35;

// The X server counts physical pixels, Qt logical ones.
QRect Logical(const QRect& Physical, qreal Ratio)
{
    return QRectF(Physical.x() / Ratio, Physical.y() / Ratio, Physical.width() / Ratio,
                  Physical.height() / Ratio)
        .toAlignedRect();
}

// The window's size with its frame as the X server shows it. Qt learns a frame once and may
// miss a window manager changing it later (i3 widens its borders after mapping).
QSize OuterSize(const QWidget& Window, xcb_connection_t* Connection)
{
    if (const auto Own = FindProcessWindow(Connection, getpid()))
        return Logical(*Own, Window.devicePixelRatioF()).size();
    return Window.frameGeometry().size();
}

TPlacementSide Place(QWidget& Window, const QRect& Program, const QSize& Outer)
{
    QScreen* Screen = QGuiApplication::screenAt(Program.center());
    if (!Screen)
        Screen = Window.screen();
    const int Growth = Program.height() * SettingsGrowthPercent / 100;
    const TPlacement Placement = PlaceBeside(Screen->availableGeometry(), Program, Growth, Outer);
    Window.move(Placement.TopLeft);
    return Placement.Side;
}

// Looks for the program's window every LookIntervalMs and puts the pad's window beside it once
// it keeps still; then, for FollowMs, puts it beside again whenever the program's window moves
// or the pad's frame changes: a window manager may frame the program's window at the screen's
// corner before it puts it where it asked, and may take longer than a look between the two.
class TBesideProgram : public QObject
{
public:
    TBesideProgram(QWidget& Window, std::function<pid_t()> Program,
                   QNativeInterface::QX11Application& X)
        : QObject(&Window), Window_(Window), Program_(std::move(Program)), X_(X)
    {
        connect(&Look_, &QTimer::timeout, this, &TBesideProgram::Look);
        Look_.start(LookIntervalMs);
    }

private:
    void Look()
    {
        Waited_ += LookIntervalMs;
        const auto Found = FindPlacedProcessWindow(X_.connection(), Program_());
        // A window manager may still move the window just mapped: wait until it keeps still.
        const bool Settled = Found && Found == Seen_;
        Seen_ = Found;
        if (!PlacedBy_) {
            if (Settled)
                PlaceFirst(*Found);
            else if (Waited_ >= LookLimitMs && !Window_.isVisible())
                Window_.show();
            return;
        }
        Followed_ += LookIntervalMs;
        const QSize Outer = OuterSize(Window_, X_.connection());
        const bool Moved = Settled && Found->topLeft() != PlacedBy_->topLeft();
        if (Moved || Outer != PlacedWith_) {
            // Only a move: the program's window growing into its settings keeps its place.
            if (Moved)
                PlacedBy_ = *Found;
            PlaceBesideProgram(Outer);
        }
        if (Followed_ >= FollowMs)
            Look_.stop();
    }

    void PlaceFirst(const QRect& Program)
    {
        PlacedBy_ = Program;
        Window_.adjustSize();
        PlaceBesideProgram(Window_.frameGeometry().size());
        // A box the program has open keeps the keyboard: a window manager would give it to
        // the window shown last, and Enter meant for the box would press the pad's Start.
        // (Weston's window manager for X programs may put a window that asks for no keyboard
        // where it likes, so only then is it asked.)
        if (!Window_.isVisible()) {
            Window_.setAttribute(Qt::WA_ShowWithoutActivating,
                                 ProcessWindowCount(X_.connection(), Program_()) > 1);
            Window_.show();
        }
        // A window manager's frame is known only some time after the window is shown, and may
        // change again then; it may need the window a little further in from the screen's
        // edges. Until then the window's own size stands for it.
        PlacedWith_ = Window_.size();
    }

    void PlaceBesideProgram(const QSize& Outer)
    {
        PlacedWith_ = Outer;
        const QRect Program = Logical(*PlacedBy_, Window_.devicePixelRatioF());
        // A screen too small for both says so, once: the user has to move one window aside.
        if (Place(Window_, Program, Outer) == TPlacementSide::ScreenEdge && !SaidNoRoom_) {
            SaidNoRoom_ = true;
            std::fputs("padloom-vpad: the screen has no room for the pad's window beside the "
                       "program's: it lies over part of it\n",
                       stderr);
        }
    }

    QWidget& Window_;
    std::function<pid_t()> Program_;
    QNativeInterface::QX11Application& X_;
    QTimer Look_;
    int Waited_ = 0;
    int Followed_ = 0;
    std::optional<QRect> Seen_;     // the program's window at the last look
    std::optional<QRect> PlacedBy_; // the program's window the pad's was put beside last
    QSize PlacedWith_;              // the pad's outer size then
    bool SaidNoRoom_ = false;
};

} // namespace

void ShowBesideProgram(QWidget& Window, std::function<pid_t()> Program)
{
    // A window whose size is fixed floats under a tiling window manager instead of being
    // stretched behind the program's window. One that fixed its own size keeps it: its layout's
    // wish would be as wide as its wrapped texts could make it.
    if (Window.layout() && Window.minimumSize() != Window.maximumSize())
        Window.layout()->setSizeConstraint(QLayout::SetFixedSize);
    auto* X = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!X) {
        Window.show();
        return;
    }
    new TBesideProgram(Window, std::move(Program), *X);
}
