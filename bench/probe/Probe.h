#pragma once

#include "Pad.h"

#include <QObject>

#include <array>
#include <chrono>
#include <sys/types.h>
#include <vector>

class TPanel;

using TProbeClock = std::chrono::steady_clock;

// Runs the event loop (the main one or a nested one, timers and all) for Milliseconds.
void Wait(int Milliseconds);

// Waits until the main window has been shown and exposed, then a little longer so that the
// first paint is behind us.
bool WaitForMainWindow();

// Sets the polling rate the way the user does: the frequency field's text, then Apply.
void SetRate(int Hertz);

// The tile that shows Button.
TPanel* TileOf(TPadButton Button);

// Resident memory of process Pid (0: this one), from its /proc status, in KiB; -1 without one.
long ResidentKiB(pid_t Pid = 0);

// Processor time used by this process so far (user and system), in seconds.
double ProcessorSeconds();

// Sorted copy's value at Fraction (0.5 the median), nearest rank; 0 for no values.
double Percentile(std::vector<double> Values, double Fraction);

// Watches the twelve tiles' paint events.
class TTileWatch : public QObject
{
public:
    TTileWatch();
    ~TTileWatch() override;

    std::array<long, PadButtonCount> Paints{};
    std::array<TProbeClock::time_point, PadButtonCount> LastPaint{};
    long TotalPaints() const;
    void Clear();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// Counts the poll timer's ticks and keeps their times.
class TTickWatch : public QObject
{
public:
    TTickWatch();
    long Ticks = 0;
    std::vector<TProbeClock::time_point> Times;
    bool Keep = false;
};
