#pragma once

#include <cstdio>
#include <string>

// The one line either program says when it must not go on, and the status it then ends with.
inline int NotStarting(const std::string& Reason)
{
    std::fprintf(stderr, "padloom: %s; not starting\n", Reason.c_str());
    return 1;
}
