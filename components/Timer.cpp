#include "Timer.h"

#include <algorithm>
#include <stdexcept>

TTimer::TTimer(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::NoFocus);
    setVisible(false);
    connect(&Timer_, &QTimer::timeout, this, &TTimer::Expired);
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

void TTimer::Expired()
{
    // Qt never re-enters a timer whose previous timeout has not returned; handing the tick to
    // the queue lets the timer run on while a handler waits.
    if (TickQueued_)
        return;
    TickQueued_ = true;
    QMetaObject::invokeMethod(this, &TTimer::Tick, Qt::QueuedConnection);
}

void TTimer::Tick()
{
    TickQueued_ = false;
    // A tick still queued when the timer was stopped is not delivered.
    if (!Timer_.isActive())
        return;
    auto* Application = TApplication::Instance();
    if (!Application) {
        emit OnTimer();
        return;
    }
    Application->ArmRecurrence(&Failures_);
    emit OnTimer();
    Application->ArmRecurrence(nullptr);
}
