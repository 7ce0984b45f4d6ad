/*
 * Gathers, for one program, the facts that decide whether it could use ports directly, then judges
 * them in a fixed order. DirectFactsOf probes the kernel (ioperm, lockdown), the caller's
 * capability and securebits state through prctl, and the file itself (mode, security.capability
 * attribute, mount flags). JudgeDirectAccess reads only those facts, so it can be run on made-up
 * ones. DirectPortAccess chains the two.
 */
#include "DirectAccess.h"

#include <cerrno>
#include <fstream>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{

// A port of the first standard parallel port; turning it off needs no right and changes nothing.
constexpr unsigned long ProbePort = 0x378;

bool KernelHasIoperm()
{
    // Turning one port off needs no capability, so any error but ENOSYS, EPERM included, still
    // shows that the system call exists.
    return ioperm(ProbePort, 1, 0) == 0 || errno != ENOSYS;
}

bool KernelLockedDown()
{
    std::ifstream File("/sys/kernel/security/lockdown");
    std::string Modes;
    std::getline(File, Modes);
    // The file lists the modes with the active one bracketed, e.g. "[none] integrity
    // confidentiality"; an unreadable or empty file counts as not locked down.
    return !Modes.empty() && Modes.find("[none]") == std::string::npos;
}

bool Executable(const std::string& Program)
{
    struct stat File = {};
    return stat(Program.c_str(), &File) == 0 && S_ISREG(File.st_mode) &&
           access(Program.c_str(), X_OK) == 0;
}

// The file's capability set, as setcap writes it: CAP_SYS_RAWIO permitted and raised at exec.
bool FileHasRawio(const std::string& Program)
{
    vfs_ns_cap_data Caps{};
    const ssize_t Size = getxattr(Program.c_str(), "security.capability", &Caps, sizeof Caps);
    // A missing attribute (getxattr gives -1) or a version-1 one, shorter than the version-2 size,
    // gives false.
    if (Size < static_cast<ssize_t>(XATTR_CAPS_SZ_2))
        return false;
    const bool Effective = (Caps.magic_etc & VFS_CAP_FLAGS_EFFECTIVE) != 0;
    const bool Permitted =
        (Caps.data[CAP_TO_INDEX(CAP_SYS_RAWIO)].permitted & CAP_TO_MASK(CAP_SYS_RAWIO)) != 0;
    return Effective && Permitted;
}

bool OnNosuidMount(const std::string& Program)
{
    struct statvfs FileSystem = {};
    return statvfs(Program.c_str(), &FileSystem) == 0 && (FileSystem.f_flag & ST_NOSUID) != 0;
}

} // namespace

TDirectFacts DirectFactsOf(const std::string& Program)
{
    TDirectFacts Facts;
    Facts.Executable = Executable(Program);
    Facts.KernelHasIoperm = KernelHasIoperm();
    Facts.LockedDown = KernelLockedDown();
    // A failed PR_GET_SECUREBITS gives -1, which counts as no root exec.
    const int Securebits = prctl(PR_GET_SECUREBITS, 0, 0, 0, 0);
    Facts.RootExec = geteuid() == 0 && Securebits >= 0 && !(Securebits & SECBIT_NOROOT);
    Facts.AmbientRawio = prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_SYS_RAWIO, 0, 0) == 1;
    Facts.BoundingRawio = prctl(PR_CAPBSET_READ, CAP_SYS_RAWIO, 0, 0, 0) == 1;
    Facts.NoNewPrivs = prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
    // Both file probes run only for an executable regular file, so a missing program leaves them
    // false.
    Facts.FileRawio = Facts.Executable && FileHasRawio(Program);
    Facts.NosuidMount = Facts.Executable && OnNosuidMount(Program);
    return Facts;
}

bool JudgeDirectAccess(const TDirectFacts& Facts, const std::string& Program, std::string& Why)
{
    if (!Facts.Executable) {
        Why = "no program to execute at " + Program;
        return false;
    }
    if (!Facts.KernelHasIoperm) {
        Why = "this kernel has no port access (ioperm)";
        return false;
    }
    if (Facts.LockedDown) {
        Why = "this kernel is locked down against port access";
        return false;
    }
    // Root's exec and the ambient set pass on what the caller holds; an exec obeys the
    // bounding set whatever the route.
    if ((Facts.RootExec || Facts.AmbientRawio || Facts.FileRawio) && !Facts.BoundingRawio) {
        Why =
            "cap_sys_rawio is not in this process's bounding set, so no program it starts gets it";
        return false;
    }
    // Root and ambient routes return here, ahead of the nosuid and no_new_privs checks, which void
    // only file capabilities.
    if (Facts.RootExec || Facts.AmbientRawio)
        return true;
    if (!Facts.FileRawio) {
        Why = "neither root nor cap_sys_rawio on " + Program;
        return false;
    }
    if (Facts.NosuidMount) {
        Why =
            "the file system of " + Program + " is mounted nosuid, so its cap_sys_rawio is ignored";
        return false;
    }
    if (Facts.NoNewPrivs) {
        Why = "no_new_privs is set here, so the cap_sys_rawio of " + Program + " is ignored";
        return false;
    }
    return true;
}

bool DirectPortAccess(const std::string& Program, std::string& Why)
{
    return JudgeDirectAccess(DirectFactsOf(Program), Program, Why);
}
