#include "about.h"
#include "Application.h"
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
    TApplication Application(QtArgc, Argv);
    Application.SetTitle("Padloom");
    Application.CreateForm(FormControl);
    Application.CreateForm(FormAbout);
    Application.Run();
    return 0;
}
