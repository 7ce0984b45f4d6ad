#pragma once

#include "ProtocolChecker.h"
#include "TraceStats.h"

#include <QJsonObject>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a run of the program under the virtual pad comes to: the figures the button window
// shows, the summary line, and the JSON report, all made here from the checker's report and
// the tracer's own counts.

// What the run was asked to be.
struct TRunFacts {
    std::uint16_t PadPort = 0x378;
    bool AccessRefused = false;
};

// How the program has ended, once it has.
struct TRunEnd {
    int ExitStatus = 0; // its own, or 128 + the signal that ended it
    int Signal = 0;     // that signal, or 0
};

// One snapshot of a run for a display: cheap to copy, safe to read from any thread.
struct TRunFigures {
    long long WellFormed = 0;
    long long Malformed = 0;
    std::optional<double> ReadsPerSecond;
    std::optional<double> IntervalMedianMs;
    std::optional<std::uint16_t> LastReadHeld;  // buttons the last well-formed read saw pressed
    std::optional<std::uint16_t> PortBeingRead; // data register of the last well-formed read
    std::optional<TRunEnd> End;                 // set once the program has ended
};

TRunFigures FiguresOf(const TProtocolReport& Report, const std::optional<TRunEnd>& End);

// "vpad: 120 reads well-formed, 0 malformed, 0 accesses outside reads; 0x378: 120; ...", the
// line begun with the front end's name.
std::string SummaryLine(const TProtocolReport& Report, std::string_view Tool = "vpad");

// "vpad: the program was killed by signal 11 (SIGSEGV)", or nothing when it exited.
std::string EndLine(const TRunEnd& End, std::string_view Tool = "vpad");

// The whole report as one JSON object, written by Qt's JSON, whose numbers have a decimal point
// in every locale; End is unset while the program runs. More holds the members a front end adds
// to those every front end writes.
std::string ReportJson(const TProtocolReport& Report, const TTraceStats& Stats,
                       const TRunFacts& Facts, const std::optional<TRunEnd>& End,
                       const QJsonObject& More = {});

// Value rounded to Digits decimals, as the report gives its figures.
double Rounded(double Value, int Digits = 1);

// The latest figures, published by the tracing thread and read by the window's.
class TFiguresBoard
{
public:
    void Publish(const TRunFigures& Figures);
    TRunFigures Snapshot() const;

private:
    mutable std::mutex Lock_;
    TRunFigures Figures_;
};
