#include "Timer.h"

#include <algorithm>
#include <stdexcept>

TTimer::TTimer(QObject* Parent) : QObject(Parent)
{
    // Qt's default timers may come 5 % early or late, so that 7 Hz would alternate between 140
    // and 149 ms: ticks are due every Interval milliseconds to the millisecond.
    Timer_.setTimerType(Qt::PreciseTimer);
    connect(&Timer_, &QTimer::timeout, this, &TTimer::OnTimer);
    Restart();
}

void TTimer::SetInterval(int Interval)
{
    if (Interval == Interval_)
        return;
    Interval_ = Interval;
    Restart();
}

void TTimer::SetEnabled(bool Enabled)
{
    if (Enabled == Enabled_)
        return;
    Enabled_ = Enabled;
    Restart();
}

void TTimer::Restart()
{
    Timer_.stop();
    if (!Enabled_ || Interval_ <= 0)
        return;
    Timer_.start(std::max(Interval_, MinimumInterval));
    // Qt reports an exhausted timer supply only by leaving the timer inactive.
    if (!Timer_.isActive())
        throw std::runtime_error("Not enough timers available");
}
