/*
 * Finds the first line of the status file that starts with Name and a colon, and joins that line's
 * remaining words with commas.
 */
#include "ProcStatus.h"

#include <fstream>
#include <sstream>

std::string ProcStatusField(const std::string& Name, const std::string& Process)
{
    std::ifstream Status("/proc/" + Process + "/status");
    const std::string Prefix = Name + ":";
    for (std::string Line; std::getline(Status, Line);) {
        // The colon in Prefix keeps "Cap" from matching "CapEff".
        if (Line.compare(0, Prefix.size(), Prefix) != 0)
            continue;
        std::istringstream Words(Line.substr(Prefix.size()));
        std::string Value;
        for (std::string Word; Words >> Word;)
            Value += (Value.empty() ? "" : ",") + Word;
        return Value;
    }
    // Also reached when the file cannot be opened.
    return {};
}
