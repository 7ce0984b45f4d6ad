#pragma once

// After start-up the program never executes another program and never asks for port rights
// again. Port rights survive execve, so whatever it executed would drive the ports; hence
// execve and execveat, and any later ioperm or iopl, fail with EPERM, from every system-call
// entry of the processor (64-bit, x32 and the 32-bit int 0x80).
//
// Installs that filter for every thread of the process; the process must already have set
// no_new_privs. Returns false if the kernel refused.
bool ForbidExecAndPortRequests();
