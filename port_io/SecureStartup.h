#pragma once

#include "PortAccess.h"

#include <span>
#include <string>

// The program's first steps, before the window system starts: the port request while the
// process may still hold the right to it, then giving up everything else for good.
//
//  1. Ask for exactly Ports (see AcquirePortAccess); a refusal is no reason to stop.
//  2. In secure execution, forget the environment through which Qt would load code.
//  3. Started through sudo, go back to the user who ran it; as plain root, lock root's
//     capability rules so that no exec could hand the full set back.
//  4. Empty every capability set, the bounding set too where the process may; set
//     no_new_privs; a process that started with raised rights becomes undumpable, so that the
//     user's other processes cannot take it over by ptrace.
//  5. Forbid exec and any later port request (see ForbidExecAndPortRequests).
//  6. Check from the kernel's own reports that nothing is left.
//
// Returns false, with the reason in Refusal, when the program must not go on.
bool SecureStartup(std::span<const TPortRange> Ports, std::string& Refusal);

// The securebits a plain-root process ends with: root gains no capability from exec, uid
// changes leave capability sets alone, nothing may keep or raise capabilities, all locked.
unsigned LockedRootSecurebits();
