#pragma once

// System-call numbers of the 32-bit entry (int 0x80), which a 64-bit build's headers do not
// name beside its own.
namespace I386Calls
{
extern const unsigned long Ioperm;
extern const unsigned long Iopl;
extern const unsigned long Capset;
} // namespace I386Calls
