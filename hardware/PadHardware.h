#pragma once

#include <array>
#include <cstdint>

// The hardware a pad reader talks to, described from the adapter cable's wiring and the pad's
// electronics alone: the simulated port, the virtual parallel ports and the protocol checker all
// take the hardware from here, so none of them leans on the reader it judges.
namespace PadHardware
{

// The three standard PC parallel ports: the data register's address of each.
inline constexpr std::array<std::uint16_t, 3> StandardBases{0x378, 0x278, 0x3BC};

// Register offsets from the data register, in ports.
inline constexpr int StatusOffset = 1;
inline constexpr int ControlOffset = 2;

// The adapter wires data-register bit 0 to the pad's clock and bit 1 to its latch; bits 2 to 7
// are not connected.
inline constexpr std::uint8_t ClockPin = 0x01;
inline constexpr std::uint8_t LatchPin = 0x02;

// The pad's data line comes back on status-register bit 6 (the /ACK pin); low while the
// button being shown is held.
inline constexpr std::uint8_t DataLinePin = 0x40;

// Buttons in the pad's serial report.
inline constexpr int ReportLength = 12;

// The status register's address for a data register at Base, wrapping in 16 bits.
constexpr std::uint16_t StatusPort(std::uint16_t Base)
{
    return static_cast<std::uint16_t>(Base + StatusOffset);
}

// The status byte with the pad's line at the given level, the other bits as Others has them.
constexpr std::uint8_t StatusByte(std::uint8_t Others, bool LineHigh)
{
    return static_cast<std::uint8_t>((Others & ~DataLinePin) | (LineHigh ? DataLinePin : 0));
}

// Whether a sampled status byte shows a held button: the line is active low.
constexpr bool ShowsHeld(std::uint8_t Status)
{
    return (Status & DataLinePin) == 0;
}

} // namespace PadHardware

// The pad's electronics as seen from the port: a 16-bit parallel-in, serial-out shift register.
// Latch high loads the buttons and shows the first (B); each rising clock edge with the latch
// low shifts the next one out; after the twelfth the line reads high.
//
// Plain logic with no port access, so both the simulated port of the tests and the virtual pad
// that plays the hardware for the real program can drive it.
class TSimPad
{
public:
    // Bit n set means button n (in report order) is held down.
    void SetButtons(std::uint16_t Held) { Held_ = Held; }
    std::uint16_t Buttons() const { return Held_; }

    // Feeds the pad a new level of its latch and clock lines.
    void Drive(bool Latch, bool Clock)
    {
        if (Latch)
            Shift_ = Load();
        else if (Clock && !Clock_ && !Latch_)
            Shift_ = static_cast<std::uint16_t>((Shift_ >> 1) | 0x8000); // high shifts in
        Latch_ = Latch;
        Clock_ = Clock;
    }

    // A byte written to the data register of the port the adapter is plugged into.
    void DriveFromData(std::uint8_t Data)
    {
        Drive((Data & PadHardware::LatchPin) != 0, (Data & PadHardware::ClockPin) != 0);
    }

    // The level of the data line: true is high (button shown is released).
    bool DataLine() const { return (Shift_ & 1) != 0; }

private:
    // The register holds line levels: low (0) for a held button; bits 12-15 read high.
    std::uint16_t Load() const { return static_cast<std::uint16_t>(~Held_ | 0xF000); }

    std::uint16_t Held_ = 0;
    std::uint16_t Shift_ = 0xFFFF;
    bool Latch_ = false;
    bool Clock_ = false;
};
