/*
 * Decides whom the program runs as and switches the process to that user. ChooseIdentity looks
 * only at root's start: it checks the variables that LauncherVariables reads, using ParseId or
 * IsUserName. It resolves accounts through the lookup it is given (SystemAccount unless a test
 * passes another) and answers keep, switch or refuse. SwitchToUser then carries out a switch: it
 * sets the account's supplementary groups, then the group, then the user, and points HOME and
 * XDG_RUNTIME_DIR at the user's own.
 */
#include "Identity.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The value the id calls take as "leave this id as it is"; never a real id.
constexpr std::uint32_t NoId = std::numeric_limits<std::uint32_t>::max();

// The longest user name Debian's tools create, in bytes.
constexpr std::size_t MaxUserName = 32;

// Used both when root started the program with no launcher variable and when the launcher's user
// turns out to be uid 0.
const char* const RootRefusal = "its windows never run as root: start it as your own user, or "
                                "through sudo, doas or pkexec";

// Uid and Gid keep their default of 0 in a refusal, so a caller must look at Kind before using
// them.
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
    // A lone "0" passes, because its second byte is the terminator; root's id then reaches
    // ChooseIdentity, which refuses it.
    if (!Text || !*Text || (Text[0] == '0' && Text[1] != '\0'))
        return std::nullopt;
    std::uint64_t Value = 0;
    for (const char* Digit = Text; *Digit; ++Digit) {
        if (*Digit < '0' || *Digit > '9')
            return std::nullopt;
        Value = Value * 10 + static_cast<unsigned>(*Digit - '0');
        // Checked after every digit, so the 64-bit sum stays below 2^32 before each multiplication
        // and never overflows. For example, "4294967294" parses, while "4294967295" reaches NoId
        // at its last digit and is rejected.
        if (Value >= NoId)
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(Value);
}

TLauncherVariables LauncherVariables()
{
    return {std::getenv("SUDO_UID"), std::getenv("SUDO_GID"), std::getenv("DOAS_USER"),
            std::getenv("PKEXEC_UID")};
}

std::optional<TAccount> SystemAccount(const char* Name, uid_t Uid)
{
    passwd Entry{};
    passwd* Found = nullptr;
    // If the entry's strings do not fit in these bytes, the call reports an error and no account
    // is returned, the same as for a missing one.
    std::vector<char> Strings(16384);
    // When Name is given, Uid is not used.
    const int Error = Name ? getpwnam_r(Name, &Entry, Strings.data(), Strings.size(), &Found)
                           : getpwuid_r(Uid, &Entry, Strings.data(), Strings.size(), &Found);
    if (Error != 0 || !Found)
        return std::nullopt;
    return TAccount{Entry.pw_uid, Entry.pw_gid};
}

bool IsUserName(const char* Text)
{
    if (!Text || !*Text || *Text == '-')
        return false;
    std::size_t Length = 0;
    bool DigitsOnly = true;
    for (const char* Each = Text; *Each; ++Each, ++Length) {
        const char C = *Each;
        const bool Digit = C >= '0' && C <= '9';
        if (!Digit && !(C >= 'a' && C <= 'z') && !(C >= 'A' && C <= 'Z') && C != '.' && C != '_' &&
            C != '-')
            return false;
        DigitsOnly = DigitsOnly && Digit;
    }
    // For example, "1000" is rejected as digits only, "u1000" is accepted, and a name of 33
    // characters is rejected.
    return Length <= MaxUserName && !DigitsOnly;
}

