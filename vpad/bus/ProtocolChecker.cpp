/*
 * Judges a stream of port accesses, one at a time, against the pad's read sequence. Record keeps
 * the read under way in Base_, Index_, Start_ and Held_. A latch write on a played base opens a
 * read. Expected and Matches then check each later access, and the 37th matching access closes the
 * read as well-formed and adds its start to the interval statistics. A mismatch counts the read as
 * malformed and drops it, and accesses outside any read are counted apart. Finish must follow the
 * last Record, and Report derives the rates from the state gathered.
 */
#include "ProtocolChecker.h"

#include <algorithm>
#include <cstdio>

// Zero-pads to Digits digits after 0x, so Hex(0x378, 3) gives "0x378" and Hex(2, 2) gives "0x02";
// the buffer fits 0x, eight digits and the terminator.
std::string Hex(std::uint32_t Value, int Digits)
{
    char Text[16];
    std::snprintf(Text, sizeof Text, "0x%0*x", Digits, Value);
    return Text;
}

namespace
{

// What the adapter sees on the data register during a read: the latch held high with the clock
// low loads the pad, then each pulse raises and lowers the clock with the latch low.
constexpr std::uint8_t LatchHigh = PadHardware::LatchPin;
constexpr std::uint8_t ClockHigh = PadHardware::ClockPin;
constexpr std::uint8_t BothLow = 0;

double MillisecondsBetween(TClock::time_point From, TClock::time_point To)
{
    return std::chrono::duration<double, std::milli>(To - From).count();
}

} // namespace

std::string DescribeAccess(const TAccess& Access)
{
    const char* Size = Access.Width == 1 ? "" : (Access.Width == 2 ? "word " : "dword ");
    // Two digits per byte show every byte moved, so a word write of 0x0102 keeps its leading zero.
    const std::string Value = Hex(Access.Value, 2 * Access.Width);
    if (Access.Write)
        return std::string(Size) + "write " + Value + " to " + Hex(Access.Port, 3);
    return std::string(Size) + "read " + Value + " from " + Hex(Access.Port, 3);
}

TProtocolChecker::TProtocolChecker(std::span<const std::uint16_t> Bases)
    : Bases_(Bases.begin(), Bases.end())
{
}

bool TProtocolChecker::RaisesLatch(const TAccess& Access) const
{
    // Any width or value with the latch bit set counts, so a word latch write spoils a read
    // instead of passing as an outside access.
    return Access.Write && (Access.Value & PadHardware::LatchPin) &&
           std::find(Bases_.begin(), Bases_.end(), Access.Port) != Bases_.end();
}

bool TProtocolChecker::StartsRead(const TAccess& Access) const
{
    // Only the exact byte LatchHigh, with the clock and every other bit low, opens a read.
    return RaisesLatch(Access) && Access.Width == 1 && Access.Value == LatchHigh;
}

TAccess TProtocolChecker::Expected(std::uint16_t Base, int Index)
{
    if (Index == 0)
        return {true, Base, LatchHigh};
    // After the latch write the accesses repeat in threes per button: Index 1, 4, … raise the
    // clock, 2, 5, … read status, 3, 6, … lower both, ending at Index 36, hence 37 accesses.
    switch ((Index - 1) % 3) {
    case 0:
        return {true, Base, ClockHigh};
    case 1:
        return {false, PadHardware::StatusPort(Base)};
    default:
        return {true, Base, BothLow};
    }
}

bool TProtocolChecker::Matches(const TAccess& Seen, const TAccess& Wanted, int Index)
{
    // The status read's value is the pad's answer, so only its direction, port and width are
    // checked.
    const bool Sample = (Index - 1) % 3 == 1 && Index > 0;
    return Seen.Width == 1 && Seen.Write == Wanted.Write && Seen.Port == Wanted.Port &&
           (Sample || Seen.Value == Wanted.Value);
}

