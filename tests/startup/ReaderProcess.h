#pragma once

#include <fstream>
#include <string>
#include <unistd.h>

// The port reader seen from the window program: the one child the launcher left it, as the
// kernel lists this process's children; -1 when there is none.
inline pid_t ReaderProcess()
{
    const std::string Self = std::to_string(getpid());
    std::ifstream Children("/proc/" + Self + "/task/" + Self + "/children");
    pid_t Child = -1;
    Children >> Child;
    return Children ? Child : -1;
}
