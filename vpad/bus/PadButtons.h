#pragma once

#include "Clock.h"
#include "PadHardware.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pad's twelve buttons as the virtual pad's users name them, and where their state comes
// from: a script of timed presses for tests, commands from a file or pipe, and the button window.

// The buttons in the order the pad reports them: bit n of a held set is button n. Written from
// the pad's report, apart from the reader's own list, so that the virtual pad judges it alone;
// in a namespace of its own, so that a program linking both lists never mixes them up.
namespace vpad
{
enum TPadButton : std::uint8_t {
    pbB,
    pbY,
    pbSelect,
    pbStart,
    pbUp,
    pbDown,
    pbLeft,
    pbRight,
    pbA,
    pbX,
    pbL,
    pbR,
};
inline constexpr int PadButtonCount = PadHardware::ReportLength;
static_assert(pbR + 1 == PadButtonCount, "one name for every button the pad reports");
} // namespace vpad

// Names in report order (index = vpad::TPadButton).
inline constexpr std::array<std::string_view, vpad::PadButtonCount> ButtonNames{
    "B", "Y", "Select", "Start", "Up", "Down", "Left", "Right", "A", "X", "L", "R"};

// Case-insensitive; nothing for an unknown name.
std::optional<int> ButtonFromName(std::string_view Name);

// "A Start" style list of the buttons set in Held, in report order; "none" when empty.
std::string DescribeButtons(std::uint16_t Held);

struct TButtonEvent {
    std::chrono::milliseconds At; // after the program's start
    int Button;
    bool Press;
    friend bool operator==(const TButtonEvent&, const TButtonEvent&) = default;
};

// The latest time a script may name: a day, so that every time stays far from overflowing.
inline constexpr std::chrono::milliseconds LongestScriptTime = std::chrono::hours(24);

// "200:+A,400:-A": at 200 ms press A, at 400 ms release it. Events may come in any order.
// On a malformed entry, or a time past LongestScriptTime, gives nothing and says why in Error.
std::optional<std::vector<TButtonEvent>> ParseScript(std::string_view Text, std::string& Error);

// One command line of the watched file or pipe: "press A", "release A", "release all".
struct TButtonCommand {
    int Button; // AllButtons for "all"
    bool Press;
    friend bool operator==(const TButtonCommand&, const TButtonCommand&) = default;
};
inline constexpr int AllButtons = -1;
std::optional<TButtonCommand> ParseCommand(std::string_view Line);

// The buttons held on the virtual pad. Any thread may press and release; the tracer samples.
class TButtonSource
{
public:
    void SetScript(std::vector<TButtonEvent> Events, TClock::time_point Start);
    // The held buttons at Now, after playing every script event due by then.
    std::uint16_t Sample(TClock::time_point Now);
    std::uint16_t Held() const { return Held_.load(std::memory_order_relaxed); }
    void Apply(const TButtonCommand& Command);

private:
    std::atomic<std::uint16_t> Held_{0};
    std::mutex ScriptLock_;
    std::vector<TButtonEvent> Script_; // sorted by time
    std::size_t NextEvent_ = 0;
    TClock::time_point Start_{};
};
