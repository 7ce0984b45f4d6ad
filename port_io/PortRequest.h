#pragma once

#include <cstdint>
#include <span>

// The request for the right to execute port instructions from user code. Like the primitives
// (Port_IO.h) it has two implementations and the final link picks one: `port_io` asks the
// kernel, `port_io_sim` grants the simulated port.

// A range of consecutive byte-wide ports.
struct TPortRange {
    std::uint16_t First; // first I/O address of the range
    std::uint16_t Count; // number of consecutive byte-wide ports
};

// Asks for exactly the given port ranges (on Linux ioperm, never the wider iopl). Returns true
// when every range was granted; otherwise none is, and each later port access raises
// EPrivilegedInstruction instead of executing its instruction.
bool AcquirePortAccess(std::span<const TPortRange> Ranges);

// Whether the last request was granted and no right has been given up since (see
// GiveUpPortRights); read on every access, before any port is touched.
extern bool PortAccessGranted;
