#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// Whom the program runs as. Its windows never run as root: started through sudo, doas or pkexec
// it goes back to the user who ran them; started as root otherwise it does not start.

struct TIdentityChoice {
    enum TKind {
        ikKeep,   // not started as root: nothing to switch
        ikSwitch, // started as root by a launcher: become Uid and Gid with the user's groups
        ikRefuse, // root with no user to go back to, or unusable variables: Refusal says why
    };
    TKind Kind = ikKeep;
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::string Refusal;
};

// The variables through which sudo, doas and pkexec name the user who ran them; null when unset.
struct TLauncherVariables {
    const char* SudoUid = nullptr;
    const char* SudoGid = nullptr;
    const char* DoasUser = nullptr;
    const char* PkexecUid = nullptr;
};
TLauncherVariables LauncherVariables();

// A user account's ids.
struct TAccount {
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// Looks an account up by Name, or by Uid when Name is null; nothing when there is none.
using TAccountLookup = std::optional<TAccount> (*)(const char* Name, uid_t Uid);
std::optional<TAccount> SystemAccount(const char* Name, uid_t Uid);

// A user or group id as sudo and pkexec write it: decimal digits only, no sign, space or leading
// zero, and within the id type without being its "no id" value. Anything else is no id.
std::optional<std::uint32_t> ParseId(const char* Text);

// A user name as doas writes it: 1 to 32 letters, digits, '.', '_' or '-', not starting with
// '-', and no name made of digits alone (it would read as an id).
bool IsUserName(const char* Text);

// Decides from the real user id the program started with and the launcher's variables. Only
// root takes them into account: for anyone else they prove nothing. Accounts are looked up
// through Lookup.
TIdentityChoice ChooseIdentity(uid_t RealUid, const TLauncherVariables& Launcher,
                               TAccountLookup Lookup = SystemAccount);

// Becomes the user Uid with group Gid and the supplementary groups of the user's account, and
// points HOME at that user's home folder and XDG_RUNTIME_DIR at the user's runtime folder where
// there is one. Needs root; on failure says why in Error.
bool SwitchToUser(uid_t Uid, gid_t Gid, std::string& Error);
