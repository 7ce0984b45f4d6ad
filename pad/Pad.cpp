#include "Pad.h"

#include "KernelPorts.h"
#include "Port_IO.h"
#include "PortReaderChannel.h"

std::uint16_t PortBase = PortChoices[0];

std::vector<TPortRange> PadPortRanges()
{
    return RangesOf(ListPorts(KernelPortFolder));
}

namespace
{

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

TPadState ReadPadState()
{
    if (PortReaderInUse())
        return AskPortReader(PortBase);
    return ReadPadOnPort(PortBase);
}
