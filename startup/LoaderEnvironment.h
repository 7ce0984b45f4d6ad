#pragma once

// Whether the kernel started this process in secure-execution mode: from a file with
// capabilities or a set-user-id or set-group-id file, with rights the caller lacks. The dynamic
// loader then ignores, and removes from the environment, the variables that would load code.
bool SecureExecution();
