#pragma once

#include <string>

// Whether the entry at Path may be trusted by this process: in a sticky folder (such as /tmp)
// anyone may create entries, so one there counts only when it belongs to the user running the
// tool; elsewhere whoever may write the folder is trusted. A symlink is judged by its own
// owner, as the kernel's protection of sticky folders does. A missing entry passes. False, with
// Why, for an entry the tool must not read or write.
bool TrustedEntry(const std::string& Path, std::string& Why);
