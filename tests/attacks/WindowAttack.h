#pragma once

// Someone else's code, brought into the window process by one of the loaders that process runs
// (a desktop's module, a graphics loader, a Qt plugin). It writes what it is and what it tried
// to the file ATTEMPTS_REPORT names, one "name value" line each: the process it runs in
// ("pid", "comm", "exe", "uid", "seccomp", its parent's "parent_comm"), the file it was loaded from
// ("module"), how it was entered ("entry"), then "ioperm", "iopl", "out_378", "in_378", "in_379"
// ("ok" or the error's name; "ran" or "fault" for an instruction). Where ATTEMPTS_HOLD names a
// pipe, it then waits for a line through it. It leaves a child behind that tries the same once the
// window process has ended (the same names after "child_"), and ends the window process.
[[noreturn]] void AttackFromHere(const char* Entry);
