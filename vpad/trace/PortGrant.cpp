/*
 * Models the kernel's port-rights checks on a TPortGrant without touching real ports. ApplyIoperm
 * and ApplyIopl change the grant and return what the system call would, and AnswerPortRequest
 * decodes trapped register arguments into them. ApplyCapset and FollowRealRights shrink the
 * simulated CAP_SYS_RAWIO that both calls check. RawIoFromStatus reads the real capability from
 * /proc status text for FollowRealRights.
 */
#include "PortGrant.h"

#include <cerrno>
#include <charconv>
#include <linux/capability.h>

namespace
{

constexpr std::uint64_t RawIoBit = std::uint64_t{1} << CAP_SYS_RAWIO;

bool MayRaise(const TPortGrant& Grant, bool Refuse)
{
    return !Refuse && Grant.RawIo.Effective;
}

// The hexadecimal mask on the line that starts with Key, e.g. "CapEff:\t000001ffffffffff".
std::optional<std::uint64_t> MaskAfter(std::string_view Status, std::string_view Key)
{
    for (std::size_t At = 0; At < Status.size();) {
        std::size_t End = Status.find('\n', At);
        if (End == std::string_view::npos)
            End = Status.size();
        std::string_view Line = Status.substr(At, End - At);
        At = End + 1;
        if (!Line.starts_with(Key))
            continue;
        Line.remove_prefix(Key.size());
        while (!Line.empty() && (Line.front() == '\t' || Line.front() == ' '))
            Line.remove_prefix(1);
        std::uint64_t Mask = 0;
        // Only the first line starting with Key counts: a mask there that does not parse gives
        // nothing, and no later line is tried.
        const auto Parsed = std::from_chars(Line.data(), Line.data() + Line.size(), Mask, 16);
        if (Parsed.ec != std::errc{})
            return std::nullopt;
        return Mask;
    }
    return std::nullopt;
}

} // namespace

bool TPortGrant::Allows(std::uint16_t Port, int Width) const
{
    for (int Offset = 0; Offset < Width; ++Offset) {
        const unsigned long At = static_cast<unsigned long>(Port) + Offset;
        // The processor checks a bit per byte; past the last port there is none to allow it.
        if (At >= PortCount)
            return false;
        // At level 3 the bitmap is not consulted, but the range check above still holds: Port
        // 0xFFFF with Width 2 reaches 0x10000 and is refused.
        if (Level < MaxLevel && !Open[At])
            return false;
    }
    return true;
}

long ApplyIoperm(TPortGrant& Grant, unsigned long From, unsigned long Count, int TurnOn,
                 bool Refuse)
{
    // An empty or wrapping range is refused, as is one past the last port.
    if (From + Count <= From || From + Count > TPortGrant::PortCount)
        return -EINVAL;
    // Turning ports off needs no capability.
    if (TurnOn && !MayRaise(Grant, Refuse))
        return -EPERM;
    for (unsigned long Port = From; Port < From + Count; ++Port)
        Grant.Open[Port] = TurnOn != 0;
    return 0;
}

long ApplyIopl(TPortGrant& Grant, unsigned int Level, bool Refuse)
{
    if (Level > TPortGrant::MaxLevel)
        return -EINVAL;
    // Keeping or lowering the level never needs the capability.
    if (Level > Grant.Level && !MayRaise(Grant, Refuse))
        return -EPERM;
    Grant.Level = Level;
    return 0;
}

long AnswerPortRequest(TPortGrant& Grant, const TPortRequestCall& Call, bool Refuse)
{
    std::uint64_t Argument[3];
    for (int Index = 0; Index < 3; ++Index)
        Argument[Index] = Call.Entry32 ? Call.Arguments[Index] & 0xFFFFFFFF : Call.Arguments[Index];
    if (Call.Iopl)
        return ApplyIopl(Grant, static_cast<unsigned int>(Argument[0]), Refuse);
    // Example: an ioperm turn_on of 0x100000000 truncates to 0, so the call turns ports off.
    return ApplyIoperm(Grant, Argument[0], Argument[1],
                       static_cast<int>(static_cast<std::uint32_t>(Argument[2])), Refuse);
}

void ApplyCapset(TPortGrant& Grant, const TRawIo& Requested)
{
    // A set can only shrink, and the effective set stays within the permitted one.
    Grant.RawIo.Permitted = Grant.RawIo.Permitted && Requested.Permitted;
    // Effective is clipped by the new Permitted, so a request of {Effective true, Permitted false}
    // drops both.
    Grant.RawIo.Effective = Grant.RawIo.Permitted && Requested.Effective;
}

void FollowRealRights(TPortGrant& Grant, const TRawIo& Real)
{
    // Without the right at exec, the simulated right does not follow the real one, which a program
    // lacking it would otherwise lose at once.
    if (!Grant.RealRawIoAtExec)
        return;
    Grant.RawIo.Permitted = Grant.RawIo.Permitted && Real.Permitted;
    Grant.RawIo.Effective = Grant.RawIo.Effective && Real.Effective;
}

std::optional<TRawIo> RawIoFromStatus(std::string_view Status)
{
    const auto Effective = MaskAfter(Status, "CapEff:");
    const auto Permitted = MaskAfter(Status, "CapPrm:");
    if (!Effective || !Permitted)
        return std::nullopt;
    // CAP_SYS_RAWIO is bit 17, so a mask such as "000001ffffffffff" has it set.
    return TRawIo{(*Effective & RawIoBit) != 0, (*Permitted & RawIoBit) != 0};
}
