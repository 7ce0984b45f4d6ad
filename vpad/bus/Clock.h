#pragma once

#include <chrono>

// The one clock of a run: every access, press and interval is timed on it.
using TClock = std::chrono::steady_clock;
