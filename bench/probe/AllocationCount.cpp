#include "AllocationCount.h"

#include <cstddef>

// The executable's own definitions of the allocation entry points take precedence over the C
// library's for every library in the process; each counts and hands over to glibc's.
extern "C" {
void* __libc_malloc(std::size_t Size);
void* __libc_calloc(std::size_t Count, std::size_t Size);
void* __libc_realloc(void* Block, std::size_t Size);
void* __libc_memalign(std::size_t Alignment, std::size_t Size);
}

namespace
{

thread_local long Allocations = 0;

} // namespace

long AllocationsOnThisThread()
{
    return Allocations;
}

extern "C" {

void* malloc(std::size_t Size)
{
    ++Allocations;
    return __libc_malloc(Size);
}

void* calloc(std::size_t Count, std::size_t Size)
{
    ++Allocations;
    return __libc_calloc(Count, Size);
}

void* realloc(void* Block, std::size_t Size)
{
    ++Allocations;
    return __libc_realloc(Block, Size);
}

void* memalign(std::size_t Alignment, std::size_t Size)
{
    ++Allocations;
    return __libc_memalign(Alignment, Size);
}

void* aligned_alloc(std::size_t Alignment, std::size_t Size)
{
    ++Allocations;
    return __libc_memalign(Alignment, Size);
}

int posix_memalign(void** Result, std::size_t Alignment, std::size_t Size)
{
    ++Allocations;
    void* Block = __libc_memalign(Alignment, Size);
    if (!Block)
        return 12; // ENOMEM
    *Result = Block;
    return 0;
}

} // extern "C"
