#include "ParallelPorts.h"

namespace
{

constexpr std::uint8_t FloatingBus = 0xFF;
// Control bits 6 and 7 do not exist and read 1; bit 5 turns the data pins into inputs.
constexpr std::uint8_t ControlUnusedBits = 0xC0;
constexpr std::uint8_t ControlReverse = 0x20;
using PadHardware::ControlOffset;
using PadHardware::StatusOffset;

} // namespace

int TParallelPorts::IndexOf(std::uint16_t Port)
{
    for (std::size_t Index = 0; Index < Bases.size(); ++Index)
        if (Port >= Bases[Index] && Port <= Bases[Index] + ControlOffset)
            return static_cast<int>(Index);
    return -1;
}

bool TParallelPorts::Emulates(std::uint16_t Port)
{
    return IndexOf(Port) >= 0;
}

bool TParallelPorts::IsBase(std::uint16_t Base)
{
    const int Index = IndexOf(Base);
    return Index >= 0 && Bases[Index] == Base;
}

std::uint8_t TParallelPorts::Read(std::uint16_t Port) const
{
    const int Index = IndexOf(Port);
    if (Index < 0)
        return FloatingBus;
    const TRegisters& Registers = Ports_[Index];
    switch (Port - Bases[Index]) {
    case 0:
        // In reverse mode nothing drives the data pins, so they float high.
        return (Registers.Control & ControlReverse) ? FloatingBus : Registers.Data;
    case StatusOffset: {
        const bool LineHigh = Bases[Index] != PadBase() || Pad_.DataLine();
        return PadHardware::StatusByte(StatusPulledUp, LineHigh);
    }
    default:
        return Registers.Control | ControlUnusedBits;
    }
}

void TParallelPorts::Write(std::uint16_t Port, std::uint8_t Value)
{
    const int Index = IndexOf(Port);
    if (Index < 0)
        return;
    TRegisters& Registers = Ports_[Index];
    switch (Port - Bases[Index]) {
    case 0:
        Registers.Data = Value;
        if (Bases[Index] == PadBase())
            Pad_.DriveFromData(Value);
        break;
    case StatusOffset:
        break; // read-only
    default:
        Registers.Control = Value & ~ControlUnusedBits;
        break;
    }
}
