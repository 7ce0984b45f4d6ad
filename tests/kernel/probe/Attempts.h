#pragma once

#include <string>

// Each tries one thing a process should no longer be able to do once start-up is over, and
// names what happened: "done" when it worked, otherwise the error's name ("EPERM") or the
// signal that ended the attempt ("SIGSYS").

// Starting another program, by execve or by execveat, from a child of this process, which
// carries this process's rights and filters.
std::string ExecveOutcome();
std::string ExecveatOutcome();

// Asking for port rights again: one more port, and the wider I/O privilege level.
std::string IopermOutcome();
std::string IoplOutcome();
