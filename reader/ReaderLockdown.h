#pragma once

#include "Identity.h"

#include <linux/filter.h>
#include <sys/types.h>

// What the port reader gives up once it runs, in this order, keeping only its port right.

// The filter that allows what the kernel's strict mode allows, for where strict mode cannot be
// entered because a filter is already in place (as under a tracer). Built before the split,
// since the reader must not allocate.
const sock_fprog& StrictModeFilter();

// Everything but the filter: the ids of Choice, no capability, no_new_privs, undumpable when Raised
// (the process started with rights its user lacks), killed when Window ends. No process of the
// user's can attach at any step of it. False if anything of it did not hold.
bool LockDownReader(const TIdentityChoice& Choice, pid_t Window, bool Raised);

// The kernel's strict seccomp mode, or StrictModeFilter where a filter is in place already.
bool EnterStrictMode();

// Ends the reader with Status by the one exit call strict mode allows.
[[noreturn]] void ExitReader(int Status);
