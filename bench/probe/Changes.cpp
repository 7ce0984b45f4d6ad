/*
 * Drives random button changes and times how long each takes to reach the screen, and checks each
 * poll against the pad protocol. TChangeRun flips one bit of the held buttons through HoldButtons,
 * records the expected state and start time, and a paint-event filter on the twelve tiles ends the
 * wait once a tile shows that state. TProtocolWatch judges the simulated port's log on each poll
 * tick, or defers to the reader process when there is one. A run is constructed, then Start,
 * optionally Pause, then Stop, which detaches the filters and the tick handler.
 */
#include "Changes.h"

#include "padloom.h"
#include "Panel.h"
#include "ProbeReader.h"
#include "ReadCheck.h"
#include "SimPort.h"
#include "Timer.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

// Integer division, so 60 Hz gives an interval of 16 ms.
TChangeRun::TChangeRun(int Hertz, unsigned Seed) : IntervalMs_(1000 / Hertz), Random_(Seed)
{
    Next_.setSingleShot(true);
    Next_.setTimerType(Qt::PreciseTimer);
    connect(&Next_, &QTimer::timeout, this, [this] { Change(); });
    for (int Index = 0; Index < PadButtonCount; ++Index)
        TileOf(static_cast<TPadButton>(Index))->installEventFilter(this);
    connect(FormControl->TimerJoy, &TTimer::OnTimer, this, [this] {
        const auto Now = TProbeClock::now();
        // The first tick has no earlier one to measure from, so it only sets LastTick_.
        if (LastTick_ != TProbeClock::time_point{})
            LongestTickGapMs =
                std::max(LongestTickGapMs,
                         std::chrono::duration<double, std::milli>(Now - LastTick_).count());
        LastTick_ = Now;
    });
}

void TChangeRun::Start()
{
    // Between 2.5 and 6.5 poll intervals apart.
    std::uniform_int_distribution<int> Delay(IntervalMs_ * 5 / 2, IntervalMs_ * 13 / 2);
    // At 16 ms the delay falls between 40 and 104 ms, so the poll must catch each change before
    // the next one.
    Next_.start(Delay(Random_));
}

void TChangeRun::Stop()
{
    Pause();
    for (int Index = 0; Index < PadButtonCount; ++Index) {
        TileOf(static_cast<TPadButton>(Index))->removeEventFilter(this);
        // A change still waiting when watching ends never reached the screen.
        if (Awaited_[Index].Waiting)
            ++Lost;
    }
    disconnect(FormControl->TimerJoy, nullptr, this, nullptr);
}

void TChangeRun::Change()
{
    std::uniform_int_distribution<int> Pick(0, PadButtonCount - 1);
    const int Button = Pick(Random_);
    TAwaited& Awaited = Awaited_[Button];
    // The same button changing again before its tile showed the last change loses that change.
    if (Awaited.Waiting)
        ++Lost;
    Held_ ^= static_cast<std::uint16_t>(1u << Button);
    // Records the state the tile must now show, the change's running number and when it was made.
    Awaited = {true, ((Held_ >> Button) & 1) != 0, ++Changes, TProbeClock::now()};
    HoldButtons(Held_);
    Start();
}

double TChangeRun::LatencyAt(double Fraction) const
{
    long Total = 0;
    for (long Count : Histogram)
        Total += Count;
    // Nearest rank, e.g. 10 shown changes at 0.5 give rank 5, and the first bin where the running
    // count reaches 5 is reported at its midpoint, e.g. bin 3 as 0.175 ms. With no changes shown,
    // rank 1 is never reached and 0 comes back.
    const long Rank = std::max(1L, static_cast<long>(std::ceil(Fraction * Total)));
    long Seen = 0;
    for (int Bin = 0; Bin < Bins; ++Bin) {
        Seen += Histogram[Bin];
        if (Seen >= Rank)
            return (Bin + 0.5) * BinMs;
    }
    return 0;
}

bool TChangeRun::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() != QEvent::Paint)
        return false;
    for (int Index = 0; Index < PadButtonCount; ++Index) {
        auto* Tile = TileOf(static_cast<TPadButton>(Index));
        if (Watched != Tile)
            continue;
        TAwaited& Awaited = Awaited_[Index];
        const auto Showing = Awaited.Pressed ? TPanel::bvLowered : TPanel::bvRaised;
        // Paints with nothing waiting, or before the bevel shows the new state, are not this
        // change's repaint.
        if (!Awaited.Waiting || Tile->BevelOuter() != Showing) {
            ++OtherPaints;
            return false;
        }
        Awaited.Waiting = false;
        ++Shown;
        // A number other than the latest means another button changed before this one was shown.
        if (Awaited.Number != Changes)
            ++Late;
        const double Ms =
            std::chrono::duration<double, std::milli>(TProbeClock::now() - Awaited.At).count();
        // At 0.05 ms a bin, 12.3 ms lands in bin 246; anything from 200 ms on lands in bin 3999.
        ++Histogram[std::min(Bins - 1, static_cast<int>(Ms / BinMs))];
    }
    return false;
}

TProtocolWatch::TProtocolWatch()
{
    // With a reader process the reads happen there and are judged there, so nothing is recorded
    // here.
    if (ProbeReaderPid())
        return;
    auto& Port = TSimulatedPort::Instance();
    Port.Log.clear();
    Port.Log.reserve(64 * TProtocolReadAccesses);
    Port.Recording = true;
    connect(FormControl->TimerJoy, &TTimer::OnTimer, this, [this] {
        auto& Port = TSimulatedPort::Instance();
        ++Reads_;
        // Each tick judges all accesses logged since the previous tick as one read, then clears
        // the log for the next.
        if (!WellFormedRead(Port.Log, PortBase))
            ++Malformed_;
        Port.Log.clear();
    });
}

long TProtocolWatch::Reads() const
{
    return ProbeReaderPid() ? ReaderReads().Reads : Reads_;
}

long TProtocolWatch::Malformed() const
{
    return ProbeReaderPid() ? ReaderReads().Malformed : Malformed_;
}
