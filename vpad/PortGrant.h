#pragma once

#include <bitset>
#include <cstdint>

// The port rights one thread of the traced program holds, as the kernel would keep them: a
// bitmap of ports opened by ioperm and the I/O privilege level set by iopl (3 opens all ports).
// Like the kernel's, they are copied to every thread and process the thread creates and kept
// across exec.
struct TPortGrant {
    static constexpr unsigned long PortCount = 0x10000;
    static constexpr unsigned long MaxLevel = 3;

    std::bitset<PortCount> Open;
    unsigned long Level = 0;

    // Whether a Width-byte access at Port is allowed: every byte's port must be.
    bool Allows(std::uint16_t Port, int Width) const;
};

// What ioperm(From, Count, TurnOn) returns, 0 or a negative errno, updating Grant as the kernel
// would. Refuse plays a process without CAP_SYS_RAWIO: turning ports on fails with EPERM.
long ApplyIoperm(TPortGrant& Grant, unsigned long From, unsigned long Count, unsigned long TurnOn,
                 bool Refuse);

// The same for iopl(Level); without the capability only lowering the level is allowed.
long ApplyIopl(TPortGrant& Grant, unsigned long Level, bool Refuse);
