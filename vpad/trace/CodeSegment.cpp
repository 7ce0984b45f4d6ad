#include "CodeSegment.h"

namespace
{

constexpr std::uint16_t TableIndicator = 0x4; // selector bit 2: 1 for the LDT
constexpr int SelectorIndexShift = 3;         // bits 15..3 index the table

bool Bit(std::uint64_t Descriptor, int Number)
{
    return (Descriptor >> Number) & 1;
}

} // namespace

bool InLocalTable(std::uint16_t Selector)
{
    return (Selector & TableIndicator) != 0;
}

unsigned TableIndex(std::uint16_t Selector)
{
    return Selector >> SelectorIndexShift;
}

TCodeSegment GlobalCodeSegment(std::uint16_t Selector)
{
    return {0, Selector == UserCode32 ? TCodeSize::Bits32 : TCodeSize::Bits64};
}

std::optional<TCodeSegment> LocalCodeSegment(std::uint64_t Descriptor)
{
    // The descriptor's bits: 47 present, 44 code or data (not system), 43 code, 54 default size
    // (D); the base is bits 16..39 and 56..63. Linux never sets the 64-bit bit in an LDT entry.
    if (!Bit(Descriptor, 47) || !Bit(Descriptor, 44) || !Bit(Descriptor, 43))
        return std::nullopt;
    const std::uint64_t Base = ((Descriptor >> 16) & 0xFF'FFFF) | ((Descriptor >> 56) << 24);
    return TCodeSegment{Base, Bit(Descriptor, 54) ? TCodeSize::Bits32 : TCodeSize::Bits16};
}
