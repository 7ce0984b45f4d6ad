#include "SyscallFilter.h"

#include "SeccompProgram.h"

#include <cerrno>
#include <linux/audit.h>
#include <sys/syscall.h>
#include <unistd.h>

#if !defined(__x86_64__) || defined(__ILP32__)
#error "the system-call filter is written for the x86-64 system-call numbers"
#endif

namespace
{

TSeccompProgram WindowProgram()
{
    TSeccompProgram Program;
    Program
        .LoadArchitecture()
        // The 32-bit entry has call numbers of its own; the program makes no such call at all.
        .JumpIfEqual(AUDIT_ARCH_X86_64, "64-bit")
        .Return(FailWith(EPERM))
        .Label("64-bit")
        .LoadCallNumber()
        // Nor any x32 call.
        .JumpIfAtLeast(X32CallBit, "refuse")
        .JumpIfEqual(SYS_execve, "refuse")
        .JumpIfEqual(SYS_execveat, "refuse")
        .JumpIfEqual(SYS_ioperm, "refuse")
        .JumpIfEqual(SYS_iopl, "refuse")
        .Return(SECCOMP_RET_ALLOW)
        .Label("refuse")
        .Return(FailWith(EPERM));
    Program.Finish();
    return Program;
}

} // namespace

bool ForbidExecAndPortRequests()
{
    const TSeccompProgram Program = WindowProgram();
    const sock_fprog Filter = Program.Filter();
    // TSYNC: a thread started before this call must not be left without the filter.
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &Filter) == 0;
}
