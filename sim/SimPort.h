#pragma once

#include "PadHardware.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// A simulated PC I/O bus for tests and benchmarks, standing behind ReadPortByte and
// WritePortByte, and granting their request (PortRequest.h), when an executable links
// port_io_sim instead of port_io. It holds one pad on one parallel port and keeps a record of
// every access.

struct TPortAccess {
    bool Write;
    std::uint16_t Port;
    std::uint8_t Value;
    friend bool operator==(const TPortAccess&, const TPortAccess&) = default;
};

class TSimulatedPort
{
public:
    static TSimulatedPort& Instance();

    // Back to the start state: access granted, pad on 0x378 with nothing held, record empty.
    void Reset();

    // False plays a system that refuses port instructions: every access then raises
    // EPrivilegedInstruction and touches nothing.
    bool AccessGranted = true;

    // Data-register address of the port the pad hangs on.
    std::uint16_t PadBase = 0x378;
    TSimPad Pad;

    // When set, every status register reads this byte, whatever the pad does.
    std::optional<std::uint8_t> FixedStatus;

    // Status bits other than the pad's data line (bit 6), as the pad's port reports them.
    std::uint8_t OtherStatusBits = 0x3F;

    // Whether accesses are appended to Log (benchmarks turn it off).
    bool Recording = true;
    std::vector<TPortAccess> Log;

    // Called at each write that raises the pad's latch, before it takes effect, where set: a
    // probe whose port reader runs in a process of its own learns there which buttons are held
    // and judges the read the latch ends. It must make no system call: the reader may be locked
    // down.
    void (*OnLatch)(TSimulatedPort&) = nullptr;

    // Last byte written to each port.
    std::array<std::uint8_t, 0x10000> Written{};

    std::uint8_t Read(std::uint16_t Port);
    void Write(std::uint8_t Value, std::uint16_t Port);
};
