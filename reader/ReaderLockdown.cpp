#include "ReaderLockdown.h"

#include "PortAccess.h"
#include "SeccompProgram.h"
#include "SecureStartup.h"

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <linux/audit.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

TSeccompProgram StrictModeProgram()
{
    TSeccompProgram Program;
    Program.LoadArchitecture()
        .JumpIfEqual(AUDIT_ARCH_X86_64, "64-bit")
        .Return(SECCOMP_RET_KILL_PROCESS)
        .Label("64-bit")
        .LoadCallNumber()
        .JumpIfAtLeast(X32CallBit, "kill")
        .JumpIfEqual(SYS_read, "allow")
        .JumpIfEqual(SYS_write, "allow")
        .JumpIfEqual(SYS_exit, "allow")
        .JumpIfEqual(SYS_rt_sigreturn, "allow")
        .Label("kill")
        .Return(SECCOMP_RET_KILL_PROCESS)
        .Label("allow")
        .Return(SECCOMP_RET_ALLOW);
    Program.Finish();
    return Program;
}

const TSeccompProgram Program = StrictModeProgram();
const sock_fprog Filter = Program.Filter();

bool SameIds(uid_t Real, uid_t Effective, uid_t Saved, uid_t Wanted)
{
    return Real == Wanted && Effective == Wanted && Saved == Wanted;
}

// What the kernel says of the reader's ids and capabilities, after the drop.
bool NothingLeft(const TIdentityChoice& Choice, uid_t Uid, gid_t Gid, bool Raised)
{
    uid_t RealUid, EffectiveUid, SavedUid;
    gid_t RealGid, EffectiveGid, SavedGid;
    if (getresuid(&RealUid, &EffectiveUid, &SavedUid) != 0 ||
        getresgid(&RealGid, &EffectiveGid, &SavedGid) != 0)
        return false;
    const uid_t WantedUid = Choice.Kind == TIdentityChoice::ikSwitch ? Choice.Uid : Uid;
    const gid_t WantedGid = Choice.Kind == TIdentityChoice::ikSwitch ? Choice.Gid : Gid;
    return SameIds(RealUid, EffectiveUid, SavedUid, WantedUid) &&
           SameIds(RealGid, EffectiveGid, SavedGid, WantedGid) && !HoldsAnyCapability() &&
           prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1 && prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0) == 0 &&
           (!Raised || prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0);
}

// Becomes Choice's user with no group of anyone's: the reader opens nothing, so it needs none.
// The change of ids resets the dumpable flag from fs.suid_dumpable; the permitted set, kept
// through it, still stops any process of the user's from attaching until the flag is cleared
// again. Only then do the capabilities go, which, a shrinking set, leaves the flag as it is.
bool BecomeUser(const TIdentityChoice& Choice)
{
    // Groups, then the group, then the user: each step needs the rights the next removes.
    return EmptyBoundingSet() && setgroups(0, nullptr) == 0 &&
           prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) == 0 &&
           setresgid(Choice.Gid, Choice.Gid, Choice.Gid) == 0 &&
           setresuid(Choice.Uid, Choice.Uid, Choice.Uid) == 0 &&
           prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) == 0;
}

} // namespace

const sock_fprog& StrictModeFilter()
{
    return Filter;
}

bool LockDownReader(const TIdentityChoice& Choice, pid_t Window, bool Raised)
{
    // The ids the process started with, before any switch.
    const uid_t Uid = getuid();
    const gid_t Gid = getgid();
    if (Choice.Kind == TIdentityChoice::ikRefuse)
        return false;
    if (Choice.Kind == TIdentityChoice::ikSwitch && !BecomeUser(Choice))
        return false;
    if (!DropAllCapabilities() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return false;
    // Set after the change of ids, which clears it. If the window ended before, it is too late
    // for the signal: the parent is someone else by now.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != Window)
        return false;
    return NothingLeft(Choice, Uid, Gid, Raised);
}

bool EnterStrictMode()
{
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_STRICT, 0, 0, 0) == 0)
        return true;
    // The kernel refuses strict mode to a process already under a filter; the same calls then.
    return errno == EINVAL && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &StrictModeFilter()) == 0;
}

void ExitReader(int Status)
{
    // exit, not exit_group: strict mode allows only the former, and the reader has one thread.
    for (;;)
        syscall(SYS_exit, Status);
}
