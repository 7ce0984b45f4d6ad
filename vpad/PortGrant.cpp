/*
 * Models the kernel's port checks and its ioperm and iopl calls, returning 0 or the negative errno
 * the kernel would.
 */
#include "PortGrant.h"

#include <cerrno>

bool TPortGrant::Allows(std::uint16_t Port, int Width) const
{
    for (int Offset = 0; Offset < Width; ++Offset) {
        const unsigned long At = static_cast<unsigned long>(Port) + Offset;
        // The processor checks a bit per byte; past the last port there is none to allow it.
        if (At >= PortCount)
            return false;
        // Level 3 allows every port, whatever the bitmap says.
        if (Level < MaxLevel && !Open[At])
            return false;
    }
    return true;
}

long ApplyIoperm(TPortGrant& Grant, unsigned long From, unsigned long Count, unsigned long TurnOn,
                 bool Refuse)
{
    // A range whose end wraps past the largest value is refused before the bound check could be
    // fooled by the wrap.
    if (From + Count <= From && Count != 0)
        return -EINVAL;
    if (From + Count > TPortGrant::PortCount)
        return -EINVAL;
    // Only turning ports on is refused; turning them off succeeds either way.
    if (TurnOn && Refuse)
        return -EPERM;
    for (unsigned long Port = From; Port < From + Count; ++Port)
        Grant.Open[Port] = TurnOn != 0;
    return 0;
}

long ApplyIopl(TPortGrant& Grant, unsigned long Level, bool Refuse)
{
    if (Level > TPortGrant::MaxLevel)
        return -EINVAL;
    // Lowering or keeping the level succeeds even when refusing.
    if (Level > Grant.Level && Refuse)
        return -EPERM;
    Grant.Level = Level;
    return 0;
}
