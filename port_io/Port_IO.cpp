#include "Port_IO.h"

#include "PortRequest.h"

// Both primitives are one instruction and a return once the right is known to be there. The
// check in front of it is a single memory read of a flag written once at start-up.

std::uint8_t ReadPortByte(std::uint16_t Port)
{
    if (!PortAccessGranted) [[unlikely]]
        throw EPrivilegedInstruction();
    std::uint8_t Value;
    // IN AL, DX: byte-wide input from the port whose address is in DX.
    asm volatile("inb %w1, %b0" : "=a"(Value) : "Nd"(Port) : "memory");
    return Value;
}

void WritePortByte(std::uint8_t Value, std::uint16_t Port)
{
    if (!PortAccessGranted) [[unlikely]]
        throw EPrivilegedInstruction();
    // OUT DX, AL: byte-wide output of AL to the port whose address is in DX.
    asm volatile("outb %b0, %w1" : : "a"(Value), "Nd"(Port) : "memory");
}
