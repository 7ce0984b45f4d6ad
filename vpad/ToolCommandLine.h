#pragma once

#include <optional>
#include <string>
#include <vector>

// The tool's command line as given, before any of its values is judged.
struct TToolCommandLine {
    std::vector<std::string> Command; // the program and its arguments
    std::string Port;
    bool RefuseAccess = false;
    std::optional<std::string> Script, Commands, Json, Vcd;
    bool Window = false;
    bool CheckDirect = false;
};

// Reads argv into Line. Gives the tool's exit status when it is done already: the help asked
// for and printed, or a usage error reported on stderr.
std::optional<int> ReadToolCommandLine(int argc, char* argv[], TToolCommandLine& Line);

// "padloom-vpad: Message" on stderr; the status of a usage error.
int UsageError(const std::string& Message);
