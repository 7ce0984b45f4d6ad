#include "about.h"
#include "Application.h"
#include "CommandLine.h"
#include "DisplayReach.h"
#include "Identity.h"
#include "LoaderEnvironment.h"
#include "Pad.h"
#include "padloom.h"
#include "PortReader.h"
#include "PortReaderChannel.h"
#include "SecureStartup.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{

int NotStarting(const std::string& Reason)
{
    std::fprintf(stderr, "padloom: %s; not starting\n", Reason.c_str());
    return 1;
}

} // namespace

int main(int Argc, char** Argv)
{
    // Its own options need nothing of what follows.
    if (const auto Done = ReadCommandLine(Argc, Argv))
        return *Done;
    // Whom to run as is settled first: as root with no user to go back to, nothing starts.
    const TIdentityChoice Identity = ChooseIdentity(getuid(), LauncherVariables());
    if (Identity.Kind == TIdentityChoice::ikRefuse)
        return NotStarting(Identity.Refusal);
    // Taken while every right the program started with is still held.
    const bool Raised = StartedWithRights();

    // The port right goes to the reader, a process of its own; this one gives up its own and
    // every other right before the window system, and anything it loads, can run.
    std::string Refusal;
    TPortReader Reader = SplitPortReader(PadPortRanges(), Identity, Refusal);
    if (Reader.Channel < 0)
        return NotStarting(Refusal);
    // Both processes lock themselves down at once; the window waits for the reader only after.
    if (!SecureStartup(Identity, Raised, Refusal) || !AwaitPortReader(Reader, Refusal))
        return NotStarting(Refusal);
    UsePortReader(Reader.Channel);

    int QtArgc = ArgumentsForQt(Argc);
    // Without a display Qt would abort with a page of its own; one line says it better.
    if (std::string Why; !DisplayReachable(QtArgc, Argv, Why)) {
        std::fprintf(stderr, "padloom: %s; not starting\n", Why.c_str());
        return 1;
    }
    TApplication Application(QtArgc, Argv);
    Application.SetTitle("Padloom");
    Application.CreateForm(FormControl);
    Application.CreateForm(FormAbout);
    Application.Run();
    return 0;
}
