#include "Pad.h"

#include "Port_IO.h"

std::uint16_t PortBase = PortChoices[0];

namespace
{

// How ReadPadState reads; see ReadPadThrough.
TPadRead Read_ = ReadPadOnPort;

// A countdown with no other effect. The empty asm claims to read and change the counter, so an
// optimising build must keep every one of the SettleLoops decrements and tests.
inline void Settle()
{
    for (int Count = SettleLoops; Count > 0; --Count)
        asm volatile("" : "+r"(Count));
}

} // namespace

TPadState ReadPadOnPort(std::uint16_t Base)
{
    TPadState Result;

    // Latch high, clock low: the pad loads its buttons into its shift register and shows B.
    WritePortByte(LatchHighClockLow, Base);

    for (int Index = 0; Index < PadButtonCount; ++Index) {
        // Clock high, latch low: a rising edge after the first shifts the next button out; the
        // first pass's write is also the latch's falling edge.
        WritePortByte(LatchLowClockHigh, Base);
        // Give the data line time to follow the clock edge.
        Settle();
        // Sample the data line while the clock is high.
        const std::uint8_t Status = ReadPortByte(StatusPort(Base));
        // Clock low again, ready for the next rising edge.
        WritePortByte(LatchLowClockLow, Base);
        Result.Flags[Index] = PressedFlag(Status, DataMask);
    }
    return Result;
}

void ReadPadThrough(TPadRead Read)
{
    Read_ = Read;
}

TPadState ReadPadState()
{
    return Read_(PortBase);
}
