// padloom: the command users run, and the only file that carries the port capability. It maps
// nothing but the C and C++ runtimes. It starts the port reader, gives up every right of its
// own, and only then becomes the window program, which maps the window system (see Launch.h).
#include "Launch.h"

int main(int Argc, char** Argv)
{
    return Launch(Argc, Argv);
}
