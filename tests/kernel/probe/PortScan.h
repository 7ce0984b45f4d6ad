#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TReadablePort {
    std::uint16_t Port;
    std::uint8_t Value; // what one byte-wide read returned
};

// Tries one byte-wide read of every address of the I/O port space from a new thread, which
// starts with the port rights this process holds now. A port the kernel has not granted ends the
// read with a segmentation fault, which is caught; the ports that could be read are returned in
// address order.
std::vector<TReadablePort> ReadablePorts();

// The ports as "0378:ff,0379:7f", each with the value read; "none" when there are none.
std::string PortList(const std::vector<TReadablePort>& Ports);
