/*
 * Matches a --port text against each known base by comparing it with the base's lower-case
 * hexadecimal form.
 */
#include "Options.h"

#include "ParallelPorts.h"

#include <cctype>
#include <cstdio>
#include <string>

std::optional<std::uint16_t> ParsePort(std::string_view Text)
{
    // The prefix is dropped only when something follows it, so "0x" alone matches nothing.
    if (Text.size() > 2 && Text[0] == '0' && (Text[1] == 'x' || Text[1] == 'X'))
        Text.remove_prefix(2);
    std::string Lower;
    for (const char Char : Text)
        Lower += static_cast<char>(std::tolower(static_cast<unsigned char>(Char)));
    for (const std::uint16_t Base : TParallelPorts::Bases) {
        char Name[8];
        std::snprintf(Name, sizeof Name, "%x", Base);
        if (Lower == Name)
            return Base;
    }
    return std::nullopt;
}
