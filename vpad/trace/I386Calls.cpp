#include "I386Calls.h"

// Alone in this file: the 32-bit numbers share their names with the 64-bit ones.
#include <asm/unistd_32.h>

const unsigned long I386Calls::Ioperm = __NR_ioperm;
const unsigned long I386Calls::Iopl = __NR_iopl;
const unsigned long I386Calls::Capset = __NR_capset;
