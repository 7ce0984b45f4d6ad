#include "ReaderMemory.h"

#include "PortReader.h"

#include <array>
#include <cstdint>
#include <exception>
#include <gnu/libc-version.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>
#include <unwind.h>

namespace
{

// One address in each object the reader's code runs in: this program (its loop), the C library
// (its calls; a function no sanitizer runtime stands in for, and the read the reader calls, which
// a sanitizer's runtime does stand in for), the C++ runtime and the unwinder (an exception the
// simulated port may raise).
const std::array<std::uintptr_t, 5> Needed{
    reinterpret_cast<std::uintptr_t>(&ServePadRequests),
    reinterpret_cast<std::uintptr_t>(&gnu_get_libc_version),
    reinterpret_cast<std::uintptr_t>(&::read),
    reinterpret_cast<std::uintptr_t>(&std::terminate),
    reinterpret_cast<std::uintptr_t>(&_Unwind_Resume),
};

std::uintptr_t PageDown(std::uintptr_t Address)
{
    return Address & ~(static_cast<std::uintptr_t>(getpagesize()) - 1);
}

std::uintptr_t PageUp(std::uintptr_t Address)
{
    return PageDown(Address + getpagesize() - 1);
}

bool Holds(const dl_phdr_info& Object, std::uintptr_t Address)
{
    for (int Index = 0; Index < Object.dlpi_phnum; ++Index) {
        const ElfW(Phdr)& Segment = Object.dlpi_phdr[Index];
        const std::uintptr_t Start = Object.dlpi_addr + Segment.p_vaddr;
        if (Segment.p_type == PT_LOAD && Address >= Start && Address < Start + Segment.p_memsz)
            return true;
    }
    return false;
}

bool ReaderRunsIn(const dl_phdr_info& Object)
{
    // The loader resolves the reader's first calls; the vDSO is the kernel's, never copied.
    if (Object.dlpi_addr == getauxval(AT_BASE) || Object.dlpi_addr == getauxval(AT_SYSINFO_EHDR))
        return true;
    for (const std::uintptr_t Address : Needed)
        if (Holds(Object, Address))
            return true;
    return false;
}

int Mark(dl_phdr_info* Object, std::size_t, void* Advice)
{
    if (ReaderRunsIn(*Object))
        return 0;
    for (int Index = 0; Index < Object->dlpi_phnum; ++Index) {
        const ElfW(Phdr)& Segment = Object->dlpi_phdr[Index];
        if (Segment.p_type != PT_LOAD)
            continue;
        const std::uintptr_t Start = PageDown(Object->dlpi_addr + Segment.p_vaddr);
        const std::uintptr_t End = PageUp(Object->dlpi_addr + Segment.p_vaddr + Segment.p_memsz);
        // A segment left in only costs memory: a failure is no reason to stop.
        madvise(reinterpret_cast<void*>(Start), End - Start, *static_cast<int*>(Advice));
    }
    return 0;
}

void AdviseOthers(int Advice)
{
    dl_iterate_phdr(&Mark, &Advice);
}

} // namespace

void LeaveOutOfReader()
{
    AdviseOthers(MADV_DONTFORK);
}

void ForkEverythingAgain()
{
    AdviseOthers(MADV_DOFORK);
}
