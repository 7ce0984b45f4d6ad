#pragma once

#include <cstdint>
#include <span>

// Obtaining the right to execute port instructions from user code, and giving up every other
// raised right afterwards. Called once at start-up, before the window system starts.

struct TPortRange {
    std::uint16_t First; // first I/O address of the range
    std::uint16_t Count; // number of consecutive byte-wide ports
};

// Asks the kernel for exactly the given port ranges (Linux ioperm, never the wider iopl).
// Returns true when every range was granted; otherwise none is, and each later port access
// raises EPrivilegedInstruction instead of executing its instruction.
bool AcquirePortAccess(std::span<const TPortRange> Ranges);

// Empties the process's effective, permitted, inheritable and ambient capability sets, so that
// nothing after start-up runs with raised rights. The port rights already granted stay.
// Returns false if the kernel refused, in which case the caller must not go on.
bool DropAllCapabilities();
