/*
 * Counts the pad reads that pass through WatchedRead into one file-wide record. Each success or
 * refusal stamps its time, and successes with every flag 0 are also counted apart. PollRate turns
 * the count and time span into a rate.
 */
#include "PollWatch.h"

#include "Pad.h"
#include "Port_IO.h"
#include "PortReaderChannel.h"

#include <algorithm>

namespace
{

TPollRecord Record;

void Stamp()
{
    const auto Now = std::chrono::steady_clock::now();
    // Stamp runs before either count is raised, so the sum is 0 only for the very first poll.
    if (Record.Succeeded + Record.Refused == 0)
        Record.First = Now;
    Record.Last = Now;
}

void Count(const TPadState& State)
{
    Stamp();
    ++Record.Succeeded;
    if (std::all_of(State.Flags.begin(), State.Flags.end(), [](auto Flag) { return Flag == 0; }))
        ++Record.AllReleased;
}

TPadState WatchedRead(std::uint16_t Base)
{
    TPadState State;
    try {
        State = AskPortReader(Base);
    } catch (const EPrivilegedInstruction&) {
        Stamp();
        ++Record.Refused;
        // Rethrown so that the caller still sees the refusal.
        throw;
    }
    Count(State);
    return State;
}

} // namespace

void WatchPolls()
{
    ReadPadThrough(WatchedRead);
}

const TPollRecord& Polls()
{
    return Record;
}

double PollRate(const TPollRecord& Record)
{
    const int Count = Record.Succeeded + Record.Refused;
    const std::chrono::duration<double> Span = Record.Last - Record.First;
    if (Count < 2 || Span.count() <= 0)
        return 0;
    // Counts intervals, not polls: five polls over two seconds give 4 / 2 = 2 per second.
    return (Count - 1) / Span.count();
}
