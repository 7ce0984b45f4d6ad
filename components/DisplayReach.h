#pragma once

#include <string>

// Whether the window system will find a display for the program started with these Argc
// arguments (those Qt sees). Where Qt would find none and abort, false with the reason in Why,
// so that the program can say so in one line instead.
bool DisplayReachable(int Argc, char** Argv, std::string& Why);
