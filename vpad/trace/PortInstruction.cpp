#include "PortInstruction.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr std::uint8_t OperandSizePrefix = 0x66;

// Prefixes that change nothing for IN/OUT: address size, segment overrides, REP/REPNE. LOCK is
// not among them: the processor refuses it here.
bool IsInertPrefix(std::uint8_t Byte)
{
    switch (Byte) {
    case 0x67:
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:
    case 0xF2:
    case 0xF3:
        return true;
    default:
        return false;
    }
}

bool IsRex(std::uint8_t Byte)
{
    return (Byte & 0xF0) == 0x40;
}

constexpr std::uint8_t RexW = 0x08;

} // namespace

std::optional<TPortInstruction> DecodePortInstruction(std::span<const std::uint8_t> Code,
                                                      TCodeSize Size)
{
    bool OperandSize16 = false;
    std::uint8_t Rex = 0;
    std::size_t At = 0;
    for (; At < Code.size() && At < MaxInstructionLength; ++At) {
        const std::uint8_t Byte = Code[At];
        if (Byte == OperandSizePrefix) {
            OperandSize16 = true;
            Rex = 0; // a REX only counts right before the opcode
        } else if (IsInertPrefix(Byte)) {
            Rex = 0;
        } else if (Size == TCodeSize::Bits64 && IsRex(Byte)) {
            Rex = Byte;
        } else {
            break;
        }
    }
    if (At >= Code.size() || At >= MaxInstructionLength)
        return std::nullopt;

    const std::uint8_t Opcode = Code[At];
    // E4-E7 take the port from an imm8, EC-EF from DX; bit 0 picks byte or wider, bit 1 OUT.
    if ((Opcode & 0xF4) != 0xE4)
        return std::nullopt;

    TPortInstruction Result;
    Result.ImmediatePort = (Opcode & 0x08) == 0;
    Result.In = (Opcode & 0x02) == 0;
    // REX.W does not make a 64-bit port access; it only overrides the 0x66 prefix, which swaps
    // the segment's default operand size between 16 and 32 bits.
    const bool Default16 = Size == TCodeSize::Bits16;
    const bool Wide16 = (OperandSize16 && !(Rex & RexW)) != Default16;
    Result.Width = (Opcode & 0x01) == 0 ? 1 : (Wide16 ? 2 : 4);
    std::size_t Length = At + 1;
    if (Result.ImmediatePort) {
        if (Length >= Code.size())
            return std::nullopt;
        Result.Immediate = Code[Length];
        ++Length;
    }
    if (Length > MaxInstructionLength)
        return std::nullopt;
    Result.Length = static_cast<int>(Length);
    return Result;
}

std::uint64_t NextInstruction(std::uint64_t Ip, int Length, TCodeSize Size)
{
    const std::uint64_t Next = Ip + static_cast<unsigned>(Length);
    switch (Size) {
    case TCodeSize::Bits32:
        return Next & 0xFFFF'FFFF;
    case TCodeSize::Bits16:
        return Next & 0xFFFF;
    default:
        return Next;
    }
}

std::uint16_t PortOf(const TPortInstruction& Instruction, std::uint64_t Rdx)
{
    return Instruction.ImmediatePort ? Instruction.Immediate : static_cast<std::uint16_t>(Rdx);
}

std::uint64_t MergeInput(std::uint64_t Rax, std::uint32_t Value, int Width)
{
    switch (Width) {
    case 1:
        return (Rax & ~std::uint64_t{0xFF}) | (Value & 0xFF);
    case 2:
        return (Rax & ~std::uint64_t{0xFFFF}) | (Value & 0xFFFF);
    default:
        return Value;
    }
}

std::uint32_t OutputOf(std::uint64_t Rax, int Width)
{
    switch (Width) {
    case 1:
        return static_cast<std::uint32_t>(Rax & 0xFF);
    case 2:
        return static_cast<std::uint32_t>(Rax & 0xFFFF);
    default:
        return static_cast<std::uint32_t>(Rax);
    }
}

std::size_t ReadProgramBytes(std::uint64_t Address, std::span<std::uint8_t> Code,
                             const TBulkRead& Bulk, const TWordPeek& Peek)
{
    const std::size_t Read = Bulk(Address, Code);
    if (Read > 0)
        return Read;
    constexpr std::uint64_t WordSize = sizeof(std::uint64_t);
    const std::uint64_t End = Address + Code.size();
    std::size_t Got = 0;
    for (std::uint64_t Word = Address & ~(WordSize - 1); Word < End; Word += WordSize) {
        const std::optional<std::uint64_t> Value = Peek(Word);
        if (!Value)
            break;
        std::uint8_t Bytes[WordSize];
        std::memcpy(Bytes, &*Value, WordSize);
        // The part of this word that lies in [Address, End).
        const std::uint64_t From = std::max(Word, Address);
        const std::uint64_t To = std::min(Word + WordSize, End);
        std::memcpy(Code.data() + (From - Address), Bytes + (From - Word), To - From);
        Got = static_cast<std::size_t>(To - Address);
    }
    return Got;
}
