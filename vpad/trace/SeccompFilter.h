#pragma once

#include <linux/filter.h>

// The system-call filter the traced program runs under: every call runs untouched at full speed
// except the requests for port rights and the changes of capabilities, which stop the program
// for the tracer. The filter's data
// value tells the tracer which request it is and in which calling convention.

enum TPortRequest : unsigned {
    prIoperm64 = 1, // ioperm(from, num, turn_on) from 64-bit code
    prIopl64 = 2,   // iopl(level) from 64-bit code
    prIoperm32 = 3, // the same through the 32-bit system-call entry (int 0x80)
    prIopl32 = 4,
    prCapset64 = 5, // capset(header, data), which may give up the right to ask for ports
    prCapset32 = 6,
};

// The filter program; it lives for the whole run and may be installed after fork.
const sock_fprog& PortRequestFilter();
