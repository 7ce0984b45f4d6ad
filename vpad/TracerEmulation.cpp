#include "Tracer.h"

#include "ProgramAccess.h"

#include <csignal>
#include <sys/ptrace.h>

// One port instruction that faulted, carried out on the virtual bus: fetch, decode, check the
// thread's right, ask the bus, write the registers back.

bool TTracer::EmulatePortInstruction(pid_t Thread)
{
    const TClock::time_point Now = TClock::now();
    if (!IsPortFault(Thread))
        return false;
    user_regs_struct Registers;
    if (ptrace(PTRACE_GETREGS, Thread, nullptr, &Registers) != 0)
        return false;
    const auto Instruction = FetchAndDecode(Thread, Registers.rip);
    if (!Instruction)
        return false;
    const std::uint16_t Port = PortOf(*Instruction, Registers.rdx);
    if (!Allowed(Thread, Port, Instruction->Width))
        return false;
    CarryOut(*Instruction, Port, Registers, Now);
    if (!WriteBack(Thread, Registers, Instruction->Length))
        return false;
    ++Stats_.Emulated;
    Stats_.StopMicroseconds +=
        std::chrono::duration<double, std::micro>(TClock::now() - Now).count();
    if (OnAccess)
        OnAccess(Now);
    return true;
}

bool TTracer::IsPortFault(pid_t Thread)
{
    siginfo_t Info;
    // A port instruction without the right raises #GP, which the kernel reports as SI_KERNEL;
    // a SIGSEGV sent by someone, or from a bad memory access, is left alone.
    return ptrace(PTRACE_GETSIGINFO, Thread, nullptr, &Info) == 0 && Info.si_code == SI_KERNEL;
}

std::optional<TPortInstruction> TTracer::FetchAndDecode(pid_t Thread, std::uint64_t Address)
{
    TCodeBytes Code{};
    const std::size_t Fetched = ReadMemory(Thread, Address, Code);
    return DecodePortInstruction({Code.data(), Fetched});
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

bool TTracer::WriteBack(pid_t Thread, user_regs_struct& Registers, int Length)
{
    Registers.rip += static_cast<unsigned>(Length);
    return ptrace(PTRACE_SETREGS, Thread, nullptr, &Registers) == 0;
}
