/*
 * Builds, once and before main, a seccomp program that lets every system call through except
 * ioperm, iopl and capset, from either the 32-bit or the 64-bit entry, which it stops for the
 * tracer with a request code from TPortRequest as the data value. PortRequestFilter hands out the
 * prepared sock_fprog taken from that program.
 */
#include "SeccompFilter.h"

#include "I386Calls.h"
#include "SeccompProgram.h"

#include <linux/audit.h>
#include <sys/syscall.h>

namespace
{

constexpr unsigned Trace(unsigned Data)
{
    // Masking keeps the code within the data bits, so it can never change the returned action.
    return SECCOMP_RET_TRACE | (Data & SECCOMP_RET_DATA);
}

TSeccompProgram PortRequestProgram()
{
    TSeccompProgram Program;
    // Clearing X32CallBit lets x32 calls match the 64-bit numbers. Calls from any other
    // architecture are allowed.
    Program.LoadArchitecture()
        .JumpIfEqual(AUDIT_ARCH_I386, "32-bit")
        .JumpIfEqual(AUDIT_ARCH_X86_64, "64-bit")
        .Return(SECCOMP_RET_ALLOW)
        // 64-bit and x32 entries.
        .Label("64-bit")
        .LoadCallNumber()
        .KeepBits(~X32CallBit)
        .JumpIfEqual(SYS_ioperm, "ioperm64")
        .JumpIfEqual(SYS_iopl, "iopl64")
        .JumpIfEqual(SYS_capset, "capset64")
        .Return(SECCOMP_RET_ALLOW)
        .Label("ioperm64")
        .Return(Trace(prIoperm64))
        .Label("iopl64")
        .Return(Trace(prIopl64))
        .Label("capset64")
        .Return(Trace(prCapset64))
        // 32-bit entry.
        .Label("32-bit")
        .LoadCallNumber()
        .JumpIfEqual(I386Calls::Ioperm, "ioperm32")
        .JumpIfEqual(I386Calls::Iopl, "iopl32")
        .JumpIfEqual(I386Calls::Capset, "capset32")
        .Return(SECCOMP_RET_ALLOW)
        .Label("ioperm32")
        .Return(Trace(prIoperm32))
        .Label("iopl32")
        .Return(Trace(prIopl32))
        .Label("capset32")
        .Return(Trace(prCapset32));
    Program.Finish();
    return Program;
}

// Built before main, so that the child may install it after fork without allocating.
const TSeccompProgram Program = PortRequestProgram();
const sock_fprog Filter = Program.Filter();

} // namespace

const sock_fprog& PortRequestFilter()
{
    return Filter;
}
