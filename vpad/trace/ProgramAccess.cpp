/*
 * Reads a traced thread's memory and its real CAP_SYS_RAWIO from the kernel, binding
 * ReadProgramBytes to process_vm_readv and PTRACE_PEEKTEXT.
 */
#include "ProgramAccess.h"

#include "PortInstruction.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/uio.h>

std::size_t ReadMemory(pid_t Thread, std::uint64_t Address, std::span<std::uint8_t> Bytes)
{
    const TBulkRead Bulk = [Thread](std::uint64_t At, std::span<std::uint8_t> Into) {
        iovec Local{Into.data(), Into.size()};
        iovec Remote{reinterpret_cast<void*>(At), Into.size()};
        const ssize_t Read = process_vm_readv(Thread, &Local, 1, &Remote, 1, 0);
        return Read > 0 ? static_cast<std::size_t>(Read) : 0;
    };
    const TWordPeek Peek = [Thread](std::uint64_t At) -> std::optional<std::uint64_t> {
        // A peeked word may itself be -1, so a failure shows only in errno, which is cleared
        // first.
        errno = 0;
        const long Word = ptrace(PTRACE_PEEKTEXT, Thread, At, nullptr);
        if (errno != 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(Word);
    };
    return ReadProgramBytes(Address, Bytes, Bulk, Peek);
}

TRawIo RealRawIo(pid_t Thread)
{
    std::ifstream File("/proc/" + std::to_string(Thread) + "/status");
    std::stringstream Text;
    Text << File.rdbuf();
    // An unreadable status, or one missing either line, counts as holding the capability in
    // neither set.
    return RawIoFromStatus(Text.str()).value_or(TRawIo{});
}
