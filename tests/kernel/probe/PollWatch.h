#pragma once

#include <chrono>
#include <cstdint>

// What the program's own polls did while the probe watched them. The probe is linked so that
// every call the main window makes to ReadPadState passes through the watch first.
struct TPollRecord {
    int Succeeded = 0;
    int Refused = 0;         // raised "Privileged instruction"
    int AllReleased = 0;     // succeeded with all twelve flags 0
    std::chrono::steady_clock::time_point First;
    std::chrono::steady_clock::time_point Last;
};

const TPollRecord& Polls();

// Polls per second between the first and the last poll watched; 0 with fewer than two.
double PollRate(const TPollRecord& Record);
