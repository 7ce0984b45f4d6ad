#include "Tracer.h"

#include "ProgramAccess.h"

#include <csignal>
#include <sys/ptrace.h>

// One port instruction that faulted, carried out on the virtual ports: fetch, decode, check the
// thread's right, carry it out, write the registers back.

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
    const TAccess Access = CarryOut(*Instruction, Port, Registers, Now);
    if (!WriteBack(Thread, Registers, Instruction->Length))
        return false;
    Checker_.Record(Access);
    ++Stats_.Emulated;
    Stats_.StopMicroseconds +=
        std::chrono::duration<double, std::micro>(TClock::now() - Now).count();
    if (OnAccess)
        OnAccess(Access);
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

TAccess TTracer::CarryOut(const TPortInstruction& Instruction, std::uint16_t Port,
                          user_regs_struct& Registers, TClock::time_point Now)
{
    Ports_.SetButtons(Buttons_.Sample(Now));
    TAccess Access{!Instruction.In, Port, 0, Instruction.Width, Now};
    // A wider access is that many byte accesses on consecutive ports, lowest first. A port
    // with nothing behind it floats: it reads all ones and ignores writes.
    if (Instruction.In) {
        for (int Offset = 0; Offset < Instruction.Width; ++Offset)
            Access.Value |= std::uint32_t{Ports_.Read(static_cast<std::uint16_t>(Port + Offset))}
                            << (8 * Offset);
        Registers.rax = MergeInput(Registers.rax, Access.Value, Instruction.Width);
    } else {
        Access.Value = OutputOf(Registers.rax, Instruction.Width);
        for (int Offset = 0; Offset < Instruction.Width; ++Offset)
            Ports_.Write(static_cast<std::uint16_t>(Port + Offset),
                         static_cast<std::uint8_t>(Access.Value >> (8 * Offset)));
    }
    return Access;
}

bool TTracer::WriteBack(pid_t Thread, user_regs_struct& Registers, int Length)
{
    Registers.rip += static_cast<unsigned>(Length);
    return ptrace(PTRACE_SETREGS, Thread, nullptr, &Registers) == 0;
}
