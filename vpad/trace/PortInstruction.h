#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// Decoding of the x86 port instructions a program may execute from user code, in 64-bit code
// or in a 32-bit or 16-bit code segment. Plain functions over the instruction bytes and register
// values; the tracer does the fetching.

// The default sizes of the code segment an instruction runs in.
enum class TCodeSize {
    Bits64, // 64-bit mode: REX prefixes, 32-bit operands unless 0x66
    Bits32, // a 32-bit segment: no REX, 32-bit operands unless 0x66
    Bits16, // a 16-bit segment: no REX, 16-bit operands unless 0x66
};

struct TPortInstruction {
    bool In = false;            // IN (port to accumulator) rather than OUT
    int Width = 1;              // bytes moved: 1, 2 or 4
    bool ImmediatePort = false; // port number is the imm8 (E4-E7), not DX (EC-EF)
    std::uint8_t Immediate = 0;
    int Length = 0; // bytes of the instruction, prefixes included
};

// The longest instruction the processor accepts, in bytes.
inline constexpr int MaxInstructionLength = 15;

// The bytes at the instruction pointer, as many as an instruction may need.
using TCodeBytes = std::array<std::uint8_t, MaxInstructionLength>;

// Ways into the program's memory: a bulk read giving the bytes it read (none on failure), and a
// read of the eight-byte word at an address that works wherever the program's code is mapped.
using TBulkRead = std::function<std::size_t(std::uint64_t Address, std::span<std::uint8_t>)>;
using TWordPeek = std::function<std::optional<std::uint64_t>(std::uint64_t Address)>;

// Fills Bytes from the program's memory at Address and gives how many it holds: all of them, or
// fewer where the mapping ends. When the bulk read gets nothing, aligned words are peeked: an
// aligned word never straddles a page, so every byte up to the mapping's end is reached.
std::size_t ReadProgramBytes(std::uint64_t Address, std::span<std::uint8_t> Bytes,
                             const TBulkRead& Bulk, const TWordPeek& Peek);

// Decodes IN/OUT in their byte, word and doubleword forms, with the prefixes that can stand
// before them in code of that size. Anything else (including the string forms INS/OUTS) gives
// nothing.
std::optional<TPortInstruction> DecodePortInstruction(std::span<const std::uint8_t> Code,
                                                      TCodeSize Size = TCodeSize::Bits64);

// The instruction pointer after an instruction of Length bytes at Ip: it wraps within the
// segment's offsets in 32-bit and 16-bit code.
std::uint64_t NextInstruction(std::uint64_t Ip, int Length, TCodeSize Size);

// The first port the instruction touches, given the value of RDX.
std::uint16_t PortOf(const TPortInstruction& Instruction, std::uint64_t Rdx);

// RAX after an IN of Width bytes delivered Value: a byte or word input keeps the rest of the
// register, a doubleword input clears the upper half as every 32-bit write does in 64-bit mode.
std::uint64_t MergeInput(std::uint64_t Rax, std::uint32_t Value, int Width);

// The bytes an OUT of Width bytes sends, taken from RAX.
std::uint32_t OutputOf(std::uint64_t Rax, int Width);
