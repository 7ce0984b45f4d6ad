/*
 * A process-wide simulated bus that ReadPortByte and WritePortByte reach through Instance. A read
 * gives FixedStatus when it is set. Otherwise the pad's status port gives a status byte built from
 * the pad's data line, and any other port gives the floating bus value. A write stores the byte,
 * calls OnLatch when it raises the latch, and passes the data register to the pad, in that order.
 * Both record to Log while Recording.
 */
#include "SimPort.h"

#include "Port_IO.h"

namespace
{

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
    OnLatch = nullptr;
    Log.clear();
    Written.fill(0);
}

std::uint8_t TSimulatedPort::Read(std::uint16_t Port)
{
    // A refused access throws before Log or Written change.
    if (!AccessGranted)
        throw EPrivilegedInstruction();
    std::uint8_t Value = FloatingBus;
    // Overrides every port's read, the pad's own status port included.
    if (FixedStatus)
        Value = *FixedStatus;
    else if (Port == PadHardware::StatusPort(PadBase))
        Value = PadHardware::StatusByte(OtherStatusBits, Pad.DataLine());
    if (Recording)
        Log.push_back({false, Port, Value});
    return Value;
}

void TSimulatedPort::Write(std::uint8_t Value, std::uint16_t Port)
{
    if (!AccessGranted)
        throw EPrivilegedInstruction();
    Written[Port] = Value;
    // Runs before the pad sees the new level, so the hook observes the state before the latch
    // loads.
    if (Port == PadBase && (Value & PadHardware::LatchPin) != 0 && OnLatch)
        OnLatch(*this);
    if (Port == PadBase)
        Pad.DriveFromData(Value);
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
