/*
 * Takes the 32-bit call numbers from the kernel header, kept apart from 64-bit names.
 */
#include "I386Calls.h"

#include <asm/unistd_32.h>

namespace I386Calls
{
const unsigned Ioperm = __NR_ioperm;
const unsigned Iopl = __NR_iopl;
const unsigned Capset = __NR_capset;
const unsigned ModifyLdt = __NR_modify_ldt;
} // namespace I386Calls
