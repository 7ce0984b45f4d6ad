#include "DirectAccess.h"

#include <cerrno>
#include <fstream>
#include <linux/capability.h>
#include <sys/io.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

// A port of the first standard parallel port; turning it off needs no right and changes nothing.
constexpr unsigned long ProbePort = 0x378;

bool KernelHasIoperm()
{
    return ioperm(ProbePort, 1, 0) == 0 || errno != ENOSYS;
}

bool KernelLockedDown()
{
    std::ifstream File("/sys/kernel/security/lockdown");
    std::string Modes;
    std::getline(File, Modes);
    return !Modes.empty() && Modes.find("[none]") == std::string::npos;
}

bool SelfHasRawio()
{
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &Header, Data) != 0)
        return false;
    return (Data[CAP_TO_INDEX(CAP_SYS_RAWIO)].effective & CAP_TO_MASK(CAP_SYS_RAWIO)) != 0;
}

// The file's capability set, as setcap writes it: CAP_SYS_RAWIO permitted and raised at exec.
bool FileHasRawio(const std::string& Program)
{
    vfs_ns_cap_data Caps{};
    const ssize_t Size = getxattr(Program.c_str(), "security.capability", &Caps, sizeof Caps);
    if (Size < static_cast<ssize_t>(XATTR_CAPS_SZ_2))
        return false;
    const bool Effective = (Caps.magic_etc & VFS_CAP_FLAGS_EFFECTIVE) != 0;
    const bool Permitted =
        (Caps.data[CAP_TO_INDEX(CAP_SYS_RAWIO)].permitted & CAP_TO_MASK(CAP_SYS_RAWIO)) != 0;
    return Effective && Permitted;
}

} // namespace

bool DirectPortAccess(const std::string& Program, std::string& Why)
{
    if (!KernelHasIoperm()) {
        Why = "this kernel has no port access (ioperm)";
        return false;
    }
    if (KernelLockedDown()) {
        Why = "this kernel is locked down against port access";
        return false;
    }
    if (!SelfHasRawio() && !FileHasRawio(Program)) {
        Why = "neither root nor cap_sys_rawio on " + Program;
        return false;
    }
    return true;
}
