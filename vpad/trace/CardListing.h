#pragma once

#include <cstdint>
#include <string>

// What the program sees of the kernel's parallel ports while the virtual pad plays a card: the
// kernel's list (/proc/sys/dev/parport) with one port in it, the card's, as parport_pc lists a
// port it has registered. The program then finds the card where it would on a PC with one.
struct TCardListing {
    std::string BaseAddr; // the port's base-addr text: data and ECP register bases, in decimal
    std::string UidMap, GidMap; // the user's own ids, for a user namespace of the program's
    bool OwnUsers = false;      // not root: the mounts need a user namespace of their own
};

// Built before the program's process is made, which must not allocate.
TCardListing CardListing(std::uint16_t Base);

// In the program's process, before its exec: mounts of its own (in a user namespace of its own
// where it is not root's), the kernel's list replaced by Listing's, read-only. Only
// async-signal-safe calls. False, errno set, when the system did not allow it.
bool ShowCardListed(const TCardListing& Listing);
