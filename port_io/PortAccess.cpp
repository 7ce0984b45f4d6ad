#include "PortAccess.h"

#include "PortAccessState.h"

#include <linux/capability.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

bool PortAccessGranted = false;

bool AcquirePortAccess(std::span<const TPortRange> Ranges)
{
    for (const TPortRange& Range : Ranges) {
        // ioperm opens just these ports in the thread's I/O permission bitmap; it needs
        // CAP_SYS_RAWIO and fails outright on kernels built without it.
        if (ioperm(Range.First, Range.Count, 1) != 0) {
            for (const TPortRange& Open : Ranges)
                ioperm(Open.First, Open.Count, 0);
            PortAccessGranted = false;
            return false;
        }
    }
    PortAccessGranted = true;
    return true;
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
