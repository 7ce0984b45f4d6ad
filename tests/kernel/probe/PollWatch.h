#pragma once

#include <chrono>

// What the program's own polls did while the probe watched them.
struct TPollRecord {
    int Succeeded = 0;
    int Refused = 0;     // raised "Privileged instruction"
    int AllReleased = 0; // succeeded with all twelve flags 0
    std::chrono::steady_clock::time_point First;
    std::chrono::steady_clock::time_point Last;
};

// From now on every pad read the main window makes passes through the watch on its way to the
// port reader: the read the window program installed (AskPortReader) is installed once more
// behind the watch (see ReadPadThrough).
void WatchPolls();

const TPollRecord& Polls();

// Polls per second between the first and the last poll watched; 0 with fewer than two.
double PollRate(const TPollRecord& Record);
