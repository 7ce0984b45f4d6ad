#pragma once

#include "PortRequest.h"

#include <linux/capability.h>
#include <span>

// Giving up the right to execute port instructions from user code, however it was obtained
// (see PortRequest.h for the request), and giving up every other raised right. Called once at
// start-up, before the window system starts.

// Gives up every port right the process may hold, whoever granted it: the kernel's permission
// for every port and any I/O privilege level inherited from the process that started this one
// (both survive fork and exec). Later accesses raise EPrivilegedInstruction. False, with errno
// set, if the kernel refused.
bool GiveUpPortRights();

// GiveUpPortRights, where a refusal with EPERM counts as done unless MayHold: a filter (a
// container's, systemd's) may refuse even the drop, and that leaves nothing held where nothing
// was granted and nobody could have granted it. Anywhere else a refused drop fails closed.
bool DropPortRights(bool MayHold);

// Empties the process's effective, permitted, inheritable and ambient capability sets, so that
// nothing after start-up runs with raised rights. The port rights already granted stay.
// Returns false if the kernel refused, in which case the caller must not go on.
bool DropAllCapabilities();

// The process's capability sets as the kernel holds them; false if it does not say.
bool CapabilitySets(__user_cap_data_struct (&Data)[_LINUX_CAPABILITY_U32S_3]);

// Whether any capability is held; true when the kernel does not say.
bool HoldsAnyCapability();

// Empties the bounding set, which limits what any exec could ever grant; needs CAP_SETPCAP.
bool EmptyBoundingSet();
