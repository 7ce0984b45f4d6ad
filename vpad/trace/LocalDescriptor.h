#pragma once

#include "CallInjection.h"

#include <cstdint>
#include <sys/types.h>
#include <sys/user.h>

// One entry of a traced process's LDT. No ptrace request reads it: the thread, stopped with the
// registers Saved, reads its own with modify_ldt into room below its stack pointer, whose bytes
// are put back. Done with Descriptor set; Failed when the entry could not be read.
TInjected ReadLocalDescriptor(pid_t Thread, const user_regs_struct& Saved, unsigned Index,
                              std::uint64_t& Descriptor);
