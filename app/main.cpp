// The window program: Padloom's windows, started by the launcher (launcher.cpp) once it has given
// up every right. It is never given any: it refuses to run with one.
#include "about.h"
#include "Application.h"
#include "DisplayReach.h"
#include "NotStarting.h"
#include "padloom.h"
#include "WindowHandOff.h"

#include <string>

int main(int Argc, char** Argv)
{
    if (std::string Refusal; !StartWindowProgram(Refusal))
        return NotStarting(Refusal);

    // Without a display Qt would abort with a page of its own; one line says it better.
    if (std::string Why; !DisplayReachable(Argc, Argv, Why))
        return NotStarting(Why);
    TApplication Application(Argc, Argv);
    Application.SetTitle("Padloom");
    Application.CreateForm(FormControl);
    Application.CreateForm(FormAbout);
    Application.Run();
    return 0;
}
