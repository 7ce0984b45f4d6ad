#pragma once

#include <QObject>
#include <QTimer>

// A window-system timer that raises OnTimer every Interval milliseconds while Enabled. It is
// no widget, so Qt's enabled and visible are not there to be mistaken for its own settings; the
// layout still declares it, and uic creates it with the form. It never ticks faster than every
// MinimumInterval milliseconds, as the timers the layouts were designed with, so that an
// animation asked to step every millisecond stays visible.
class TTimer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    static constexpr int MinimumInterval = 10; // ms

    explicit TTimer(QObject* Parent = nullptr);

    // Milliseconds between ticks, as requested; 0 means no ticks.
    int Interval() const { return Interval_; }
    // A different interval restarts the countdown, the same one leaves it alone. Raises "Not
    // enough timers available", the new interval kept and the timer stopped, when the window
    // system has none left.
    void SetInterval(int Interval);

    bool Enabled() const { return Enabled_; }
    // Enabling restarts the countdown; raises like SetInterval.
    void SetEnabled(bool Enabled);

    // Milliseconds until the next tick, -1 when none is due.
    int RemainingTime() const { return Timer_.remainingTime(); }

signals:
    void OnTimer();

private:
    void Restart();

    QTimer Timer_;
    int Interval_ = 1000;
    bool Enabled_ = true;
};
