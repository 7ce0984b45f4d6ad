#include "SeccompFilter.h"

#include <cstddef>
#include <linux/audit.h>
#include <linux/seccomp.h>

namespace
{

// System-call numbers of ioperm, iopl and capset: 64-bit (x32 uses the same with bit 30 set)
// and i386.
constexpr unsigned IopermX86_64 = 173;
constexpr unsigned IoplX86_64 = 172;
constexpr unsigned CapsetX86_64 = 126;
constexpr unsigned X32Bit = 0x40000000;
constexpr unsigned IopermI386 = 101;
constexpr unsigned IoplI386 = 110;
constexpr unsigned CapsetI386 = 185;

constexpr unsigned Trace(unsigned Data)
{
    return SECCOMP_RET_TRACE | (Data & SECCOMP_RET_DATA);
}

#define LOAD(Field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, Field))
#define IF_EQUAL(Value, Skip) BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (Value), (Skip), 0)
#define RETURN(Value) BPF_STMT(BPF_RET | BPF_K, (Value))

// Jump offsets count instructions after the jump; each block below is laid out by hand.
sock_filter Program[] = {
    LOAD(arch),
    IF_EQUAL(AUDIT_ARCH_I386, 11),
    IF_EQUAL(AUDIT_ARCH_X86_64, 1),
    RETURN(SECCOMP_RET_ALLOW),
    // 64-bit and x32 entries.
    LOAD(nr),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, ~X32Bit),
    IF_EQUAL(IopermX86_64, 3),
    IF_EQUAL(IoplX86_64, 3),
    IF_EQUAL(CapsetX86_64, 3),
    RETURN(SECCOMP_RET_ALLOW),
    RETURN(Trace(prIoperm64)),
    RETURN(Trace(prIopl64)),
    RETURN(Trace(prCapset64)),
    // 32-bit entry.
    LOAD(nr),
    IF_EQUAL(IopermI386, 3),
    IF_EQUAL(IoplI386, 3),
    IF_EQUAL(CapsetI386, 3),
    RETURN(SECCOMP_RET_ALLOW),
    RETURN(Trace(prIoperm32)),
    RETURN(Trace(prIopl32)),
    RETURN(Trace(prCapset32)),
};

#undef LOAD
#undef IF_EQUAL
#undef RETURN

const sock_fprog Filter{static_cast<unsigned short>(sizeof Program / sizeof Program[0]), Program};

} // namespace

const sock_fprog& PortRequestFilter()
{
    return Filter;
}
