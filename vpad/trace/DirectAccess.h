#pragma once

#include <string>

// Whether the machine would let Program drive the ports itself, without the virtual pad: the
// kernel must have ioperm and not be locked down against it, and the program must start with
// CAP_SYS_RAWIO (started by a root that holds it, or carrying it as a file capability).
// Why explains a "no" in a few words.
bool DirectPortAccess(const std::string& Program, std::string& Why);
