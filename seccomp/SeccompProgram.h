#pragma once

#include <asm/unistd.h>
#include <cstdint>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <string_view>
#include <vector>

// A seccomp program written as a list of steps. A jump names the step it goes to by a label set
// with Label; Finish computes every offset, so adding a step never leaves a jump pointing at the
// wrong place. Jumps only go forward, as the kernel requires.
class TSeccompProgram
{
public:
    // The accumulator gets the calling convention's architecture or the system-call number.
    TSeccompProgram& LoadArchitecture();
    TSeccompProgram& LoadCallNumber();
    // Keeps only the bits of Mask in the accumulator.
    TSeccompProgram& KeepBits(std::uint32_t Mask);
    // Goes to Target when the accumulator is Value (or at least Value); on to the next step if not.
    TSeccompProgram& JumpIfEqual(std::uint32_t Value, std::string_view Target);
    TSeccompProgram& JumpIfAtLeast(std::uint32_t Value, std::string_view Target);
    // Ends the program with Action, a SECCOMP_RET_ value.
    TSeccompProgram& Return(std::uint32_t Action);
    // Names the next step, for the jumps to it.
    TSeccompProgram& Label(std::string_view Name);

    // Computes the jumps. False, with no program left, when a label is unknown, set twice, lies
    // behind its jump or too far ahead for one, or the last step is no return.
    bool Finish();

    // The finished program, to install while this object lives; empty when Finish failed or
    // was not called, which the kernel refuses.
    sock_fprog Filter() const;
    const std::vector<sock_filter>& Steps() const { return Steps_; }

private:
    struct TJump {
        std::size_t At;
        std::string Target;
    };
    struct TLabel {
        std::string Name;
        std::size_t At;
    };
    TSeccompProgram& Jump(std::uint16_t Test, std::uint32_t Value, std::string_view Target);

    std::vector<sock_filter> Steps_;
    std::vector<TJump> Jumps_;
    std::vector<TLabel> Labels_;
    bool Finished_ = false;
};

// x32 calls come through the 64-bit entry with this bit added to the call number.
inline constexpr std::uint32_t X32CallBit = __X32_SYSCALL_BIT;

// The action that makes a refused call fail with Error instead of running.
constexpr std::uint32_t FailWith(int Error)
{
    return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(Error) & SECCOMP_RET_DATA);
}
