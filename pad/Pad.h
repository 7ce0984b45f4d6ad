#pragma once

#include "Port_IO.h"

#include <array>
#include <cstdint>

// A game pad with a 12-button serial report, hanging on a PC parallel port through an adapter
// cable: clock on data bit 0, latch on data bit 1, the pad's data line on status bit 6.

// The buttons in the order the pad reports them; this fixes the index into TPadState.
enum TPadButton : std::uint8_t {
    pbB,
    pbY,
    pbSelect,
    pbStart,
    pbUp,
    pbDown,
    pbLeft,
    pbRight,
    pbA,
    pbX,
    pbL,
    pbR,
};

inline constexpr int PadButtonCount = 12;

// Twelve one-byte flags in TPadButton order: 1 pressed, 0 released. Handled as one record.
struct TPadState {
    std::array<std::uint8_t, PadButtonCount> Flags{};

    constexpr std::uint8_t operator[](TPadButton Button) const { return Flags[Button]; }
    constexpr std::uint8_t& operator[](TPadButton Button) { return Flags[Button]; }
    friend constexpr bool operator==(const TPadState&, const TPadState&) = default;
};
static_assert(sizeof(TPadState) == PadButtonCount, "TPadState is twelve bytes, no gaps");

// I/O address of the parallel port's data register (0x378 at every start).
extern std::uint16_t PortBase;

// Distance from PortBase to the status register, in ports.
inline constexpr std::int32_t StatusOffset = 1;

// The status-register bit that carries the pad's data line (bit 6).
inline constexpr std::uint8_t DataMask = 0x40;

// The three standard parallel-port addresses the user can choose, in list order.
inline constexpr std::array<std::uint16_t, 3> PortChoices{0x378, 0x278, 0x3BC};

// Iterations of the busy countdown that lets the pad's data line settle after each clock edge.
inline constexpr int SettleLoops = 50;

// Values written to the data register: bit 1 is the latch, bit 0 the clock, bits 2-7 stay 0.
inline constexpr std::uint8_t LatchHighClockLow = 0x02;
inline constexpr std::uint8_t LatchLowClockHigh = 0x01;
inline constexpr std::uint8_t LatchLowClockLow = 0x00;

// The pad's line is active low: a button is pressed when its sample has the data bit clear.
constexpr std::uint8_t PressedFlag(std::uint8_t Status, std::uint8_t Mask)
{
    return (Status & Mask) != Mask ? 1 : 0;
}

// The status register's address for a data register at Base, wrapping in 16 bits.
constexpr std::uint16_t StatusPort(std::uint16_t Base)
{
    return static_cast<std::uint16_t>(Base + StatusOffset);
}

// One complete read of the twelve buttons on the port at Base: 25 data-register writes and 12
// status reads, in this process. Raises EPrivilegedInstruction where the port is not allowed.
TPadState ReadPadOnPort(std::uint16_t Base);

// A way to read the pad on the port at Base, with ReadPadOnPort's results and errors.
using TPadRead = TPadState (*)(std::uint16_t Base);

// From now on ReadPadState reads through Read. Until then it is ReadPadOnPort; the window
// program installs the request to the port reader, which alone holds the port right.
void ReadPadThrough(TPadRead Read);

// One read of the pad on PortBase, through the read installed last.
TPadState ReadPadState();
