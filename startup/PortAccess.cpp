#include "PortAccess.h"

#include <cerrno>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// The size of the x86 I/O address space, in byte-wide ports.
constexpr unsigned long AllPorts = 0x10000;

} // namespace

bool GiveUpPortRights()
{
    PortAccessGranted = false;
    // Turning ports off needs no right; 0 to 0xFFFF is every port there is. A kernel built
    // without either call (ENOSYS) never granted a port to anyone.
    if (syscall(SYS_ioperm, 0UL, AllPorts, 0) != 0 && errno != ENOSYS)
        return false;
    // Lowering the level needs no right either; 0 lets user code reach no port by it.
    return syscall(SYS_iopl, 0) == 0 || errno == ENOSYS;
}

bool DropPortRights(bool MayHold)
{
    return GiveUpPortRights() || (errno == EPERM && !MayHold);
}

bool DropAllCapabilities()
{
    // Ambient capabilities would survive an exec; clear them first (harmless where unsupported).
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);

    // capset with all-zero sets: dropping rights is always allowed, gaining them is not.
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &Header, Data) == 0;
}

bool CapabilitySets(__user_cap_data_struct (&Data)[_LINUX_CAPABILITY_U32S_3])
{
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &Header, Data) == 0;
}

bool HoldsAnyCapability()
{
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3] = {};
    if (!CapabilitySets(Data))
        return true; // unknown: assume the worst
    for (const auto& Word : Data)
        if (Word.permitted | Word.effective | Word.inheritable)
            return true;
    return false;
}

bool EmptyBoundingSet()
{
    for (int Capability = 0; prctl(PR_CAPBSET_READ, Capability, 0, 0, 0) >= 0; ++Capability)
        if (prctl(PR_CAPBSET_DROP, Capability, 0, 0, 0) != 0)
            return false;
    return true;
}
