#pragma once

#include <string>

// One field of the kernel's own account of a process (/proc/Process/status; this one by
// default), such as "CapEff" or "NoNewPrivs", with its value's runs of white space turned into
// single commas. Empty when the kernel reports no such field.
std::string ProcStatusField(const std::string& Name, const std::string& Process = "self");
