#pragma once

#include <string>

// One field of the kernel's own account of this process (/proc/self/status), such as "CapEff"
// or "NoNewPrivs", with its value's runs of white space turned into single commas. Empty when
// the kernel reports no such field.
std::string ProcStatusField(const std::string& Name);
