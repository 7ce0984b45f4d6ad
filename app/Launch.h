#pragma once

#include "PortReader.h"

// What is done between splitting off the port reader and giving up the launcher's own rights:
// nothing in padloom itself; the kernel tests' probe looks at the ports the reader then holds.
using TAfterSplit = void (*)(const TPortReader& Reader);

// The launcher's start-up, in its one order: its own options; whom to run as (as root with no
// user to go back to, nothing starts); whether it holds raised rights; the port reader split
// off; AfterSplit; every right of its own given up; the reader awaited until it has locked
// itself down; and the window program executed in its place. Returns the exit status when it
// does not become the window program.
int Launch(int Argc, char** Argv, TAfterSplit AfterSplit = nullptr);
