#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <sys/user.h>

// One system call made by a stopped traced thread on the tracer's behalf, for what the kernel
// tells only the process itself (its LDT). The thread's registers are put back afterwards.

// A system-call instruction in the program's memory and how to run it.
struct TCallSite {
    std::uint64_t Address = 0;
    std::uint16_t CodeSelector = 0; // the code segment to run it in
    bool I386 = false;              // int 0x80 with the 32-bit numbers, rather than syscall
};

// A system-call instruction in the program's vDSO, which every process has mapped from its start:
// syscall in a 64-bit process, int 0x80 in a 32-bit one. Nothing when the vDSO is gone.
std::optional<TCallSite> FindCallSite(pid_t Thread);

struct TInjected {
    enum TOutcome {
        Done,        // the call ran: Result holds what it returned
        Interrupted, // another stop came first: Status, to be handled as any stop of the thread
        Gone,        // the thread ended: Status, its wait status, already collected
        Failed,      // the thread could not be set up or resumed
    } Outcome = Failed;
    long Result = 0;
    int Status = 0;
    bool Moved = false; // the thread has left the stop it was in: its signal is gone
};

// Runs the call in Thread, which is in a signal-delivery-stop with the registers Saved; the
// signal is dropped once the thread moves. Saved is back in place unless the thread is gone.
TInjected InjectCall(pid_t Thread, const user_regs_struct& Saved, const TCallSite& Site,
                     long Number, const std::array<std::uint64_t, 3>& Arguments);
