#pragma once

#include "Application.h"

#include <QTimer>
#include <QWidget>

// A window-system timer that raises OnTimer every Interval milliseconds while Enabled. It has
// no look of its own: it sits in a form's layout as a hidden widget only so that its settings
// are layout data like everything else.
//
// Setting the interval it already has leaves the countdown alone; a different one, or enabling
// it, restarts the countdown. Like the window timers the layouts were designed with, it never
// ticks faster than every MinimumInterval milliseconds, so a 1 ms request gives 10 ms steps: an
// animation asked to step every millisecond stays visible instead of ending within one frame.
//
// Each tick runs its handler through the application's error display with this timer's memory
// of failures: a failure that repeats on every tick is shown once, and shown again only after a
// tick has succeeded in between. The display opens after the tick has returned, so the timers
// keep ticking while it is open (see TApplication::Guard). A tick allocates nothing.
class TTimer : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    static constexpr int MinimumInterval = 10; // ms

    explicit TTimer(QWidget* Parent = nullptr);

    // Milliseconds between ticks, as requested; 0 means no ticks.
    int Interval() const { return Interval_; }
    // Raises "Not enough timers available" if the window system has no timer left, after the
    // new interval has been stored; the timer is then stopped.
    void SetInterval(int Interval);

    bool Enabled() const { return Enabled_; }
    // Raises like SetInterval, after the new state has been stored.
    void SetEnabled(bool Enabled);

    // Milliseconds until the next tick, -1 when none is due.
    int RemainingTime() const { return Timer_.remainingTime(); }

signals:
    void OnTimer();

private:
    void Restart();
    void Tick();

    QTimer Timer_;
    int Interval_ = 1000;
    bool Enabled_ = true;
    TRecurringFailure Failures_;
};
