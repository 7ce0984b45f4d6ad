#include "SimPort.h"

#include "Port_IO.h"

namespace
{

constexpr std::uint8_t ClockBit = 0x01;
constexpr std::uint8_t LatchBit = 0x02;
constexpr std::uint8_t DataLineBit = 0x40;
constexpr std::uint8_t FloatingBus = 0xFF; // a port with nothing on it reads all ones

} // namespace

TSimulatedPort& TSimulatedPort::Instance()
{
    static TSimulatedPort Port;
    return Port;
}

void TSimulatedPort::Reset()
{
    AccessGranted = true;
    PadBase = 0x378;
    Pad = TSimPad();
    FixedStatus.reset();
    OtherStatusBits = 0x3F;
    Recording = true;
    Log.clear();
    Written.fill(0);
}

std::uint8_t TSimulatedPort::Read(std::uint16_t Port)
{
    if (!AccessGranted)
        throw EPrivilegedInstruction();
    std::uint8_t Value = FloatingBus;
    if (FixedStatus)
        Value = *FixedStatus;
    else if (Port == static_cast<std::uint16_t>(PadBase + 1))
        Value = static_cast<std::uint8_t>(OtherStatusBits & ~DataLineBit) |
                (Pad.DataLine() ? DataLineBit : 0);
    if (Recording)
        Log.push_back({false, Port, Value});
    return Value;
}

void TSimulatedPort::Write(std::uint8_t Value, std::uint16_t Port)
{
    if (!AccessGranted)
        throw EPrivilegedInstruction();
    Written[Port] = Value;
    if (Port == PadBase)
        Pad.Drive((Value & LatchBit) != 0, (Value & ClockBit) != 0);
    if (Recording)
        Log.push_back({true, Port, Value});
}

std::uint8_t ReadPortByte(std::uint16_t Port)
{
    return TSimulatedPort::Instance().Read(Port);
}

void WritePortByte(std::uint8_t Value, std::uint16_t Port)
{
    TSimulatedPort::Instance().Write(Value, Port);
}
