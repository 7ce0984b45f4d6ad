#pragma once

#include <optional>
#include <string>
#include <vector>

// The cable's command line as given, before any of its values is judged.
struct TCableCommandLine {
    std::string Dir;                 // where the port files are served
    std::string Pad;                 // the port the pad hangs on at the start
    std::optional<std::string> Card; // a card's port served besides the three
    std::optional<std::string> Commands, Json, Log;
    std::vector<std::string> Command; // the program and its arguments
};

// Reads argv into Line. Gives the cable's exit status when it is done already: the help asked
// for and printed, or a usage error reported on stderr.
std::optional<int> ReadCableCommandLine(int argc, char* argv[], TCableCommandLine& Line);

// "padloom-cable: Message" on stderr; the status of a usage error.
int CableUsageError(const std::string& Message);
