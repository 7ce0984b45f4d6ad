/*
 * Reads one LDT entry of a stopped traced thread by making that thread call modify_ldt itself on a
 * scratch area below its stack. Transfer moves bytes in and out through process_vm_readv and
 * process_vm_writev. The area's old contents are saved first and written back after the call, so
 * the thread resumes with its stack as it was.
 */
#include "LocalDescriptor.h"

#include "I386Calls.h"

#include <cstring>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <vector>

namespace
{

constexpr std::uint64_t RedZone = 128; // bytes below the stack pointer a leaf function may use
constexpr std::uint64_t StackAlignment = 16; // bytes
constexpr int ReadLdt = 0;                   // modify_ldt's function that reads the table
constexpr std::size_t DescriptorSize = 8;    // bytes

bool Transfer(pid_t Thread, std::uint64_t Address, std::vector<std::uint8_t>& Bytes, bool Write)
{
    iovec Local{Bytes.data(), Bytes.size()};
    iovec Remote{reinterpret_cast<void*>(Address), Bytes.size()};
    const ssize_t Moved = Write ? process_vm_writev(Thread, &Local, 1, &Remote, 1, 0)
                                : process_vm_readv(Thread, &Local, 1, &Remote, 1, 0);
    // A short transfer counts as a failure, so a range running into unmapped memory is rejected.
    return Moved == static_cast<ssize_t>(Bytes.size());
}

} // namespace

TInjected ReadLocalDescriptor(pid_t Thread, const user_regs_struct& Saved, unsigned Index,
                              std::uint64_t& Descriptor)
{
    const std::optional<TCallSite> Site = FindCallSite(Thread);
    if (!Site)
        return {};
    // The table is read from its start: the entries up to this one.
    const std::size_t Size = (std::size_t{Index} + 1) * DescriptorSize;
    // Example: Index 2 gives Size 24; with rsp 0x7ffc1000 the area starts at 0x7ffc1000 - 0x80 -
    // 0x18 = 0x7ffc0f68, rounded down to 0x7ffc0f60, clear of the red zone.
    const std::uint64_t Room = (Saved.rsp - RedZone - Size) & ~(StackAlignment - 1);
    // The 32-bit entry takes 32-bit pointers.
    if (Site->I386 && Room + Size > std::uint64_t{1} << 32)
        return {};
    std::vector<std::uint8_t> Kept(Size);
    if (!Transfer(Thread, Room, Kept, false))
        return {};
    const long Number = Site->I386 ? long{I386Calls::ModifyLdt} : long{SYS_modify_ldt};
    TInjected Read = InjectCall(Thread, Saved, *Site, Number, {ReadLdt, Room, Size});
    if (Read.Outcome == TInjected::Gone)
        return Read;
    std::vector<std::uint8_t> Table(Size);
    const bool Ran = Read.Outcome == TInjected::Done && Read.Result == static_cast<long>(Size) &&
                     Transfer(Thread, Room, Table, false);
    // The saved bytes are written back even when the read failed, as long as the thread is still
    // there.
    const bool PutBack = Transfer(Thread, Room, Kept, true);
    if (Read.Outcome != TInjected::Done)
        return Read;
    if (!Ran || !PutBack) {
        Read.Outcome = TInjected::Failed;
        return Read;
    }
    std::memcpy(&Descriptor, Table.data() + Size - DescriptorSize, DescriptorSize);
    return Read;
}
