#include "Tracer.h"

#include "LocalDescriptor.h"
#include "ProcessTable.h"

#include <cstdio>
#include <utility>

// Where a faulting thread's code segment starts: at 0 in the GDT's segments, wherever its LDT
// entry says in a segment of its own, read by having the thread ask the kernel.

bool TTracer::PassesOn(pid_t Thread, const user_regs_struct& Registers)
{
    const auto Pass = PassFault_.find(Thread);
    if (Pass == PassFault_.end())
        return false;
    const bool Same = Pass->second == std::pair{Registers.cs, Registers.rip};
    PassFault_.erase(Pass);
    return Same;
}

TTracer::TEmulation TTracer::CodeSegmentOf(pid_t Thread, const user_regs_struct& Registers,
                                           TCodeSegment& Segment, bool& Moved)
{
    const auto Selector = static_cast<std::uint16_t>(Registers.cs);
    if (!InLocalTable(Selector)) {
        Segment = GlobalCodeSegment(Selector);
        return TEmulation::Done;
    }
    if (!MayReadLocalTable(Thread))
        return TEmulation::NotPort;
    std::uint64_t Descriptor = 0;
    const TInjected Read = ReadLocalDescriptor(Thread, Registers, TableIndex(Selector), Descriptor);
    Moved = Read.Moved;
    switch (Read.Outcome) {
    case TInjected::Done:
        if (const auto Local = LocalCodeSegment(Descriptor)) {
            Segment = *Local;
            return TEmulation::Done;
        }
        break;
    case TInjected::Interrupted:
        // The fault comes again once the thread runs the instruction again.
        Dispatch(Thread, Read.Status);
        return TEmulation::OtherStopHandled;
    case TInjected::Gone:
        Collected_.emplace_back(Thread, Read.Status);
        return TEmulation::OtherStopHandled;
    case TInjected::Failed:
        Warn("its LDT could not be read");
        break;
    }
    return Unhandled(Thread, Registers, Moved);
}

TTracer::TEmulation TTracer::Unhandled(pid_t Thread, const user_regs_struct& Registers, bool Moved)
{
    if (!Moved)
        return TEmulation::NotPort;
    PassFault_[Thread] = {Registers.cs, Registers.rip};
    return TEmulation::RerunToFault;
}

bool TTracer::MayReadLocalTable(pid_t Thread)
{
    // A filter of the program's own may kill it for the modify_ldt call the tracer would make it
    // do; the tool's and those it runs under let the tool start, and are trusted with it.
    if (SeccompFilters(Thread) <= OwnFilters_ + 1)
        return true;
    Warn("it runs under a system-call filter of its own, which may forbid the modify_ldt call "
         "that would tell the segment's base");
    return false;
}

void TTracer::Warn(const char* Why)
{
    if (std::exchange(Warned_, true))
        return;
    std::fprintf(stderr,
                 "padloom-vpad: a port instruction in an LDT code segment of the program is not "
                 "carried out: %s\n",
                 Why);
}
