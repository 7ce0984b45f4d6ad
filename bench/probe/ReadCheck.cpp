/*
 * Checks that a recorded access log is exactly one well-formed pad read.
 */
#include "ReadCheck.h"

#include "Pad.h"

bool WellFormedRead(const std::vector<TPortAccess>& Log, std::uint16_t Base)
{
    // The size is tested first, so Log[0] is only read on a log of the full length.
    bool Good = Log.size() == TProtocolReadAccesses && Log[0].Write && Log[0].Port == Base &&
                Log[0].Value == LatchHighClockLow;
    for (std::size_t Bit = 0; Good && Bit < PadButtonCount; ++Bit) {
        const TPortAccess* Step = &Log[1 + 3 * Bit];
        Good = Step[0] == TPortAccess{true, Base, LatchLowClockHigh} && !Step[1].Write &&
               Step[1].Port == StatusPort(Base) &&
               Step[2] == TPortAccess{true, Base, LatchLowClockLow};
    }
    return Good;
}
