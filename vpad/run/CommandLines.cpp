/*
 * Splits incoming byte chunks into newline-ended lines, carrying an unfinished tail in Partial_
 * from one call to the next and marking lines longer than MaxLine as refused; Printable escapes
 * control bytes so text can be echoed.
 */
#include "CommandLines.h"

#include <cstdio>

std::vector<TLineAssembler::TLine> TLineAssembler::Feed(std::string_view Chunk)
{
    std::vector<TLine> Lines;
    while (!Chunk.empty()) {
        const std::size_t End = Chunk.find('\n');
        const std::string_view Piece = Chunk.substr(0, End);
        if (!Skipping_) {
            // The check comes before appending, so a line of exactly MaxLine bytes is kept; past
            // that, Skipping_ discards its bytes until the newline.
            if (Partial_.size() + Piece.size() > MaxLine) {
                Skipping_ = true;
                Partial_.clear();
            } else {
                Partial_.append(Piece);
            }
        }
        if (End == std::string_view::npos)
            break;
        // A refused line yields one TooLong entry with empty text, however many chunks it spanned.
        Lines.push_back(Skipping_ ? TLine{{}, true} : TLine{std::move(Partial_), false});
        Partial_.clear();
        Skipping_ = false;
        Chunk.remove_prefix(End + 1);
    }
    return Lines;
}

std::optional<std::string> TLineAssembler::DropUnfinished()
{
    const bool Had = !Partial_.empty() || Skipping_;
    std::string Left = std::move(Partial_);
    Partial_.clear();
    Skipping_ = false;
    if (!Had)
        return std::nullopt;
    return Left;
}

std::string Printable(std::string_view Text, std::size_t Limit)
{
    std::string Result;
    for (const char Char : Text) {
        if (Result.size() >= Limit) {
            Result += "...";
            break;
        }
        const auto Byte = static_cast<unsigned char>(Char);
        if (Byte < 0x20 || Byte == 0x7F) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\x%02x", Byte);
            Result += Escape;
        } else {
            Result += Char;
        }
    }
    return Result;
}
