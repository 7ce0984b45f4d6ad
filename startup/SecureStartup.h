#pragma once

#include "Identity.h"

#include <string>

// The window process's first steps, before the window system starts: giving up the port right
// and every other raised right for good. The port reader, started before, holds the port.
//
//  1. Give up every port right (see GiveUpPortRights). A drop refused with EPERM is no reason
//     to stop where the process started without raised rights and was granted nothing.
//  2. In secure execution, forget the environment through which Qt would load code.
//  3. Started through a launcher, go back to the user who ran it (Choice, never ikRefuse).
//  4. Empty every capability set, the bounding set too where the process may; set
//     no_new_privs; a process that started with raised rights becomes undumpable.
//  5. Forbid exec and any later port request (see ForbidExecAndPortRequests).
//  6. Check from the kernel's own reports that nothing is left.
//
// Raised tells whether the process started with any raised right (see StartedWithRights).
// Returns false, with the reason in Refusal, when the program must not go on.
bool SecureStartup(const TIdentityChoice& Choice, bool Raised, std::string& Refusal);

// Whether the process started with rights its user lacks: in secure execution or with any
// capability. Ask before anything is given up.
bool StartedWithRights();
