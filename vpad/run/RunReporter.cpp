/*
 * Limits updates during the run to one per Interval, each publishing fresh figures and, when the
 * report file follows the run, rewriting the JSON. Once the program ends, it writes the final
 * figures and report.
 */
#include "RunReporter.h"

#include <cstdio>

void TRunReporter::OnAccess(TClock::time_point Now)
{
    if (Now - LastUpdate_ < Interval)
        return;
    LastUpdate_ = Now;
    const TProtocolReport Report = Checker_.Report();
    Board_.Publish(FiguresOf(Report, std::nullopt));
    if (!Json_.IsOpen() || !Json_.FollowsTheRun())
        return;
    std::string Error;
    if (!Json_.Write(ReportJson(Report, Stats_, Facts_, std::nullopt), Error) && !WarnedOnce_) {
        // Only the first failed interim write is reported.
        WarnedOnce_ = true;
        std::fprintf(stderr, "padloom-vpad: --json: %s\n", Error.c_str());
    }
}

bool TRunReporter::Finish(const TRunEnd& End, std::string& Error)
{
    const TProtocolReport Report = Checker_.Report();
    Board_.Publish(FiguresOf(Report, End));
    return !Json_.IsOpen() || Json_.Write(ReportJson(Report, Stats_, Facts_, End), Error);
}
