#pragma once

#include "SimPort.h"

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t TProtocolReadAccesses = 37;

// Whether Log holds one read on the port at Base as the pad protocol has it: the latch write,
// then twelve times clock high, status read, clock low.
bool WellFormedRead(const std::vector<TPortAccess>& Log, std::uint16_t Base);
