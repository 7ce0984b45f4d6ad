#pragma once

#include <sys/types.h>
#include <vector>

// The processes as /proc shows them to the tracer: who made a task, whether a process is gone,
// which processes this one has adopted.

// Whether no thread of the process is left to report anything: it is gone, or only its
// leader's zombie is (a leader that ended first is a zombie while its threads run on).
bool ProcessGone(pid_t Process);

// The process that made a new task: its own for a thread, its parent for a process.
pid_t MakerOf(pid_t Task);

// How many system-call filters the task runs under (0 where the kernel does not say).
int SeccompFilters(pid_t Task);

// The processes whose parent is this one: as a child subreaper it adopts every orphan below it.
std::vector<pid_t> OwnChildren();
