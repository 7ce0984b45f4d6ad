#pragma once

#include "Identity.h"

#include <linux/filter.h>
#include <sys/types.h>

// What the port reader gives up once it runs, in this order, keeping only its port right.

// The filter that allows what the kernel's strict mode allows, for where strict mode cannot be
// entered because a filter is already in place (as under a tracer). Built before the split,
// since the reader must not allocate.
const sock_fprog& StrictModeFilter();

// Whether the reader starts with rights its user lacks: a capability, secure execution, or root
// through a launcher (Choice switches). Only such a reader can hold a port right of the
// kernel's, which needs CAP_SYS_RAWIO in the first user namespace. One started without them
// holds nothing its user's own processes lack (any grant it sees is a tracer's emulation), so
// it stays traceable by them, as the virtual pad must trace it.
bool ReaderStartsRaised(const TIdentityChoice& Choice);

// Everything but the filter: the ids of Choice, no capability, no_new_privs, undumpable when
// Raised, killed when Window ends. False if anything of it did not hold.
bool LockDownReader(const TIdentityChoice& Choice, pid_t Window, bool Raised);

// The kernel's strict seccomp mode, or StrictModeFilter where a filter is in place already.
bool EnterStrictMode();

// Ends the reader with Status by the one exit call strict mode allows.
[[noreturn]] void ExitReader(int Status);
