#pragma once

#include "Probe.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <random>

// Presses and releases buttons of the simulated pad at random moments, one change at a time,
// each long enough after the last that the poll must catch it, and times each change until its
// tile is repainted showing the new state. The moments are random with respect to the poll, so
// over many changes the wait for the next poll is spread evenly over one interval.
class TChangeRun : public QObject
{
public:
    TChangeRun(int Hertz, unsigned Seed);

    void Start();
    // No further changes; the last one may still be on its way to the screen.
    void Pause() { Next_.stop(); }
    // Stops watching the tiles; changes not shown by then count as lost.
    void Stop();

    long Changes = 0;
    long Shown = 0;       // repainted showing the new state before the button changed again
    long Late = 0;        // ... of which after the next change of another button had come
    long Lost = 0;        // the button changed again before its tile showed the change
    long OtherPaints = 0; // paints of tiles with no change waiting to be shown
    double LongestTickGapMs = 0;

    // Latencies from change to repaint, kept as a histogram so that a long run's record takes
    // no more memory as it goes on.
    static constexpr double BinMs = 0.05;
    static constexpr int Bins = 4000; // up to 200 ms; later ones land in the last
    std::array<long, Bins> Histogram{};
    // The latency at Fraction of the shown changes (0.5 the median), in ms.
    double LatencyAt(double Fraction) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Change();

    struct TAwaited {
        bool Waiting = false;
        bool Pressed = false;
        long Number = 0; // which change it was
        TProbeClock::time_point At{};
    };

    int IntervalMs_;
    std::mt19937 Random_;
    QTimer Next_;
    std::uint16_t Held_ = 0;
    std::array<TAwaited, PadButtonCount> Awaited_{};
    TProbeClock::time_point LastTick_{};
};

// Checks every read the program makes on the simulated port against the pad protocol. In this
// process it uses the port's log with room reserved up front, so that checking allocates nothing
// once running; where the probe's port reader makes the reads, that judges them (ReaderReads).
class TProtocolWatch : public QObject
{
public:
    TProtocolWatch();
    long Reads() const;
    long Malformed() const;

private:
    long Reads_ = 0;
    long Malformed_ = 0;
};