void TProtocolChecker::Malformed(std::string Why)
{
    ++Report_.Malformed;
    // Every malformed read is counted but only the first DescribedLimit are described; resetting
    // Base_ abandons the read.
    if (Report_.MalformedFirst.size() < DescribedLimit)
        Report_.MalformedFirst.push_back(std::move(Why));
    Base_.reset();
}

void TProtocolChecker::Record(const TAccess& Access)
{
    ++Report_.Accesses;
    if (!Report_.First)
        Report_.First = Access;

    if (Base_) {
        const TAccess Wanted = Expected(*Base_, Index_);
        if (Matches(Access, Wanted, Index_)) {
            if (!Access.Write) {
                // Index 2 samples button 0, Index 5 button 1 and Index 35 button 11, so the bits
                // follow report order.
                const int Sample = (Index_ - 1) / 3;
                if (PadHardware::ShowsHeld(static_cast<std::uint8_t>(Access.Value)))
                    Held_ |= static_cast<std::uint16_t>(1u << Sample);
            }
            if (++Index_ == AccessesPerRead) {
                ++Report_.WellFormed;
                ++Report_.ReadsPerPort[*Base_];
                Report_.LastReadHeld = Held_;
                Report_.LastReadBase = *Base_;
                // The first completed read only records its start: intervals run between the
                // starts of consecutive well-formed reads.
                if (LastStart_) {
                    const double Interval = MillisecondsBetween(*LastStart_, Start_);
                    Intervals_.Add(Interval);
                    Report_.LastIntervalsMs.push_back(Interval);
                    if (Report_.LastIntervalsMs.size() > LastIntervalsKept)
                        Report_.LastIntervalsMs.pop_front();
                } else
                    FirstStart_ = Start_;
                LastStart_ = Start_;
                Base_.reset();
            }
            return;
        }
        std::string Want =
            Wanted.Write ? DescribeAccess(Wanted) : "a read from " + Hex(Wanted.Port, 3);
        // Index_ + 1 gives the one-based number of the access that failed.
        Malformed("read on " + Hex(*Base_, 3) + ", access " + std::to_string(Index_ + 1) + " of " +
                  std::to_string(AccessesPerRead) + ": " + DescribeAccess(Access) + " where " +
                  Want + " was due");
        // The access that broke the read belongs to it, unless it starts the next one.
        if (!StartsRead(Access))
            return;
    }

    if (StartsRead(Access)) {
        Base_ = Access.Port;
        Index_ = 1;
        Start_ = Access.When;
        Held_ = 0;
        return;
    }
    if (RaisesLatch(Access)) {
        // The latch went high, but not as a read begins: the read is spoilt from its start.
        Malformed("read on " + Hex(Access.Port, 3) + ", access 1 of " +
                  std::to_string(AccessesPerRead) + ": " + DescribeAccess(Access) + " where " +
                  DescribeAccess(Expected(Access.Port, 0)) + " was due");
        return;
    }
    ++Report_.Outside;
    if (Report_.OutsideFirst.size() < DescribedLimit)
        Report_.OutsideFirst.push_back(DescribeAccess(Access));
}

void TProtocolChecker::Finish()
{
    if (Base_)
        Malformed("read on " + Hex(*Base_, 3) + " cut short after " + std::to_string(Index_) +
                  " of " + std::to_string(AccessesPerRead) + " accesses");
}

TProtocolReport TProtocolChecker::Report() const
{
    TProtocolReport Result = Report_;
    Result.IntervalMedianMs = Intervals_.Quantile(0.5);
    Result.IntervalP90Ms = Intervals_.Quantile(0.9);
    if (Intervals_.Count() > 0) {
        // Starts at 0, 16 and 32 ms give 2 intervals over 32 ms, 62.5 reads per second; a zero
        // span leaves the rate empty.
        const double SpanMs = MillisecondsBetween(*FirstStart_, *LastStart_);
        if (SpanMs > 0)
            Result.ReadsPerSecond = 1000.0 * static_cast<double>(Intervals_.Count()) / SpanMs;
    }
    return Result;
}
