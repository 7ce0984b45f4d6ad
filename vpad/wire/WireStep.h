#pragma once

#include "Clock.h"

#include <cstdint>

// The wire of one parallel port right after one access the program made on it: what its data
// pins drive and what its status pins show, as the ports read back at that moment. Both
// registers come with every step, so that a line the access changed without being read (the
// pad's data line moving on a clock edge) is seen at the access that moved it.
struct TWireStep {
    TClock::time_point When{};
    std::uint16_t Base = 0;  // the port's data register
    std::uint8_t Data = 0;   // the data register: bit n drives pin Dn
    std::uint8_t Status = 0; // the status register as read (BUSY inverted by the port)
    bool StatusRead = false; // the access read the status register: a sample of the pad's line
};
