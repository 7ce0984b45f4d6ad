#pragma once

// The program's start-up before its windows: the port rights, then giving up every other right.
// Returns false where the program would not start.
bool StartUp();
