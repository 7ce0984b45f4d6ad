#pragma once

#include <sys/types.h>

// A process between the tool and the program that outlives the tool for one task: once the tool
// has ended, however it ended, it kills every process left below it, the ones the program hid
// from the tracer included. As a child subreaper it adopts each orphan below it until then.

// Forks the watchdog, which makes the program's first process, whose work is Start(Argument).
// Gives the watchdog's id, with Program set to that process's id (-1, with errno set, when it
// could not be made); -1 when the watchdog could not be made. Start runs only async-signal-safe
// code: the tool may have threads.
pid_t StartWatchdog(void (*Start)(void*), void* Argument, pid_t& Program);
