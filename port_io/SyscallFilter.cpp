#include "SyscallFilter.h"

#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>
#include <unistd.h>

#if !defined(__x86_64__) || defined(__ILP32__)
#error "the system-call filter is written for the x86-64 system-call numbers"
#endif

namespace
{

// x32 calls come through the 64-bit entry with this bit added to the call number.
constexpr unsigned X32Bit = 0x40000000;

constexpr unsigned Refused = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);

#define LOAD(Field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, Field))
#define IF_EQUAL(Value, Skip) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (Value), (Skip), 0)
#define IF_AT_LEAST(Value, Skip) BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, (Value), (Skip), 0)
#define RETURN(Value) BPF_STMT(BPF_RET | BPF_K, (Value))

// Jump offsets count instructions after the jump; the last instruction refuses.
sock_filter Program[] = {
    LOAD(arch),
    // The 32-bit entry has call numbers of its own; the program makes no such call at all.
    IF_EQUAL(AUDIT_ARCH_X86_64, 1),
    RETURN(Refused),
    LOAD(nr),
    // Nor any x32 call.
    IF_AT_LEAST(X32Bit, 5),
    IF_EQUAL(SYS_execve, 4),
    IF_EQUAL(SYS_execveat, 3),
    IF_EQUAL(SYS_ioperm, 2),
    IF_EQUAL(SYS_iopl, 1),
    RETURN(SECCOMP_RET_ALLOW),
    RETURN(Refused),
};

#undef LOAD
#undef IF_EQUAL
#undef IF_AT_LEAST
#undef RETURN

} // namespace

bool ForbidExecAndPortRequests()
{
    const sock_fprog Filter{static_cast<unsigned short>(sizeof Program / sizeof Program[0]),
                            Program};
    // TSYNC: a thread started before this call must not be left without the filter.
    return syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &Filter) == 0;
}
