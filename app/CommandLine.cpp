/*
 * Scans the arguments left to right and acts on the first one it knows. Help or version prints to
 * stdout and yields 0. An unknown double-dash option is reported on stderr and yields 2. Anything
 * else, including a lone "--" and one-dash options, passes, and nullopt tells the caller to go on.
 */
#include "CommandLine.h"

#include <cstdio>
#include <string_view>

namespace
{

constexpr int UsageErrorStatus = 2;

constexpr const char* Help =
    "Usage: padloom [options]\n"
    "Tests a Super Nintendo game pad wired to a PC parallel port.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Displays help on commandline options.\n"
    "  -v, --version  Displays version information.\n"
    "\n"
    "Qt's standard options, such as -platform NAME or -style NAME, go to Qt.\n";

} // namespace

std::optional<int> ReadCommandLine(int Argc, char** Argv)
{
    for (int Index = 1; Index < Argc; ++Index) {
        const std::string_view Argument = Argv[Index];
        if (Argument == "--help" || Argument == "-h") {
            std::fputs(Help, stdout);
            return 0;
        }
        if (Argument == "--version" || Argument == "-v") {
            std::printf("padloom %s\n", PADLOOM_VERSION);
            return 0;
        }
        if (Argument.starts_with("--") && Argument.size() > 2) {
            // Argv[Index] + 2 drops the dashes, so --foo is reported as 'foo'.
            std::fprintf(stderr, "padloom: Unknown option '%s'.\n", Argv[Index] + 2);
            return UsageErrorStatus;
        }
    }
    return std::nullopt;
}
