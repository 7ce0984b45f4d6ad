#pragma once

#include <cstdint>
#include <stdexcept>

// Raw byte access to the x86 I/O port space: exactly one port instruction per call, performed at
// the moment of the call, in program order, unbuffered and unchecked.
//
// Two implementations stand behind this header and the final link picks one: the program links
// `port_io` (the processor's in/out instructions), the tests link `port_io_sim` (a simulated
// parallel port with a pad on it), each with its own port request (PortRequest.h). The caller
// makes a plain direct call either way: no virtual dispatch and no function pointer on the road
// to the instruction.

// Raised instead of executing a port instruction the operating system has not allowed: on
// Linux that instruction would otherwise end the process with a segmentation fault.
class EPrivilegedInstruction : public std::runtime_error
{
public:
    EPrivilegedInstruction() : std::runtime_error("Privileged instruction") {}
};

// One byte-wide input from Port.
std::uint8_t ReadPortByte(std::uint16_t Port);

// One byte-wide output of Value to Port. The value comes first, the port second.
void WritePortByte(std::uint8_t Value, std::uint16_t Port);
