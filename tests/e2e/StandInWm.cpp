#include "StandInWm.h"

#include <cstdio>
#include <cstdlib>

namespace
{

bool Refused = false;

int NoteError(Display*, XErrorEvent*)
{
    // A window gone before its request is handled is no reason to stop.
    return 0;
}

int OnlyRedirectFails(Display*, XErrorEvent*)
{
    Refused = true;
    return 0;
}

} // namespace

int SoleArgument(int Argc, char** Argv, const char* Meaning)
{
    if (Argc != 2) {
        std::fprintf(stderr, "usage: %s %s\n", Argv[0], Meaning);
        return -1;
    }
    return std::atoi(Argv[1]);
}

Display* BecomeWindowManager()
{
    Display* Server = XOpenDisplay(nullptr);
    if (!Server) {
        std::fprintf(stderr, "cannot open the display\n");
        return nullptr;
    }
    // Only one client may redirect the root's requests: the server refuses a second.
    XSetErrorHandler(OnlyRedirectFails);
    XSelectInput(Server, DefaultRootWindow(Server), SubstructureRedirectMask);
    XSync(Server, False);
    if (Refused) {
        std::fprintf(stderr, "another window manager runs\n");
        XCloseDisplay(Server);
        return nullptr;
    }
    XSetErrorHandler(NoteError);
    return Server;
}
