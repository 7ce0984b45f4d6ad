#pragma once

#include "PortInstruction.h"

#include <cstdint>
#include <optional>

// Where a thread's code segment starts and the size of its code, from the CS selector and, for a
// segment of the thread's local descriptor table (LDT), the raw descriptor. Plain logic.

// Linux's user code segments in the GDT, at privilege level 3: entry 6 for 64-bit code, entry 4
// for 32-bit code.
inline constexpr std::uint16_t UserCode64 = (6 << 3) | 3;
inline constexpr std::uint16_t UserCode32 = (4 << 3) | 3;

struct TCodeSegment {
    std::uint64_t Base = 0; // linear address of offset 0
    TCodeSize Size = TCodeSize::Bits64;
};

// Whether the selector names an entry of the LDT rather than the GDT (its TI bit).
bool InLocalTable(std::uint16_t Selector);

// The selector's index into its table.
unsigned TableIndex(std::uint16_t Selector);

// A GDT code segment: Linux's user code segments start at 0, its 32-bit one runs compat code.
TCodeSegment GlobalCodeSegment(std::uint16_t Selector);

// An LDT descriptor as modify_ldt reads it (eight bytes, little-endian); nothing when it is not
// a present code segment.
std::optional<TCodeSegment> LocalCodeSegment(std::uint64_t Descriptor);
