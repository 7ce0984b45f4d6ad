#include "Launch.h"

#include "CommandLine.h"
#include "Identity.h"
#include "KernelPorts.h"
#include "NotStarting.h"
#include "SecureStartup.h"
#include "WindowHandOff.h"

#include <string>
#include <unistd.h>

int Launch(int Argc, char** Argv, TAfterSplit AfterSplit)
{
    // Its own options need nothing of what follows.
    if (const auto Done = ReadCommandLine(Argc, Argv))
        return *Done;
    const TIdentityChoice Identity = ChooseIdentity(getuid(), LauncherVariables());
    if (Identity.Kind == TIdentityChoice::ikRefuse)
        return NotStarting(Identity.Refusal);
    // Taken while every right the program started with is still held.
    const bool Raised = HoldsRaisedRights();

    // The port right goes to the reader, a process of its own; this one gives up its own and
    // every other right while the reader locks itself down.
    std::string Refusal;
    TPortReader Reader = SplitPortReader(PadPortRanges(), Identity, Raised, Refusal);
    if (Reader.Channel < 0)
        return NotStarting(Refusal);
    if (AfterSplit)
        AfterSplit(Reader);
    if (!GiveUpRaisedRights(Identity, Raised, Refusal) || !AwaitPortReader(Reader, Refusal))
        return NotStarting(Refusal);
    ExecWindowProgram(Argc, Argv, Reader.Channel, Refusal);
    return NotStarting(Refusal);
}
