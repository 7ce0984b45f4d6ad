#pragma once

#include "Probe.h"

#include <QObject>
#include <QTimer>

#include <array>

#include <cstdint>
#include <random>

// Presses and releases buttons of the simulated pad at random moments, one change at a time,
// each long enough after the last that the poll must catch it, and times each change until its
// tile is repainted. The moments are random with respect to the poll, so over many changes
// the wait for the next poll is spread evenly over one interval.
class TChangeRun : public QObject
{
public:
    TChangeRun(int Hertz, unsigned Seed);

    void Start();
    // No further changes; the last one may still be on its way to the screen.
    void Pause() { Next_.stop(); }
    // Judges the last change and stops watching the tiles.
    void Stop();

    long Changes = 0;
    long Shown = 0;       // the tile showed the new state before the next change came
    long Painted = 0;     // ... and had been repainted by then
    long OtherPaints = 0; // paints of tiles whose button did not change

    // Latencies from change to repaint, kept as a histogram so that a long run's record takes
    // no more memory as it goes on.
    static constexpr double BinMs = 0.05;
    static constexpr int Bins = 4000; // up to 200 ms; later ones land in the last
    std::array<long, Bins> Histogram{};
    // The latency at Fraction of the repainted changes (0.5 the median), in ms.
    double LatencyAt(double Fraction) const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void Change();
    void Settle();

    int IntervalMs_;
    std::mt19937 Random_;
    QTimer Next_;
    std::uint16_t Held_ = 0;
    int Pending_ = -1; // the button of the change not yet settled
    TProbeClock::time_point ChangedAt_{};
    bool Painted_ = false;
};

// Checks every read the program makes on the simulated port against the pad protocol: the
// latch write, then twelve times clock high, status read, clock low. Uses the port's log with
// room reserved up front, so that checking allocates nothing once running.
inline constexpr std::size_t TProtocolReadAccesses = 37;

class TProtocolWatch : public QObject
{
public:
    TProtocolWatch();
    long Reads = 0;
    long Malformed = 0;
};
