#include "ParallelPorts.h"

#include <charconv>

namespace
{

constexpr std::uint8_t FloatingBus = 0xFF;
// Control bits 6 and 7 do not exist and read 1; bit 5 turns the data pins into inputs.
constexpr std::uint8_t ControlUnusedBits = 0xC0;
constexpr std::uint8_t ControlReverse = 0x20;
using PadHardware::ControlOffset;
using PadHardware::StatusOffset;

// Whether a port at Base, registers up to its control register, overlaps one of the standard
// ports' or runs past the last port.
bool ClashesOrOverflows(unsigned long Base)
{
    constexpr unsigned long Span = ControlOffset;
    if (Base + Span > 0xFFFF)
        return true;
    for (const unsigned long Standard : TParallelPorts::Bases)
        if (Base <= Standard + Span && Standard <= Base + Span)
            return true;
    return false;
}

} // namespace

TParallelPorts::TParallelPorts(std::uint16_t PadBase, std::optional<std::uint16_t> Card)
    : PadBase_(PadBase)
{
    for (const std::uint16_t Base : Bases)
        Played_[Count_++] = Base;
    if (!Card && !IsBase(PadBase))
        Card = PadBase;
    if (Card && !IsBase(*Card))
        Played_[Count_++] = *Card;
}

int TParallelPorts::IndexOf(std::uint16_t Port) const
{
    for (std::size_t Index = 0; Index < Count_; ++Index)
        if (Port >= Played_[Index] && Port <= Played_[Index] + ControlOffset)
            return static_cast<int>(Index);
    return -1;
}

bool TParallelPorts::Emulates(std::uint16_t Port) const
{
    return IndexOf(Port) >= 0;
}

bool TParallelPorts::IsBase(std::uint16_t Base) const
{
    const int Index = IndexOf(Base);
    return Index >= 0 && Played_[Index] == Base;
}

std::uint8_t TParallelPorts::Read(std::uint16_t Port) const
{
    const int Index = IndexOf(Port);
    if (Index < 0)
        return FloatingBus;
    const TRegisters& Registers = Ports_[Index];
    switch (Port - Played_[Index]) {
    case 0:
        // In reverse mode nothing drives the data pins, so they float high.
        return (Registers.Control & ControlReverse) ? FloatingBus : Registers.Data;
    case StatusOffset: {
        const bool LineHigh = Played_[Index] != PadBase() || Pad_.DataLine();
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
    switch (Port - Played_[Index]) {
    case 0:
        Registers.Data = Value;
        if (Played_[Index] == PadBase())
            Pad_.DriveFromData(Value);
        break;
    case StatusOffset:
        break; // read-only
    default:
        Registers.Control = Value & ~ControlUnusedBits;
        break;
    }
}

std::optional<std::uint16_t> ParsePort(std::string_view Text)
{
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
        Text.remove_prefix(2);
    unsigned long Base = 0;
    const auto Parsed = std::from_chars(Text.data(), Text.data() + Text.size(), Base, 16);
    // Named as the list names ports: no leading zero, at most four digits.
    if (Text.empty() || Text.size() > 4 || Text[0] == '0' || Parsed.ec != std::errc{} ||
        Parsed.ptr != Text.data() + Text.size())
        return std::nullopt;
    for (const std::uint16_t Standard : TParallelPorts::Bases)
        if (Base == Standard)
            return Standard;
    if (ClashesOrOverflows(Base))
        return std::nullopt;
    return static_cast<std::uint16_t>(Base);
}
