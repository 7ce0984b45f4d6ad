#include "about.h"
#include "Application.h"
#include "DisplayReach.h"
#include "LoaderEnvironment.h"
#include "Pad.h"
#include "padloom.h"
#include "SecureStartup.h"

#include <cstdio>
#include <string>

int main(int Argc, char** Argv)
{
    // The port request comes first, while rights may be held; then everything else is given
    // up. The window system must never run with raised rights.
    std::string Refusal;
    if (!SecureStartup(PadPortRanges(), Refusal)) {
        std::fprintf(stderr, "padloom: %s; not starting\n", Refusal.c_str());
        return 1;
    }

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
