#pragma once

#include "PortGrant.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>

// What the tracer reads of a traced thread beside its registers.

// The program's memory at Address, read in bulk where the kernel allows it, else word by word;
// gives how many bytes were read.
std::size_t ReadMemory(pid_t Thread, std::uint64_t Address, std::span<std::uint8_t> Bytes);

// The thread's real CAP_SYS_RAWIO, as the kernel holds it now.
TRawIo RealRawIo(pid_t Thread);