TIdentityChoice ChooseIdentity(uid_t RealUid, const TLauncherVariables& Launcher,
                               TAccountLookup Lookup)
{
    TIdentityChoice Choice;
    if (RealUid != 0)
        return Choice;
    // Either sudo variable alone counts as the sudo launcher, so a lone SUDO_GID takes the sudo
    // branch and is refused there.
    const bool Sudo = Launcher.SudoUid || Launcher.SudoGid;
    const int Launchers =
        int{Sudo} + int{Launcher.DoasUser != nullptr} + int{Launcher.PkexecUid != nullptr};
    if (Launchers == 0)
        return Refuse(RootRefusal);
    if (Launchers > 1)
        return Refuse("more than one of SUDO_UID, DOAS_USER and PKEXEC_UID is set");
    // The values are not shown: they may hold anything, terminal controls included.
    std::optional<TAccount> Account;
    if (Sudo) {
        if (!Launcher.SudoUid || !Launcher.SudoGid)
            return Refuse("SUDO_UID and SUDO_GID must be set together");
        const auto Uid = ParseId(Launcher.SudoUid);
        if (!Uid)
            return Refuse("SUDO_UID is not a user id");
        const auto Gid = ParseId(Launcher.SudoGid);
        if (!Gid)
            return Refuse("SUDO_GID is not a group id");
        // sudo's ids are taken as written and not looked up; SwitchToUser's own lookup later fails
        // for a uid that has no account.
        Account = TAccount{*Uid, *Gid};
    } else if (Launcher.DoasUser) {
        if (!IsUserName(Launcher.DoasUser))
            return Refuse("DOAS_USER is not a user name");
        // The 0 is ignored because a name is given; the account's own uid and gid replace whatever
        // the variable implied.
        Account = Lookup(Launcher.DoasUser, 0);
        if (!Account)
            return Refuse("DOAS_USER names no user account");
    } else {
        const auto Uid = ParseId(Launcher.PkexecUid);
        if (!Uid)
            return Refuse("PKEXEC_UID is not a user id");
        // pkexec gives only a uid, so the gid comes from the account's entry.
        Account = Lookup(nullptr, *Uid);
        if (!Account)
            return Refuse("PKEXEC_UID names no user account");
    }
    // Root ran the launcher: there is no other user to go back to.
    if (Account->Uid == 0)
        return Refuse(RootRefusal);
    Choice.Kind = TIdentityChoice::ikSwitch;
    Choice.Uid = Account->Uid;
    Choice.Gid = Account->Gid;
    return Choice;
}

bool SwitchToUser(uid_t Uid, gid_t Gid, std::string& Error)
{
    passwd Entry{};
    passwd* Found = nullptr;
    std::vector<char> Strings(16384);
    // The entry supplies the name that getgrouplist needs and the home folder for HOME.
    if (getpwuid_r(Uid, &Entry, Strings.data(), Strings.size(), &Found) != 0 || !Found) {
        Error = "no user account has id " + std::to_string(Uid);
        return false;
    }
    // The groups the user's own login would have, with Gid among them.
    int Count = 64;
    std::vector<gid_t> Groups(Count);
    // When the array is too small, getgrouplist returns -1 and sets Count to the number it needs.
    // For example, with 64 slots and 70 groups, Count becomes max(70, 128) = 128 and the next call
    // succeeds with Count set to 70.
    while (getgrouplist(Entry.pw_name, Gid, Groups.data(), &Count) < 0) {
        Count = std::max<int>(Count, Groups.size() * 2);
        Groups.resize(Count);
    }
    // Trims the array to the groups actually found, so setgroups gets no unused slots.
    Groups.resize(Count);
    // Groups first, then the group, then the user: each step needs the rights the next removes.
    if (setgroups(Groups.size(), Groups.data()) != 0 || setresgid(Gid, Gid, Gid) != 0 ||
        setresuid(Uid, Uid, Uid) != 0) {
        Error =
            std::string("cannot become user ") + std::to_string(Uid) + ": " + std::strerror(errno);
        return false;
    }
    setenv("HOME", Entry.pw_dir, 1);
    // sudo drops the runtime folder of the user's session; where the user has one, it is theirs.
    const std::string Runtime = "/run/user/" + std::to_string(Uid);
    struct stat Folder = {};
    // The folder is used only if it exists, is a directory and belongs to Uid; otherwise
    // XDG_RUNTIME_DIR keeps whatever value was inherited.
    if (stat(Runtime.c_str(), &Folder) == 0 && S_ISDIR(Folder.st_mode) && Folder.st_uid == Uid)
        setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
    return true;
}
