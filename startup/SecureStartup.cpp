#include "SecureStartup.h"

#include "Identity.h"
#include "LoaderEnvironment.h"
#include "PortAccess.h"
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

// What the kernel says is left after a drop to Uid and Gid; empty when nothing is. Filtered
// tells whether the system-call filter must be in place.
std::string WhatIsLeft(uid_t Uid, gid_t Gid, bool Filtered)
{
    auto Status = KernelStatus();
    if (Status.empty())
        return "cannot read /proc/self/status";
    for (const char* Set : {"CapInh", "CapPrm", "CapEff", "CapAmb"})
        if (Status[Set] != "0000000000000000")
            return std::string(Set) + " is " + Status[Set];
    if (HoldsAnyCapability())
        return "capabilities are still held";
    if (Status["Threads"] != "1")
        return "other threads were running";
    if (!SameIdEverywhere(Status["Uid"], std::to_string(Uid)) ||
        !SameIdEverywhere(Status["Gid"], std::to_string(Gid)))
        return "user or group ids differ (Uid " + Status["Uid"] + ", Gid " + Status["Gid"] + ")";
    if (Status["NoNewPrivs"] != "1")
        return "no_new_privs is not set";
    if (Filtered && Status["Seccomp"] != "2")
        return "the system-call filter is not in place";
    return {};
}

// Whether any of the real, effective and saved user ids is root's.
bool AnyRootId()
{
    uid_t Real, Effective, Saved;
    return getresuid(&Real, &Effective, &Saved) != 0 || Real == 0 || Effective == 0 || Saved == 0;
}

} // namespace

bool StartedWithRights()
{
    return SecureExecution() || HoldsAnyCapability();
}

bool HoldsRaisedRights()
{
    uid_t RealUid, EffectiveUid, SavedUid;
    gid_t RealGid, EffectiveGid, SavedGid;
    if (getresuid(&RealUid, &EffectiveUid, &SavedUid) != 0 ||
        getresgid(&RealGid, &EffectiveGid, &SavedGid) != 0)
        return true;
    return HoldsAnyCapability() || AnyRootId() || EffectiveUid != RealUid ||
           SavedUid != RealUid || EffectiveGid != RealGid || SavedGid != RealGid;
}

bool GiveUpRaisedRights(const TIdentityChoice& Choice, bool Raised, std::string& Refusal)
{
    // First: the port is the reader's alone. Only a raised start, a grant of ours or a launcher's
    // root can hold one that a filter's refusal would leave in place.
    const bool MayHold = Raised || PortAccessGranted || Choice.Kind == TIdentityChoice::ikSwitch;
    if (!DropPortRights(MayHold)) {
        Refusal = "cannot give up the port rights";
        return false;
    }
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
    // No exec may ever raise rights again; the window's system-call filter needs this set, too.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        Refusal = "cannot set no_new_privs";
        return false;
    }
    const bool Switch = Choice.Kind == TIdentityChoice::ikSwitch;
    Refusal = WhatIsLeft(Switch ? Choice.Uid : getuid(), Switch ? Choice.Gid : getgid(), false);
    return Refusal.empty();
}

bool SecureStartup(std::string& Refusal)
{
    // Whatever maps this program has run already: had it any right, that code would have had it.
    if (StartedWithRights() || AnyRootId()) {
        Refusal = "it was started with rights of root's; start padloom, which gives them up first";
        return false;
    }
    // Without a raised right it holds no port a filter's refusal of the drop could leave.
    if (!DropPortRights(false)) {
        Refusal = "cannot give up the port rights";
        return false;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        Refusal = "cannot set no_new_privs";
        return false;
    }
    if (!ForbidExecAndPortRequests()) {
        Refusal = "cannot install the system-call filter";
        return false;
    }
    Refusal = WhatIsLeft(getuid(), getgid(), true);
    return Refusal.empty();
}
