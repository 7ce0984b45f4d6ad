#include "SecureStartup.h"

#include "Identity.h"
#include "LoaderEnvironment.h"
#include "PortAccess.h"
#include "PortAccessState.h"
#include "SyscallFilter.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <linux/capability.h>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

// The "Name:\tvalue" lines of /proc/self/status, as the kernel reports this thread.
std::map<std::string, std::string> KernelStatus()
{
    std::map<std::string, std::string> Fields;
    std::ifstream File("/proc/self/status");
    for (std::string Line; std::getline(File, Line);) {
        const auto Colon = Line.find(':');
        if (Colon == std::string::npos)
            continue;
        const auto Value = Line.find_first_not_of(" \t", Colon + 1);
        Fields[Line.substr(0, Colon)] = Value == std::string::npos ? "" : Line.substr(Value);
    }
    return Fields;
}

// "a\tb\tc\td" holds four times the same id, and it is Id when Id is given.
bool SameIdEverywhere(const std::string& Ids, const std::string& Id)
{
    std::istringstream Stream(Ids);
    std::string Each;
    int Count = 0;
    while (Stream >> Each) {
        if (Each != Id)
            return false;
        ++Count;
    }
    return Count == 4;
}

// What the kernel says is left after the drop; empty when nothing is.
std::string WhatIsLeft(const TIdentityChoice& Choice, bool Raised)
{
    auto Status = KernelStatus();
    if (Status.empty())
        return "cannot read /proc/self/status";
    for (const char* Set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        if (Status[Set] != "0000000000000000")
            return std::string(Set) + " is " + Status[Set];
    __user_cap_data_struct Data[_LINUX_CAPABILITY_U32S_3] = {};
    if (!CapabilitySets(Data))
        return "the kernel does not report the capabilities";
    for (const auto& Word : Data)
        if (Word.permitted | Word.effective | Word.inheritable)
            return "capabilities are still held";
    if (Status["Threads"] != "1")
        return "other threads were running";
    const std::string Uid = Choice.Kind == TIdentityChoice::ikSwitch ? std::to_string(Choice.Uid)
                                                                     : std::to_string(getuid());
    const std::string Gid = Choice.Kind == TIdentityChoice::ikSwitch ? std::to_string(Choice.Gid)
                                                                     : std::to_string(getgid());
    if (!SameIdEverywhere(Status["Uid"], Uid) || !SameIdEverywhere(Status["Gid"], Gid))
        return "user or group ids differ (Uid " + Status["Uid"] + ", Gid " + Status["Gid"] + ")";
    if (Status["NoNewPrivs"] != "1")
        return "no_new_privs is not set";
    if (Status["Seccomp"] != "2")
        return "the system-call filter is not in place";
    if (Raised && prctl(PR_GET_DUMPABLE) != 0)
        return "the process can still be traced";
    return {};
}

} // namespace

bool StartedWithRights()
{
    return SecureExecution() || HoldsAnyCapability();
}

bool SecureStartup(const TIdentityChoice& Choice, bool Raised, std::string& Refusal)
{
    // First, before any code of the window system could run: the port is the reader's alone.
    // A filter (a container's, systemd's) may refuse even the drop with EPERM. That leaves
    // nothing held only where nothing was granted and nobody could have granted it: no grant of
    // ours, no raised right. Anywhere else a refused drop fails closed.
    const bool MayHold = Raised || PortAccessGranted || Choice.Kind == TIdentityChoice::ikSwitch;
    if (!GiveUpPortRights() && (errno != EPERM || MayHold)) {
        Refusal = "cannot give up the port rights";
        return false;
    }
    if (SecureExecution())
        ForgetCodeLoadingVariables();
    if (Choice.Kind == TIdentityChoice::ikRefuse) {
        Refusal = Choice.Refusal;
        return false;
    }
    // Root may still change the bounding set; that needs CAP_SETPCAP.
    if (Choice.Kind == TIdentityChoice::ikSwitch && !EmptyBoundingSet()) {
        Refusal = "cannot empty the capability bounding set";
        return false;
    }
    if (Choice.Kind == TIdentityChoice::ikSwitch && !SwitchToUser(Choice.Uid, Choice.Gid, Refusal))
        return false;
    if (!DropAllCapabilities()) {
        Refusal = "cannot give up raised rights";
        return false;
    }
    // No exec may ever raise rights again; the system-call filter needs this set, too.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        Refusal = "cannot set no_new_privs";
        return false;
    }
    // Nobody may take over a process that started with rights through ptrace.
    if (Raised && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        Refusal = "cannot make the process undumpable";
        return false;
    }
    if (!ForbidExecAndPortRequests()) {
        Refusal = "cannot install the system-call filter";
        return false;
    }
    Refusal = WhatIsLeft(Choice, Raised);
    return Refusal.empty();
}
