/*
 * Asks for access to each port choice's registers, then gives up capabilities, and refuses to
 * start when that fails.
 */
#include "StartUp.h"

#include "Pad.h"
#include "PortAccess.h"

#include <array>
#include <cstdio>

bool StartUp()
{
    std::array<TPortRange, PortChoices.size()> Ranges{};
    for (std::size_t Index = 0; Index < PortChoices.size(); ++Index)
        Ranges[Index] = {PortChoices[Index], static_cast<std::uint16_t>(StatusOffset + 1)};
    AcquirePortAccess(Ranges);
    if (!DropAllCapabilities()) {
        std::fputs("padloom: cannot give up raised rights; not starting\n", stderr);
        return false;
    }
    return true;
}
