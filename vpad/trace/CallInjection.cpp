#include "CallInjection.h"

#include "CodeSegment.h"
#include "ProgramAccess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <elf.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <vector>

namespace
{

// What a system-call stop reports with PTRACE_O_TRACESYSGOOD.
constexpr int SystemCallStop = SIGTRAP | 0x80;
constexpr int SeccompStop = SIGTRAP | (PTRACE_EVENT_SECCOMP << 8);
constexpr auto NoSystemCall = static_cast<unsigned long long>(-1);

struct TRange {
    std::uint64_t From = 0, To = 0;
};

std::optional<TRange> VdsoOf(pid_t Thread)
{
    std::ifstream Maps("/proc/" + std::to_string(Thread) + "/maps");
    for (std::string Line; std::getline(Maps, Line);) {
        if (!Line.ends_with("[vdso]"))
            continue;
        TRange Range;
        char Dash = 0;
        std::istringstream(Line) >> std::hex >> Range.From >> Dash >> Range.To;
        return Range;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Find(const std::vector<std::uint8_t>& Bytes, std::uint64_t From,
                                  std::uint8_t First, std::uint8_t Second)
{
    const std::uint8_t Pair[] = {First, Second};
    const auto At = std::search(Bytes.begin(), Bytes.end(), std::begin(Pair), std::end(Pair));
    if (At == Bytes.end())
        return std::nullopt;
    return From + static_cast<std::uint64_t>(At - Bytes.begin());
}

// Resumes the thread until its call has ended; the thread is set up to make it.
TInjected RunCall(pid_t Thread)
{
    int SystemCallStops = 0;
    TInjected Result;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, Thread, nullptr, nullptr) != 0)
            return Result;
        Result.Moved = true;
        pid_t Waited;
        while ((Waited = waitpid(Thread, &Result.Status, __WALL)) < 0 && errno == EINTR)
            continue;
        if (Waited != Thread)
            return Result;
        if (WIFEXITED(Result.Status) || WIFSIGNALED(Result.Status)) {
            Result.Outcome = TInjected::Gone;
            return Result;
        }
        const int Stop = Result.Status >> 8;
        // Its entry, then its end.
        if (Stop == SystemCallStop && ++SystemCallStops == 2) {
            user_regs_struct After;
            if (ptrace(PTRACE_GETREGS, Thread, nullptr, &After) != 0)
                return Result;
            Result.Outcome = TInjected::Done;
            Result.Result = static_cast<long>(After.rax);
            return Result;
        }
        // Another filter of the program's asks a tracer: the call runs as it stands.
        if (Stop == SystemCallStop || Stop == SeccompStop)
            continue;
        Result.Outcome = TInjected::Interrupted;
        return Result;
    }
}

} // namespace

std::optional<TCallSite> FindCallSite(pid_t Thread)
{
    const std::optional<TRange> Vdso = VdsoOf(Thread);
    if (!Vdso || Vdso->To <= Vdso->From)
        return std::nullopt;
    std::vector<std::uint8_t> Bytes(Vdso->To - Vdso->From);
    Bytes.resize(ReadMemory(Thread, Vdso->From, Bytes));
    // The vDSO is an ELF image of the process's own kind: syscall (0F 05) in a 64-bit one, int
    // 0x80 (CD 80) with the 32-bit numbers in a 32-bit one.
    if (Bytes.size() <= EI_CLASS)
        return std::nullopt;
    if (Bytes[EI_CLASS] == ELFCLASS64)
        if (const auto Syscall = Find(Bytes, Vdso->From, 0x0F, 0x05))
            return TCallSite{*Syscall, UserCode64, false};
    if (Bytes[EI_CLASS] == ELFCLASS32)
        if (const auto Int80 = Find(Bytes, Vdso->From, 0xCD, 0x80))
            return TCallSite{*Int80, UserCode32, true};
    return std::nullopt;
}

TInjected InjectCall(pid_t Thread, const user_regs_struct& Saved, const TCallSite& Site,
                     long Number, const std::array<std::uint64_t, 3>& Arguments)
{
    user_regs_struct Call = Saved;
    Call.cs = Site.CodeSelector;
    Call.rip = Site.Address;
    // Not in a call: nothing for the kernel to restart when the thread resumes.
    Call.orig_rax = NoSystemCall;
    Call.rax = static_cast<unsigned long long>(Number);
    (Site.I386 ? Call.rbx : Call.rdi) = Arguments[0];
    (Site.I386 ? Call.rcx : Call.rsi) = Arguments[1];
    Call.rdx = Arguments[2];
    if (ptrace(PTRACE_SETREGS, Thread, nullptr, &Call) != 0)
        return {};
    TInjected Result = RunCall(Thread);
    if (Result.Outcome != TInjected::Gone && ptrace(PTRACE_SETREGS, Thread, nullptr, &Saved) != 0 &&
        Result.Outcome == TInjected::Done)
        Result.Outcome = TInjected::Failed;
    return Result;
}
