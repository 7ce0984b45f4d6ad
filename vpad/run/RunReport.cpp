/*
 * Turns a protocol checker's report and the tracer's counts into the figures a display shows, a
 * one-line text summary, an optional signal line and an indented JSON report. Numbers in the text
 * go through std::to_chars, so the decimal point never follows the process locale. Rounded sends
 * report values through the same decimal text, so the report and the summary agree. Front ends add
 * their own members to the JSON through More. TFiguresBoard holds the latest figures behind a
 * mutex, so the tracing thread can publish while another thread takes copies.
 */
#include "RunReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace
{

// Value with Digits decimals and a decimal point in every locale, for the summary line: the
// window's toolkit switches the process to the user's locale.
std::string Number(double Value, int Digits = 1)
{
    // When to_chars runs out of room in these 64 bytes, the summary gets the text "null" instead
    // of a number.
    char Text[64];
    const auto End =
        std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed, Digits);
    return End.ec == std::errc{} ? std::string(Text, End.ptr) : "null";
}

QJsonArray JsonList(const std::vector<std::string>& Items)
{
    QJsonArray Result;
    for (const std::string& Item : Items)
        Result.append(QString::fromStdString(Item));
    return Result;
}

QJsonObject JsonAccess(const TAccess& Access)
{
    return {{"write", Access.Write},
            {"port", Access.Port},
            {"value", qint64{Access.Value}},
            {"width", Access.Width},
            {"text", QString::fromStdString(DescribeAccess(Access))}};
}

// Milliseconds to the microsecond.
QJsonArray JsonMilliseconds(const std::deque<double>& Values)
{
    QJsonArray Result;
    for (const double Value : Values)
        Result.append(Rounded(Value, 3));
    return Result;
}

QJsonValue JsonOptional(const std::optional<double>& Value)
{
    return Value ? QJsonValue(Rounded(*Value)) : QJsonValue(QJsonValue::Null);
}

std::string SignalName(int Signal)
{
    // sigabbrev_np gives the name without its SIG prefix, or null for a number with no name, and
    // then the bare number is used; for example, 11 gives "SIGSEGV".
    const char* Abbreviation = sigabbrev_np(Signal);
    return Abbreviation ? std::string("SIG") + Abbreviation : std::to_string(Signal);
}

} // namespace

TRunFigures FiguresOf(const TProtocolReport& Report, const std::optional<TRunEnd>& End)
{
    // LastReadBase fills PortBeingRead, and End stays unset while the program runs.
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
    // There is one entry per port in ReadsPerPort, each written as a three-digit hex base followed
    // by its count.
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

std::string ReportJson(const TProtocolReport& Report, const TTraceStats& Stats,
                       const TRunFacts& Facts, const std::optional<TRunEnd>& End,
                       const QJsonObject& More)
{
    QJsonObject Ports;
    for (const auto& [Base, Count] : Report.ReadsPerPort)
        Ports.insert(QString::fromStdString(Hex(Base, 3)), Count);
    std::vector<std::string> Held;
    // Bit Index of LastReadHeld stands for ButtonNames[Index]; for 0x0005 the list holds the names
    // at indices 0 and 2.
    if (Report.LastReadHeld)
        for (int Index = 0; Index < vpad::PadButtonCount; ++Index)
            if (*Report.LastReadHeld & (1u << Index))
                Held.emplace_back(ButtonNames[Index]);
    // This is the mean tracer stop time per emulated access, and it is 0 when nothing was emulated
    // so there is no division by zero; 500 microseconds over 200 accesses gives 2.5.
    const double PerAccess =
        Stats.Emulated ? Stats.StopMicroseconds / static_cast<double>(Stats.Emulated) : 0.0;
    const QJsonValue Null(QJsonValue::Null);

    QJsonObject Json{
        {"accesses", Report.Accesses},
        {"wellFormed", Report.WellFormed},
        {"malformed", Report.Malformed},
        {"malformedFirst", JsonList(Report.MalformedFirst)},
        {"outside", Report.Outside},
        {"outsideFirst", JsonList(Report.OutsideFirst)},
        {"readsPerPort", Ports},
        {"intervalMedianMs", JsonOptional(Report.IntervalMedianMs)},
        {"intervalP90Ms", JsonOptional(Report.IntervalP90Ms)},
        {"lastIntervalsMs", JsonMilliseconds(Report.LastIntervalsMs)},
        {"readsPerSecond", JsonOptional(Report.ReadsPerSecond)},
        {"firstAccess", Report.First ? QJsonValue(JsonAccess(*Report.First)) : Null},
        {"lastReadPressed", Report.LastReadHeld ? QJsonValue(JsonList(Held)) : Null},
        {"running", !End},
        {"padPort", Facts.PadPort},
        {"accessRefused", Facts.AccessRefused},
        {"portRequests", JsonList(Stats.Requests)},
        {"emulated", Stats.Emulated},
        {"tracerMicrosecondsPerAccess", Rounded(PerAccess, 2)},
        {"faultsPassed", Stats.FaultsPassed},
        {"signalsPassed", Stats.SignalsPassed},
        {"exitStatus", End ? QJsonValue(End->ExitStatus) : Null},
        {"exitSignal",
         End && End->Signal ? QJsonValue(QString::fromStdString(SignalName(End->Signal))) : Null},
    };
    // These are inserted after the standard members, so a front end's member with the same key
    // replaces the standard value.
    for (auto Member = More.begin(); Member != More.end(); ++Member)
        Json.insert(Member.key(), Member.value());
    return QJsonDocument(Json).toJson(QJsonDocument::Indented).toStdString();
}

double Rounded(double Value, int Digits)
{
    // Through the decimal text, so that the report rounds as the summary line does.
    char Text[64];
    const auto End =
        std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed, Digits);
    // If to_chars fails, Value comes back unrounded; otherwise 12.3456 with Digits 1 becomes the
    // text 12.3, which is parsed back to 12.3.
    double Result = Value;
    if (End.ec == std::errc{})
        std::from_chars(Text, End.ptr, Result);
    return Result;
}

void TFiguresBoard::Publish(const TRunFigures& Figures)
{
    // Publish and Snapshot both hold the lock for the whole copy, so a reader never sees figures
    // that are half from one update and half from the next.
    std::lock_guard Guard(Lock_);
    Figures_ = Figures;
}

TRunFigures TFiguresBoard::Snapshot() const
{
    std::lock_guard Guard(Lock_);
    return Figures_;
}
