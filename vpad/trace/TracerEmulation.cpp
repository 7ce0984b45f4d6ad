#include "Tracer.h"

#include "ProgramAccess.h"

#include <csignal>
#include <sys/ptrace.h>

// One port instruction that faulted, carried out on the virtual bus: fetch, decode, check the
// thread's right, ask the bus, write the registers back.

TTracer::TEmulation TTracer::EmulatePortInstruction(pid_t Thread)
{
    const TClock::time_point Now = TClock::now();
    user_regs_struct Registers;
    if (ptrace(PTRACE_GETREGS, Thread, nullptr, &Registers) != 0 || !IsPortFault(Thread, Registers))
        return TEmulation::NotPort;
    if (PassesOn(Thread, Registers))
        return TEmulation::NotPort;
    TCodeSegment Segment;
    bool Moved = false;
    if (const TEmulation Found = CodeSegmentOf(Thread, Registers, Segment, Moved);
        Found != TEmulation::Done)
        return Found;
    const auto NotPort = [&] { return Unhandled(Thread, Registers, Moved); };
    const auto Instruction = FetchAndDecode(Thread, Segment, Registers.rip);
    if (!Instruction)
        return NotPort();
    const std::uint16_t Port = PortOf(*Instruction, Registers.rdx);
    if (!Allowed(Thread, Port, Instruction->Width))
        return NotPort();
    CarryOut(*Instruction, Port, Registers, Now);
    if (!WriteBack(Thread, Registers, Instruction->Length, Segment.Size))
        return NotPort();
    ++Stats_.Emulated;
    Stats_.StopMicroseconds +=
        std::chrono::duration<double, std::micro>(TClock::now() - Now).count();
    if (OnAccess)
        OnAccess(Now);
    return TEmulation::Done;
}

bool TTracer::IsPortFault(pid_t Thread, const user_regs_struct& Registers)
{
    // The kernel's entry from an exception marks the registers as no system call; a signal the
    // program sent itself arrives on the way back from the call that sent it.
    constexpr auto NoSystemCall = static_cast<unsigned long long>(-1);
    if (Registers.orig_rax != NoSystemCall)
        return false;
    siginfo_t Info;
    // A port instruction without the right raises #GP, which the kernel reports as SI_KERNEL;
    // a SIGSEGV sent by someone, or from a bad memory access, is left alone.
    return ptrace(PTRACE_GETSIGINFO, Thread, nullptr, &Info) == 0 && Info.si_code == SI_KERNEL;
}

std::optional<TPortInstruction> TTracer::FetchAndDecode(pid_t Thread, const TCodeSegment& Segment,
                                                        std::uint64_t Ip)
{
    TCodeBytes Code{};
    const std::size_t Fetched = ReadMemory(Thread, Segment.Base + Ip, Code);
    return DecodePortInstruction({Code.data(), Fetched}, Segment.Size);
}

bool TTracer::Allowed(pid_t Thread, std::uint16_t Port, int Width) const
{
    const auto Grant = Grants_.find(Thread);
    return Grant != Grants_.end() && Grant->second.Allows(Port, Width);
}

void TTracer::CarryOut(const TPortInstruction& Instruction, std::uint16_t Port,
                       user_regs_struct& Registers, TClock::time_point Now)
{
    if (Instruction.In)
        Registers.rax =
            MergeInput(Registers.rax, Bus_.In(Port, Instruction.Width, Now), Instruction.Width);
    else
        Bus_.Out(Port, OutputOf(Registers.rax, Instruction.Width), Instruction.Width, Now);
}

bool TTracer::WriteBack(pid_t Thread, user_regs_struct& Registers, int Length, TCodeSize Size)
{
    Registers.rip = NextInstruction(Registers.rip, Length, Size);
    return ptrace(PTRACE_SETREGS, Thread, nullptr, &Registers) == 0;
}
