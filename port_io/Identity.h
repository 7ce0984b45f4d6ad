#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// Whom the program runs as once its port rights are held. Started through sudo it goes back to
// the user who ran sudo; started as root otherwise it stays root, locked out of root's rights.

struct TIdentityChoice {
    enum TKind {
        ikKeep,     // not started as root: nothing to switch
        ikSwitch,   // started through sudo: become Uid and Gid with the user's groups
        ikLockRoot, // plain root: stay uid 0, with root's capability rules switched off for good
        ikRefuse,   // the sudo variables are unusable: Refusal says why
    };
    TKind Kind = ikKeep;
    uid_t Uid = 0;
    gid_t Gid = 0;
    std::string Refusal;
};

// A user or group id as sudo writes it: decimal digits only, no sign, space or leading zero, and
// within the id type without being its "no id" value. Anything else is no id.
std::optional<std::uint32_t> ParseId(const char* Text);

// Decides from the real user id the program started with and the values of SUDO_UID and SUDO_GID
// (null when unset). Only root takes them into account: for anyone else they prove nothing.
TIdentityChoice ChooseIdentity(uid_t RealUid, const char* SudoUid, const char* SudoGid);

// Becomes the user Uid with group Gid and the supplementary groups of the user's account, and
// points HOME at that user's home folder. Needs root; on failure says why in Error.
bool SwitchToUser(uid_t Uid, gid_t Gid, std::string& Error);
