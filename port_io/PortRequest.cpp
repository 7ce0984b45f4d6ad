#include "PortRequest.h"

#include <sys/io.h>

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
