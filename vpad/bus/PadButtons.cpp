/*
 * Parses button names, timed scripts and typed press or release commands, and keeps the held
 * buttons as a bitmask with one bit per button index. SetScript installs a time-sorted event list
 * and its start; each Sample applies, under the script lock, every event due by Now, then reads
 * the held mask. Apply sets or clears bits with atomic or/and operations.
 */
#include "PadButtons.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace
{

bool EqualNoCase(std::string_view Left, std::string_view Right)
{
    // The four-iterator form makes names of different lengths unequal rather than reading past the
    // shorter one.
    return std::equal(Left.begin(), Left.end(), Right.begin(), Right.end(), [](char A, char B) {
        return std::tolower(static_cast<unsigned char>(A)) ==
               std::tolower(static_cast<unsigned char>(B));
    });
}

std::string_view Trim(std::string_view Text)
{
    while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.front())))
        Text.remove_prefix(1);
    while (!Text.empty() && std::isspace(static_cast<unsigned char>(Text.back())))
        Text.remove_suffix(1);
    return Text;
}

std::uint16_t BitOf(int Button)
{
    return static_cast<std::uint16_t>(1u << Button);
}

// The low PadButtonCount bits set, one per button index.
constexpr std::uint16_t AllBits = (1u << vpad::PadButtonCount) - 1;

} // namespace

std::optional<int> ButtonFromName(std::string_view Name)
{
    // Case-insensitive; the first matching name gives the index.
    for (std::size_t Index = 0; Index < ButtonNames.size(); ++Index)
        if (EqualNoCase(Name, ButtonNames[Index]))
            return static_cast<int>(Index);
    return std::nullopt;
}

std::string DescribeButtons(std::uint16_t Held)
{
    std::string Text;
    for (int Index = 0; Index < vpad::PadButtonCount; ++Index) {
        if (!(Held & BitOf(Index)))
            continue;
        if (!Text.empty())
            Text += ' ';
        Text += ButtonNames[Index];
    }
    // Bits above the last button index are never described.
    return Text.empty() ? "none" : Text;
}

std::optional<std::vector<TButtonEvent>> ParseScript(std::string_view Text, std::string& Error)
{
    std::vector<TButtonEvent> Events;
    // Only trailing whitespace ends the loop, so a trailing comma is accepted, while an empty
    // entry between two commas has no colon and is an error.
    while (!Trim(Text).empty()) {
        const std::size_t Comma = Text.find(',');
        const std::string_view Entry = Trim(Text.substr(0, Comma));
        Text = Comma == std::string_view::npos ? std::string_view{} : Text.substr(Comma + 1);

        const std::size_t Colon = Entry.find(':');
        long long Milliseconds = -1;
        const std::string_view Time = Trim(Entry.substr(0, Colon));
        // The parse must use the whole time field, so "12ms" fails; too large a number fails with
        // an error code.
        const auto Parsed = std::from_chars(Time.data(), Time.data() + Time.size(), Milliseconds);
        std::string_view Action =
            Colon == std::string_view::npos ? std::string_view{} : Trim(Entry.substr(Colon + 1));
        // The action needs a sign and at least one name character, so "+" alone is refused.
        if (Colon == std::string_view::npos || Parsed.ec != std::errc{} ||
            Parsed.ptr != Time.data() + Time.size() || Milliseconds < 0 || Action.size() < 2 ||
            (Action[0] != '+' && Action[0] != '-')) {
            Error =
                "expected TIME_MS:+BUTTON or TIME_MS:-BUTTON, got \"" + std::string(Entry) + "\"";
            return std::nullopt;
        }
        if (Milliseconds > LongestScriptTime.count()) {
            Error = "\"" + std::string(Entry) + "\" is later than a day (" +
                    std::to_string(LongestScriptTime.count()) + " ms)";
            return std::nullopt;
        }
        const std::optional<int> Button = ButtonFromName(Action.substr(1));
        if (!Button) {
            Error = "unknown button \"" + std::string(Action.substr(1)) + "\"";
            return std::nullopt;
        }
        Events.push_back({std::chrono::milliseconds(Milliseconds), *Button, Action[0] == '+'});
    }
    // A stable sort keeps entries with the same time in their written order, so "5:+X, 5:-X"
    // presses, then releases.
    std::stable_sort(Events.begin(), Events.end(),
                     [](const TButtonEvent& A, const TButtonEvent& B) { return A.At < B.At; });
    return Events;
}

std::optional<TButtonCommand> ParseCommand(std::string_view Line)
{
    Line = Trim(Line);
    // Verb and name are split at the first space or tab; a single word is no command.
    const std::size_t Space = Line.find_first_of(" \t");
    if (Space == std::string_view::npos)
        return std::nullopt;
    const std::string_view Verb = Line.substr(0, Space);
    const std::string_view Name = Trim(Line.substr(Space));
    bool Press;
    if (EqualNoCase(Verb, "press"))
        Press = true;
    else if (EqualNoCase(Verb, "release"))
        Press = false;
    else
        return std::nullopt;
    // "all" is tested before the button names, so it always means every button.
    if (EqualNoCase(Name, "all"))
        return TButtonCommand{AllButtons, Press};
    const std::optional<int> Button = ButtonFromName(Name);
    if (!Button)
        return std::nullopt;
    return TButtonCommand{*Button, Press};
}

void TButtonSource::SetScript(std::vector<TButtonEvent> Events, TClock::time_point Start)
{
    std::lock_guard Guard(ScriptLock_);
    Script_ = std::move(Events);
    NextEvent_ = 0;
    Start_ = Start;
}

std::uint16_t TButtonSource::Sample(TClock::time_point Now)
{
    {
        std::lock_guard Guard(ScriptLock_);
        // One call catches up on every event due since the last; NextEvent_ only moves forward, so
        // each event is applied once until SetScript resets it.
        while (NextEvent_ < Script_.size() && Start_ + Script_[NextEvent_].At <= Now) {
            const TButtonEvent& Event = Script_[NextEvent_++];
            Apply({Event.Button, Event.Press});
        }
    }
    return Held();
}

void TButtonSource::Apply(const TButtonCommand& Command)
{
    // The AllButtons value stands for every bit at once.
    const std::uint16_t Bits = Command.Button == AllButtons ? AllBits : BitOf(Command.Button);
    if (Command.Press)
        Held_.fetch_or(Bits, std::memory_order_relaxed);
    else
        Held_.fetch_and(static_cast<std::uint16_t>(~Bits), std::memory_order_relaxed);
}
