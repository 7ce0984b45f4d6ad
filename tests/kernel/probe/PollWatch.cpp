#include "PollWatch.h"

#include "Pad.h"
#include "Port_IO.h"

#include <algorithm>

// The linker sends the program's calls of ReadPadState here (--wrap), and __real_ names the
// reader itself.
extern "C" TPadState __real__Z12ReadPadStatev();
extern "C" TPadState __wrap__Z12ReadPadStatev();

namespace
{

TPollRecord Record;

void Stamp()
{
    const auto Now = std::chrono::steady_clock::now();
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

} // namespace

extern "C" TPadState __wrap__Z12ReadPadStatev()
{
    TPadState State;
    try {
        State = __real__Z12ReadPadStatev();
    } catch (const EPrivilegedInstruction&) {
        Stamp();
        ++Record.Refused;
        throw;
    }
    Count(State);
    return State;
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
    return (Count - 1) / Span.count();
}
