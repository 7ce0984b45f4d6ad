#pragma once

#include "JsonFile.h"
#include "RunReport.h"

#include <chrono>
#include <string>

// Keeps the figures and the JSON report of a run up to date: now and then on the tracing
// thread while the program runs, and once more, final, when it has ended. The window reads
// the figures from any thread.
class TRunReporter
{
public:
    // How often the figures and the report are brought up to date while the program runs.
    static constexpr std::chrono::milliseconds Interval{250};

    TRunReporter(const TProtocolChecker& Checker, const TTraceStats& Stats, TRunFacts Facts)
        : Checker_(Checker), Stats_(Stats), Facts_(Facts)
    {
    }

    // The JSON report goes to Path from now on; false, with Error, when it cannot.
    bool OpenJson(const std::string& Path, std::string& Error) { return Json_.Open(Path, Error); }

    // After each access, on the tracing thread.
    void OnAccess(TClock::time_point Now);
    // Once the program has ended; false, with Error, when the report could not be written.
    bool Finish(const TRunEnd& End, std::string& Error);

    TRunFigures Figures() const { return Board_.Snapshot(); }

private:
    const TProtocolChecker& Checker_;
    const TTraceStats& Stats_;
    const TRunFacts Facts_;
    TJsonFile Json_;
    TFiguresBoard Board_;
    TClock::time_point LastUpdate_{};
    bool WarnedOnce_ = false;
};
