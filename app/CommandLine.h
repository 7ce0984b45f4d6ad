#pragma once

#include <optional>

// The program's own options, read before anything else runs and without Qt, so that asking for
// them starts nothing, loads no plugin and opens no window: --help (-h) and --version (-v).
// Qt's standard options, written with one dash (-platform offscreen, -style NAME), are left to
// Qt; any other option of two dashes is an error. Gives the exit status when the program is
// done: the help or the version printed, or a usage error reported on stderr.
std::optional<int> ReadCommandLine(int Argc, char** Argv);
