#pragma once

#include "IntervalStats.h"
#include "PadButtons.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Watches the port accesses of the program and tells well-formed pad reads from everything
// else, judged from the adapter's wiring alone. A read begins where the latch goes high on one
// of the ports played (the standard ones, and a card's); it is well-formed when it is exactly:
// latch high with the clock low, then twelve clock pulses with the latch low, each sampling the
// status register while the clock is high; all byte-wide, the unwired data bits 0, nothing else in
// between.

struct TAccess {
    bool Write = false;
    std::uint16_t Port = 0;
    std::uint32_t Value = 0; // the bytes moved, little-endian
    int Width = 1;           // bytes
    TClock::time_point When{};
};

// "write 0x02 to 0x378", "read 0x7f from 0x379", "word write 0x0102 to 0x378".
std::string DescribeAccess(const TAccess& Access);

// "0x378": a port or value in hexadecimal with at least Digits digits.
std::string Hex(std::uint32_t Value, int Digits);

struct TProtocolReport {
    long long Accesses = 0;
    long long WellFormed = 0;
    long long Malformed = 0;
    long long Outside = 0;                           // accesses that belong to no read
    std::map<std::uint16_t, long long> ReadsPerPort; // well-formed reads by data-register base
    std::vector<std::string> MalformedFirst;         // the first few, described
    std::vector<std::string> OutsideFirst;
    std::optional<TAccess> First;
    std::optional<double> IntervalMedianMs; // between the starts of consecutive reads
    std::optional<double> IntervalP90Ms;
    // The last few intervals, oldest first, so that a change of rate can be followed.
    std::deque<double> LastIntervalsMs;
    std::optional<double> ReadsPerSecond;      // over the span from the first read to the last
    std::optional<std::uint16_t> LastReadHeld; // buttons the last well-formed read saw pressed
    std::optional<std::uint16_t> LastReadBase; // port of the last well-formed read
};

class TProtocolChecker
{
public:
    static constexpr std::size_t DescribedLimit = 5;
    // The latch write and three accesses per clock pulse.
    static constexpr int AccessesPerRead = 1 + 3 * vpad::PadButtonCount;
    static constexpr std::size_t LastIntervalsKept = 16;

    // Reads are judged on the data registers Bases, the three standard ports unless told.
    explicit TProtocolChecker(std::span<const std::uint16_t> Bases = PadHardware::StandardBases);

    void Record(const TAccess& Access);
    // A read still open when the program ends was cut short: it counts as malformed.
    void Finish();
    TProtocolReport Report() const;
    // The count alone, cheap enough to ask after every access.
    long long WellFormed() const { return Report_.WellFormed; }

private:
    // What the Index-th access of a read on Base must be (Index 0 is the latch write).
    static TAccess Expected(std::uint16_t Base, int Index);
    bool RaisesLatch(const TAccess& Access) const;
    bool StartsRead(const TAccess& Access) const;
    static bool Matches(const TAccess& Seen, const TAccess& Wanted, int Index);
    void Malformed(std::string Why);

    std::vector<std::uint16_t> Bases_;
    TProtocolReport Report_;
    TIntervalStats Intervals_; // between the starts of consecutive well-formed reads
    std::optional<TClock::time_point> FirstStart_, LastStart_;
    // The read under way: its base, how many of its accesses have been seen, its samples.
    std::optional<std::uint16_t> Base_;
    int Index_ = 0;
    TClock::time_point Start_{};
    std::uint16_t Held_ = 0;
};
