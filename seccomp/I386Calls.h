#pragma once

// System-call numbers of the 32-bit entry (int 0x80), which differ from the 64-bit ones. They
// come from the kernel's own header in a file of their own: its names clash with the 64-bit
// header's.
namespace I386Calls
{
extern const unsigned Ioperm;
extern const unsigned Iopl;
extern const unsigned Capset;
extern const unsigned ModifyLdt;
} // namespace I386Calls
