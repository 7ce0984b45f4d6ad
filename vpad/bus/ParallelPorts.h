#pragma once

#include "PadHardware.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The three standard PC parallel ports as the program sees them through the virtual pad, and a
// card's port where the pad hangs on one at another address: each with its data (base), status
// (base + 1) and control (base + 2) register. The pad hangs on one of them; the status register
// of the others shows nothing connected.
//
// Status byte of a port (read-only), chosen to look like an adapter cable that wires only the
// pad's data line and leaves the other input pins pulled up:
//   bits 0-2  reserved, read 1 (as most chipsets do)
//   bits 3-5  /ERROR, SELECT, PAPER OUT pins, pulled high: 1
//   bit 6     /ACK pin: the pad's data line (1 high = released); high on the pad-less ports
//   bit 7     BUSY pin, pulled high and inverted by the port: 0
// So 0x7F with the line high and 0x3F with it low.
class TParallelPorts
{
public:
    static constexpr std::array<std::uint16_t, 3> Bases = PadHardware::StandardBases;
    static constexpr std::uint8_t StatusPulledUp = 0x3F; // every status bit but BUSY and /ACK

    // Card, or else a PadBase that is not standard, is a card's port, played after the three.
    explicit TParallelPorts(std::uint16_t PadBase = Bases[0],
                            std::optional<std::uint16_t> Card = std::nullopt);

    // The data registers of the ports played here: the three standard ones, then the card's.
    std::span<const std::uint16_t> Played() const { return {Played_.data(), Count_}; }
    // Whether Port is one of the registers played here.
    bool Emulates(std::uint16_t Port) const;
    // Whether Base is the data register of a port played here.
    bool IsBase(std::uint16_t Base) const;

    std::uint16_t PadBase() const { return PadBase_.load(std::memory_order_relaxed); }
    // Moves the pad to another port played here, as replugging its cable would; any thread.
    void SetPadBase(std::uint16_t Base) { PadBase_.store(Base, std::memory_order_relaxed); }
    // Bit n set: button n (report order) held on the pad.
    void SetButtons(std::uint16_t Held) { Pad_.SetButtons(Held); }

    // Byte-wide access to one register; ports not played here float: they
    // read 0xFF and ignore writes.
    std::uint8_t Read(std::uint16_t Port) const;
    void Write(std::uint16_t Port, std::uint8_t Value);

private:
    struct TRegisters {
        std::uint8_t Data = 0x00;
        std::uint8_t Control = 0x0C; // /INIT and SELECT IN high, as the firmware leaves them
    };

    // Index into Played of the port Port belongs to, or -1.
    int IndexOf(std::uint16_t Port) const;

    std::array<std::uint16_t, Bases.size() + 1> Played_{};
    std::size_t Count_ = 0;
    std::atomic<std::uint16_t> PadBase_;
    TSimPad Pad_;
    std::array<TRegisters, Bases.size() + 1> Ports_{};
};

// The data register of the port the pad hangs on, as --port names it, in hexadecimal in any
// case, with or without 0x: 378, 278, 3BC, or a card's port elsewhere (as D010) whose three
// registers lie clear of the standard ports' and below the last port. Nothing for anything else.
std::optional<std::uint16_t> ParsePort(std::string_view Text);
