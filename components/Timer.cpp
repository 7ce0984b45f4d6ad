#include "Timer.h"

#include <algorithm>
#include <stdexcept>

TTimer::TTimer(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    setVisible(false);
    connect(&Timer_, &QTimer::timeout, this, &TTimer::Tick);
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

void TTimer::Tick()
{
    auto* Application = TApplication::Instance();
    if (!Application) {
        emit OnTimer();
        return;
    }
    Application->ArmRecurrence(&Failures_);
    emit OnTimer();
    Application->ArmRecurrence(nullptr);
}
