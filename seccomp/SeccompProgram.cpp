/*
 * Builds a classic BPF seccomp program as a vector of steps. Each builder appends one step and
 * returns the object so that calls chain. A jump records its own index and its target's name, and
 * a label records its name and the index of the next step. Finish checks the whole program and
 * patches each jump's offset. Filter then returns a pointer into Steps_, so the object must
 * outlive the installed filter, and steps added later could move that storage.
 */
#include "SeccompProgram.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <linux/seccomp.h>

namespace
{

// A jump's offsets are one byte each.
constexpr std::size_t FarthestJump = std::numeric_limits<std::uint8_t>::max();

// Both offsets start at zero, so a failed test falls through to the next step.
sock_filter Step(std::uint16_t Code, std::uint32_t Value)
{
    return sock_filter{Code, 0, 0, Value};
}

} // namespace

TSeccompProgram& TSeccompProgram::LoadArchitecture()
{
    Steps_.push_back(Step(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    return *this;
}

TSeccompProgram& TSeccompProgram::LoadCallNumber()
{
    Steps_.push_back(Step(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    return *this;
}

TSeccompProgram& TSeccompProgram::KeepBits(std::uint32_t Mask)
{
    Steps_.push_back(Step(BPF_ALU | BPF_AND | BPF_K, Mask));
    return *this;
}

TSeccompProgram& TSeccompProgram::JumpIfEqual(std::uint32_t Value, std::string_view Target)
{
    return Jump(BPF_JMP | BPF_JEQ | BPF_K, Value, Target);
}

TSeccompProgram& TSeccompProgram::JumpIfAtLeast(std::uint32_t Value, std::string_view Target)
{
    return Jump(BPF_JMP | BPF_JGE | BPF_K, Value, Target);
}

TSeccompProgram& TSeccompProgram::Jump(std::uint16_t Test, std::uint32_t Value,
                                       std::string_view Target)
{
    // Recorded before the push, so At is the jump step's own index.
    Jumps_.push_back({Steps_.size(), std::string(Target)});
    Steps_.push_back(Step(Test, Value));
    return *this;
}

TSeccompProgram& TSeccompProgram::Return(std::uint32_t Action)
{
    Steps_.push_back(Step(BPF_RET | BPF_K, Action));
    return *this;
}

TSeccompProgram& TSeccompProgram::Label(std::string_view Name)
{
    // At is the index the next pushed step will get.
    Labels_.push_back({std::string(Name), Steps_.size()});
    return *this;
}

bool TSeccompProgram::Finish()
{
    // Cleared first, so a failed re-run leaves Filter returning an empty program.
    Finished_ = false;
    const auto Fail = [this] {
        Steps_.clear();
        return false;
    };
    // A program must end in a return so that no path runs off its end.
    if (Steps_.empty() || BPF_CLASS(Steps_.back().code) != BPF_RET || Steps_.size() > BPF_MAXINSNS)
        return Fail();
    // Each label must be unique and must name an existing step; a label with no step after it
    // fails.
    for (const TLabel& Label : Labels_)
        if (Label.At >= Steps_.size() ||
            std::count_if(Labels_.begin(), Labels_.end(),
                          [&](const TLabel& Other) { return Other.Name == Label.Name; }) != 1)
            return Fail();
    for (const TJump& Jump : Jumps_) {
        const auto Label = std::find_if(Labels_.begin(), Labels_.end(),
                                        [&](const TLabel& L) { return L.Name == Jump.Target; });
        // Offsets count the steps after the jump.
        if (Label == Labels_.end() || Label->At <= Jump.At ||
            Label->At - Jump.At - 1 > FarthestJump)
            return Fail();
        // Only jt is patched. For a jump at 5 to a label at 9: 9-5-1=3, and the kernel goes to
        // 5+1+3=9.
        Steps_[Jump.At].jt = static_cast<std::uint8_t>(Label->At - Jump.At - 1);
    }
    Finished_ = true;
    return true;
}

sock_fprog TSeccompProgram::Filter() const
{
    // The kernel refuses a program with zero steps.
    if (!Finished_)
        return {0, nullptr};
    // The kernel only reads the steps.
    return {static_cast<unsigned short>(Steps_.size()), const_cast<sock_filter*>(Steps_.data())};
}
