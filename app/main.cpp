#include "about.h"
#include "Application.h"
#include "Pad.h"
#include "padloom.h"
#include "PortAccess.h"

#include <array>
#include <cstdio>

namespace
{

// Every port the pad reader can touch: the data and status registers of each choosable port.
std::array<TPortRange, PortChoices.size()> PadPorts()
{
    std::array<TPortRange, PortChoices.size()> Ranges{};
    for (std::size_t Index = 0; Index < PortChoices.size(); ++Index)
        Ranges[Index] = {PortChoices[Index], static_cast<std::uint16_t>(StatusOffset + 1)};
    return Ranges;
}

} // namespace

int main(int Argc, char** Argv)
{
    // Port rights can only be had while the process still holds its capabilities. Where the
    // kernel refuses, the program still runs and each poll reports the refusal.
    const auto Ranges = PadPorts();
    AcquirePortAccess(Ranges);
    // The window system must never run with raised rights: give them all up first.
    if (!DropAllCapabilities()) {
        std::fputs("padloom: cannot give up raised rights; not starting\n", stderr);
        return 1;
    }

    TApplication Application(Argc, Argv);
    Application.SetTitle("Padloom");
    Application.CreateForm(FormControl);
    Application.CreateForm(FormAbout);
    Application.Run();
    return 0;
}
