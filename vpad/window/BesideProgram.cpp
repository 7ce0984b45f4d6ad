#include "BesideProgram.h"

#include "ProgramWindow.h"
#include "WindowPlacement.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace
{

constexpr int LookIntervalMs = 100;
constexpr int LookLimitMs = 10000;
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
    auto* Look = new QTimer(&Window);
    auto Waited = std::make_shared<int>(0);
    auto Seen = std::make_shared<std::optional<QRect>>();
    QObject::connect(Look, &QTimer::timeout, &Window, [&Window, Program, X, Look, Waited, Seen] {
        *Waited += LookIntervalMs;
        const pid_t Owner = Program();
        const auto Found = FindProcessWindow(X->connection(), Owner);
        // A window manager may still move the window just mapped: wait until it keeps still.
        const bool Settled = Found && Found == *Seen;
        *Seen = Found;
        if (!Settled && *Waited < LookLimitMs)
            return;
        Look->deleteLater();
        if (Settled) {
            const QRect Program = Logical(*Found, Window.devicePixelRatioF());
            Window.adjustSize();
            // A screen too small for both says so: the user has to move one window aside.
            if (Place(Window, Program, Window.frameGeometry().size()) == TPlacementSide::ScreenEdge)
                std::fputs("padloom-vpad: the screen has no room for the pad's window beside the "
                           "program's: it lies over part of it\n",
                           stderr);
            // A box the program has open keeps the keyboard: a window manager would give it to
            // the window shown last, and Enter meant for the box would press the pad's Start.
            // (Weston's window manager for X programs may put a window that asks for no
            // keyboard where it likes, so only then is it asked.)
            Window.setAttribute(Qt::WA_ShowWithoutActivating,
                                ProcessWindowCount(X->connection(), Owner) > 1);
            Window.show();
            // A window manager's frame is known only some time after the window is shown, and
            // may change again then; it may need the window a little further in from the
            // screen's edges.
            auto* Frame = new QTimer(&Window);
            auto Looked = std::make_shared<int>(0);
            auto PlacedWith = std::make_shared<QSize>(Window.size());
            QObject::connect(Frame, &QTimer::timeout, &Window,
                             [&Window, Program, X, Frame, Looked, PlacedWith] {
                                 *Looked += LookIntervalMs;
                                 const QSize Outer = OuterSize(Window, X->connection());
                                 if (Outer != *PlacedWith) {
                                     Place(Window, Program, Outer);
                                     *PlacedWith = Outer;
                                 }
                                 if (*Looked >= LookLimitMs)
                                     Frame->deleteLater();
                             });
            Frame->start(LookIntervalMs);
        } else {
            Window.show();
        }
    });
    Look->start(LookIntervalMs);
}
