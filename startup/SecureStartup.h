#pragma once

#include "Identity.h"

#include <string>

// How the rights go, in the two programs Padloom is made of. The launcher holds the port
// capability and maps nothing but the C and C++ runtimes; it starts the port reader, gives up
// every right of its own (GiveUpRaisedRights) and only then becomes the window program, which
// maps the window system and checks that nothing raised reached it (SecureStartup).

// The launcher's drop, once the reader is split off:
//  1. Give up every port right (see GiveUpPortRights). A drop refused with EPERM is no reason
//     to stop where the process started without raised rights and was granted nothing.
//  2. Started through sudo, doas or pkexec, go back to the user who ran it (Choice, never
//     ikRefuse).
//  3. Empty every capability set, the bounding set too where the process may; set
//     no_new_privs, so that no exec can raise a right again.
//  4. Check from the kernel's own reports that nothing is left.
// Whatever the window program then loads, by its arguments or its environment, runs as the user
// with none of these rights: nothing needs to be kept from it.
// Returns false, with the reason in Refusal, when the program must not go on.
// Raised tells whether the process holds any raised right (see HoldsRaisedRights).
bool GiveUpRaisedRights(const TIdentityChoice& Choice, bool Raised, std::string& Refusal);

// The window program's first steps, before the window system starts: it refuses to run with
// any right its user lacks (a capability, any id of root's, secure execution), turns every port
// off, and forbids exec and any later port request (see ForbidExecAndPortRequests); then checks
// from the kernel's own reports that nothing is left. Returns false, with the reason in
// Refusal, when the program must not go on.
bool SecureStartup(std::string& Refusal);

// Whether the process started with rights its user lacks: in secure execution or with any
// capability. Ask before anything is given up.
bool StartedWithRights();

// Whether the process holds rights its user lacks: any capability, or an id other than its
// user's. Unlike StartedWithRights, a file capability the kernel withheld, as it does when an
// unprivileged tracer follows the exec, counts for nothing: the exec is still secure, but the
// process holds no more than its user. Ask before anything is given up.
bool HoldsRaisedRights();
