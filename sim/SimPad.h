#pragma once

#include <cstdint>

// A model of the pad's electronics as seen from the port: a 16-bit parallel-in, serial-out
// shift register. Latch high loads the buttons and shows the first (B); each rising clock edge
// with the latch low shifts the next one out; after the twelfth the line reads high. The line
// is active low: it is low while the button being shown is pressed.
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
