#include "RunReport.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace
{

// Value with Digits decimals and a decimal point in every locale: the window's toolkit switches
// the process to the user's locale, and JSON knows no decimal comma.
std::string Number(double Value, int Digits = 1)
{
    char Text[64];
    const auto End =
        std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed, Digits);
    return End.ec == std::errc{} ? std::string(Text, End.ptr) : "null";
}

std::string JsonList(const std::vector<std::string>& Items)
{
    std::string Result = "[";
    for (const std::string& Item : Items)
        Result += (Result.size() > 1 ? ", " : "") + JsonString(Item);
    return Result + "]";
}

std::string JsonAccess(const TAccess& Access)
{
    return "{\"write\": " + std::string(Access.Write ? "true" : "false") +
           ", \"port\": " + std::to_string(Access.Port) +
           ", \"value\": " + std::to_string(Access.Value) +
           ", \"width\": " + std::to_string(Access.Width) +
           ", \"text\": " + JsonString(DescribeAccess(Access)) + "}";
}

// Milliseconds to the microsecond.
std::string JsonMilliseconds(const std::deque<double>& Values)
{
    std::string Result = "[";
    for (const double Value : Values)
        Result += (Result.size() > 1 ? ", " : "") + Number(Value, 3);
    return Result + "]";
}

std::string JsonOptional(const std::optional<double>& Value)
{
    return Value ? Number(*Value) : "null";
}

std::string JsonBool(bool Value)
{
    return Value ? "true" : "false";
}

std::string SignalName(int Signal)
{
    const char* Abbreviation = sigabbrev_np(Signal);
    return Abbreviation ? std::string("SIG") + Abbreviation : std::to_string(Signal);
}

} // namespace

TRunFigures FiguresOf(const TProtocolReport& Report, const std::optional<TRunEnd>& End)
{
    return {Report.WellFormed,
            Report.Malformed,
            Report.ReadsPerSecond,
            Report.IntervalMedianMs,
            Report.LastReadHeld,
            Report.LastReadBase,
            End};
}

std::string SummaryLine(const TProtocolReport& Report, std::string_view Tool)
{
    std::string Line = std::string(Tool) + ": " + std::to_string(Report.WellFormed) +
                       " reads well-formed, " + std::to_string(Report.Malformed) + " malformed, " +
                       std::to_string(Report.Outside) + " accesses outside reads";
    for (const auto& [Base, Count] : Report.ReadsPerPort)
        Line += "; " + Hex(Base, 3) + ": " + std::to_string(Count);
    if (Report.IntervalMedianMs)
        Line += "; interval median " + Number(*Report.IntervalMedianMs) + " ms, p90 " +
                Number(*Report.IntervalP90Ms) + " ms";
    if (Report.ReadsPerSecond)
        Line += ", " + Number(*Report.ReadsPerSecond) + " reads/s";
    Line += "; first access: " + (Report.First ? DescribeAccess(*Report.First) : "none");
    if (Report.LastReadHeld)
        Line += "; last read: " + DescribeButtons(*Report.LastReadHeld);
    return Line;
}

std::string EndLine(const TRunEnd& End, std::string_view Tool)
{
    if (!End.Signal)
        return {};
    return std::string(Tool) + ": the program was killed by signal " + std::to_string(End.Signal) +
           " (" + SignalName(End.Signal) + ")";
}

std::string JsonString(std::string_view Text)
{
    std::string Result = "\"";
    for (const char Char : Text) {
        if (Char == '"' || Char == '\\') {
            Result += '\\';
            Result += Char;
        } else if (static_cast<unsigned char>(Char) < 0x20) {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\u%04x", Char);
            Result += Escape;
        } else {
            Result += Char;
        }
    }
    return Result + "\"";
}

std::string ReportJson(const TProtocolReport& Report, const TTraceStats& Stats,
                       const TRunFacts& Facts, const std::optional<TRunEnd>& End,
                       const TJsonMembers& More)
{
    std::string Ports = "{";
    for (const auto& [Base, Count] : Report.ReadsPerPort)
        Ports += (Ports.size() > 1 ? ", " : "") + JsonString(Hex(Base, 3)) + ": " +
                 std::to_string(Count);
    Ports += "}";
    std::vector<std::string> Held;
    if (Report.LastReadHeld)
        for (int Index = 0; Index < vpad::PadButtonCount; ++Index)
            if (*Report.LastReadHeld & (1u << Index))
                Held.emplace_back(ButtonNames[Index]);
    const std::string PerAccess = Number(
        Stats.Emulated ? Stats.StopMicroseconds / static_cast<double>(Stats.Emulated) : 0.0, 2);

    std::string Json = "{\n";
    const auto Member = [&Json](const char* Name, const std::string& Value) {
        Json += (Json.size() > 2 ? ",\n  \"" : "  \"") + std::string(Name) + "\": " + Value;
    };
    Member("accesses", std::to_string(Report.Accesses));
    Member("wellFormed", std::to_string(Report.WellFormed));
    Member("malformed", std::to_string(Report.Malformed));
    Member("malformedFirst", JsonList(Report.MalformedFirst));
    Member("outside", std::to_string(Report.Outside));
    Member("outsideFirst", JsonList(Report.OutsideFirst));
    Member("readsPerPort", Ports);
    Member("intervalMedianMs", JsonOptional(Report.IntervalMedianMs));
    Member("intervalP90Ms", JsonOptional(Report.IntervalP90Ms));
    Member("lastIntervalsMs", JsonMilliseconds(Report.LastIntervalsMs));
    Member("readsPerSecond", JsonOptional(Report.ReadsPerSecond));
    Member("firstAccess", Report.First ? JsonAccess(*Report.First) : "null");
    Member("lastReadPressed", Report.LastReadHeld ? JsonList(Held) : "null");
    Member("running", JsonBool(!End));
    Member("padPort", std::to_string(Facts.PadPort));
    Member("accessRefused", JsonBool(Facts.AccessRefused));
    Member("portRequests", JsonList(Stats.Requests));
    Member("emulated", std::to_string(Stats.Emulated));
    Member("tracerMicrosecondsPerAccess", PerAccess);
    Member("faultsPassed", std::to_string(Stats.FaultsPassed));
    Member("signalsPassed", std::to_string(Stats.SignalsPassed));
    Member("exitStatus", End ? std::to_string(End->ExitStatus) : "null");
    Member("exitSignal", End && End->Signal ? JsonString(SignalName(End->Signal)) : "null");
    for (const auto& [Name, Value] : More)
        Member(Name.c_str(), Value);
    return Json + "\n}\n";
}

std::string JsonNumber(double Value, int Digits)
{
    return Number(Value, Digits);
}

void TFiguresBoard::Publish(const TRunFigures& Figures)
{
    std::lock_guard Guard(Lock_);
    Figures_ = Figures;
}

TRunFigures TFiguresBoard::Snapshot() const
{
    std::lock_guard Guard(Lock_);
    return Figures_;
}
