#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Cuts the bytes of a command file or pipe into lines. A line counts only once its newline
// has come; a line longer than MaxLine is refused whole, and its bytes are not kept while the
// rest of it goes by.
class TLineAssembler
{
public:
    static constexpr std::size_t MaxLine = 4096; // bytes, the newline not counted

    struct TLine {
        std::string Text; // empty when too long
        bool TooLong = false;
        friend bool operator==(const TLine&, const TLine&) = default;
    };

    std::vector<TLine> Feed(std::string_view Chunk);

    // The writer has gone, or the file was rewritten: what is left of a line will never be
    // finished. Gives it, if there was one, to be told about.
    std::optional<std::string> DropUnfinished();

private:
    std::string Partial_;
    bool Skipping_ = false; // inside a line already refused as too long
};

// Text fit to echo on a terminal: control bytes as \xNN, at most Limit bytes, then "...".
std::string Printable(std::string_view Text, std::size_t Limit = 80);
