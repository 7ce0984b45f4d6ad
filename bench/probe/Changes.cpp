#include "Changes.h"

#include "padloom.h"
#include "Panel.h"
#include "SimPort.h"
#include "Timer.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

TChangeRun::TChangeRun(int Hertz, unsigned Seed) : IntervalMs_(1000 / Hertz), Random_(Seed)
{
    Next_.setSingleShot(true);
    Next_.setTimerType(Qt::PreciseTimer);
    connect(&Next_, &QTimer::timeout, this, [this] { Change(); });
    for (int Index = 0; Index < PadButtonCount; ++Index)
        TileOf(static_cast<TPadButton>(Index))->installEventFilter(this);
}

void TChangeRun::Start()
{
    // Between 2.5 and 6.5 poll intervals apart, at a random sub-millisecond phase too.
    std::uniform_int_distribution<int> Delay(IntervalMs_ * 5 / 2, IntervalMs_ * 13 / 2);
    Next_.start(Delay(Random_));
}

void TChangeRun::Stop()
{
    Pause();
    Settle();
    for (int Index = 0; Index < PadButtonCount; ++Index)
        TileOf(static_cast<TPadButton>(Index))->removeEventFilter(this);
}

void TChangeRun::Settle()
{
    if (Pending_ < 0)
        return;
    const bool Pressed = (Held_ >> Pending_) & 1;
    const auto Bevel = TileOf(static_cast<TPadButton>(Pending_))->BevelOuter();
    if (Bevel == (Pressed ? TPanel::bvLowered : TPanel::bvRaised)) {
        ++Shown;
        Painted += Painted_ ? 1 : 0;
    }
    Pending_ = -1;
}

void TChangeRun::Change()
{
    Settle();
    std::uniform_int_distribution<int> Button(0, PadButtonCount - 1);
    Pending_ = Button(Random_);
    Painted_ = false;
    Held_ ^= static_cast<std::uint16_t>(1u << Pending_);
    ++Changes;
    ChangedAt_ = TProbeClock::now();
    TSimulatedPort::Instance().Pad.SetButtons(Held_);
    Start();
}

double TChangeRun::LatencyAt(double Fraction) const
{
    long Total = 0;
    for (long Count : Histogram)
        Total += Count;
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
    if (Pending_ >= 0 && Watched == TileOf(static_cast<TPadButton>(Pending_))) {
        if (!Painted_) {
            Painted_ = true;
            const double Ms =
                std::chrono::duration<double, std::milli>(TProbeClock::now() - ChangedAt_).count();
            ++Histogram[std::min(Bins - 1, static_cast<int>(Ms / BinMs))];
        }
    } else {
        ++OtherPaints;
    }
    return false;
}

TProtocolWatch::TProtocolWatch()
{
    auto& Port = TSimulatedPort::Instance();
    Port.Log.clear();
    Port.Log.reserve(64 * TProtocolReadAccesses);
    Port.Recording = true;
    connect(FormControl->TimerJoy, &TTimer::OnTimer, this, [this] {
        auto& Port = TSimulatedPort::Instance();
        const std::uint16_t Base = PortBase;
        bool Good = Port.Log.size() == TProtocolReadAccesses && Port.Log[0].Write &&
                    Port.Log[0].Port == Base && Port.Log[0].Value == LatchHighClockLow;
        for (std::size_t Bit = 0; Good && Bit < PadButtonCount; ++Bit) {
            const TPortAccess* Step = &Port.Log[1 + 3 * Bit];
            Good = Step[0] == TPortAccess{true, Base, LatchLowClockHigh} && !Step[1].Write &&
                   Step[1].Port == StatusPort(Base) &&
                   Step[2] == TPortAccess{true, Base, LatchLowClockLow};
        }
        ++Reads;
        if (!Good)
            ++Malformed;
        Port.Log.clear();
    });
}
