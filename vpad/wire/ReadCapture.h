#pragma once

#include "WireStep.h"

#include <cstdint>
#include <mutex>
#include <vector>

// The lines of one read as a logic analyser would show them, one entry an access, in order.
struct TReadLevels {
    bool Latch = false;
    bool Clock = false;
    bool Data = false;   // the pad's line: high while the button shown is released
    bool Sample = false; // the access sampled the line
    bool operator==(const TReadLevels&) const = default;
};

struct TReadPicture {
    std::uint16_t Base = 0;
    std::vector<TReadLevels> Steps; // from the latch's rise to the access before the next
    long long Number = 0;           // 1 for the first read captured, 0 for none yet
    bool operator==(const TReadPicture&) const = default;
};

// Keeps the wire of the program's last complete read for a display. A read begins where the
// latch rises on a port; it is complete when it has sampled the pad's line twelve times and
// the clock is low again, or else when the next read begins. The tracer's part costs a few
// comparisons per access and a short lock per read.
class TReadCapture
{
public:
    // Reads longer than this are cut: no program needs more steps for twelve bits.
    static constexpr std::size_t StepLimit = 96;

    // On the tracing thread, after each access.
    void Add(const TWireStep& Step);
    // On any thread.
    TReadPicture Last() const;

private:
    void Publish();

    TReadPicture Current_; // the tracer's own, unlocked
    int Samples_ = 0;
    bool Open_ = false;
    mutable std::mutex Lock_;
    TReadPicture Last_;
};
