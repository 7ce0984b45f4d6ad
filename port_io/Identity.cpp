#include "Identity.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace
{

// The value the id calls take as "leave this id as it is"; never a real id.
constexpr std::uint32_t NoId = std::numeric_limits<std::uint32_t>::max();

TIdentityChoice Refuse(std::string Why)
{
    TIdentityChoice Choice;
    Choice.Kind = TIdentityChoice::ikRefuse;
    Choice.Refusal = std::move(Why);
    return Choice;
}

} // namespace

std::optional<std::uint32_t> ParseId(const char* Text)
{
    static_assert(sizeof(uid_t) == sizeof(std::uint32_t) && sizeof(gid_t) == sizeof(uid_t));
    if (!Text || !*Text || (Text[0] == '0' && Text[1] != '\0'))
        return std::nullopt;
    std::uint64_t Value = 0;
    for (const char* Digit = Text; *Digit; ++Digit) {
        if (*Digit < '0' || *Digit > '9')
            return std::nullopt;
        Value = Value * 10 + static_cast<unsigned>(*Digit - '0');
        if (Value >= NoId)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(Value);
}

TIdentityChoice ChooseIdentity(uid_t RealUid, const char* SudoUid, const char* SudoGid)
{
    TIdentityChoice Choice;
    if (RealUid != 0)
        return Choice;
    if (!SudoUid && !SudoGid) {
        Choice.Kind = TIdentityChoice::ikLockRoot;
        return Choice;
    }
    // The values are not shown: they may hold anything, terminal controls included.
    if (!SudoUid || !SudoGid)
        return Refuse("SUDO_UID and SUDO_GID must be set together");
    const auto Uid = ParseId(SudoUid);
    if (!Uid)
        return Refuse("SUDO_UID is not a user id");
    const auto Gid = ParseId(SudoGid);
    if (!Gid)
        return Refuse("SUDO_GID is not a group id");
    // Root ran sudo: there is no other user to go back to.
    if (*Uid == 0) {
        Choice.Kind = TIdentityChoice::ikLockRoot;
        return Choice;
    }
    Choice.Kind = TIdentityChoice::ikSwitch;
    Choice.Uid = *Uid;
    Choice.Gid = *Gid;
    return Choice;
}

bool SwitchToUser(uid_t Uid, gid_t Gid, std::string& Error)
{
    passwd Entry{};
    passwd* Found = nullptr;
    std::vector<char> Strings(16384);
    if (getpwuid_r(Uid, &Entry, Strings.data(), Strings.size(), &Found) != 0 || !Found) {
        Error = "no user account has id " + std::to_string(Uid);
        return false;
    }
    // The groups the user's own login would have, with Gid among them.
    int Count = 64;
    std::vector<gid_t> Groups(Count);
    while (getgrouplist(Entry.pw_name, Gid, Groups.data(), &Count) < 0) {
        Count = std::max<int>(Count, Groups.size() * 2);
        Groups.resize(Count);
    }
    Groups.resize(Count);
    // Groups first, then the group, then the user: each step needs the rights the next removes.
    if (setgroups(Groups.size(), Groups.data()) != 0 || setresgid(Gid, Gid, Gid) != 0 ||
        setresuid(Uid, Uid, Uid) != 0) {
        Error =
            std::string("cannot become user ") + std::to_string(Uid) + ": " + std::strerror(errno);
        return false;
    }
    setenv("HOME", Entry.pw_dir, 1);
    return true;
}
