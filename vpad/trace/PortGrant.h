#pragma once

#include <bitset>
#include <cstdint>
#include <optional>
#include <string_view>

// Whether a thread holds CAP_SYS_RAWIO, the capability behind every request for port rights.
struct TRawIo {
    bool Effective = false;
    bool Permitted = false;
};

// The port rights one thread of the traced program holds, as the kernel would keep them: a
// bitmap of ports opened by ioperm and the I/O privilege level set by iopl (3 opens all ports).
// Like the kernel's, they are copied to every thread and process the thread creates and kept
// across exec.
struct TPortGrant {
    static constexpr unsigned long PortCount = 0x10000;
    static constexpr unsigned int MaxLevel = 3;

    std::bitset<PortCount> Open;
    unsigned int Level = 0;

    // The virtual pad plays a kernel that started the program holding CAP_SYS_RAWIO, as its
    // file capability grants it on a real PC, whatever rights the program really runs with. The
    // right is kept as the kernel keeps it: per thread, inherited by new threads and processes,
    // and gone once the thread gives it up, either by a capset whose sets leave it out or, when
    // the program really held it at exec, by really losing it (as a setuid away from root
    // does). No exec brings it back, since the program runs with no_new_privs. Without it,
    // turning ports on and raising the level fail with EPERM, as the kernel's check fails.
    TRawIo RawIo{true, true};
    bool RealRawIoAtExec = false;

    // Whether a Width-byte access at Port is allowed: every byte's port must be.
    bool Allows(std::uint16_t Port, int Width) const;
};

// What ioperm(From, Count, TurnOn) returns, 0 or a negative errno, updating Grant as the kernel
// would. Refuse plays a program that never held CAP_SYS_RAWIO.
long ApplyIoperm(TPortGrant& Grant, unsigned long From, unsigned long Count, int TurnOn,
                 bool Refuse);

// The same for iopl(Level); without the capability only lowering the level is allowed.
long ApplyIopl(TPortGrant& Grant, unsigned int Level, bool Refuse);

// A port request as the registers carry it: the kernel reads ioperm's turn_on as an int and
// iopl's level as an unsigned int, ignoring the upper bits; the 32-bit entry passes 32 bits.
struct TPortRequestCall {
    bool Iopl = false;
    bool Entry32 = false;
    std::uint64_t Arguments[3] = {};
};
long AnswerPortRequest(TPortGrant& Grant, const TPortRequestCall& Call, bool Refuse);

// A successful capset(2) by the thread: it keeps the capability only in the sets that name it.
void ApplyCapset(TPortGrant& Grant, const TRawIo& Requested);

// The thread's real capability as the kernel holds it now; counts only when it held it at exec.
void FollowRealRights(TPortGrant& Grant, const TRawIo& Real);

// CAP_SYS_RAWIO in the CapEff and CapPrm lines of a /proc/<tid>/status text.
std::optional<TRawIo> RawIoFromStatus(std::string_view Status);
