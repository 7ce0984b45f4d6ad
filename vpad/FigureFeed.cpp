/*
 * Keeps when recent well-formed reads completed, along with the tracer's latest counts, under one
 * lock. Latest works out the rate and the median interval from those times whenever it is asked.
 */
#include "FigureFeed.h"

#include <algorithm>
#include <vector>

namespace
{

double Milliseconds(TClock::duration Span)
{
    return std::chrono::duration<double, std::milli>(Span).count();
}

} // namespace

void TFigureFeed::Update(long long WellFormed, TClock::time_point Now)
{
    // Only a change in the count takes the lock; several reads counted between two calls record a
    // single end.
    if (WellFormed == Seen_)
        return;
    Seen_ = WellFormed;
    std::lock_guard Guard(Lock_);
    Ends_.push_back(Now);
    // Ends older than Recent (3 s) are dropped from the front, so the deque stays short.
    while (Now - Ends_.front() > Recent)
        Ends_.pop_front();
}

void TFigureFeed::Publish(const TProtocolReport& Report)
{
    std::lock_guard Guard(Lock_);
    Counts_.WellFormed = Report.WellFormed;
    Counts_.Malformed = Report.Malformed;
    Counts_.LastReadHeld = Report.LastReadHeld;
    Counts_.ReadingBase = Report.LastReadBase;
}

TLiveFigures TFigureFeed::Latest(TClock::time_point Now) const
{
    std::lock_guard Guard(Lock_);
    TLiveFigures Figures = Counts_;
    // Latest is const and cannot prune, so it skips ends that have aged past Recent since the last
    // Update.
    const auto First = std::find_if(Ends_.begin(), Ends_.end(),
                                    [&](TClock::time_point End) { return Now - End <= Recent; });
    const auto Count = std::distance(First, Ends_.end());
    // With fewer than two ends there is no interval, and rate and median stay empty.
    if (Count < 2)
        return Figures;
    std::vector<double> Intervals;
    for (auto End = std::next(First); End != Ends_.end(); ++End)
        Intervals.push_back(Milliseconds(*End - *std::prev(End)));
    const double SpanMs = Milliseconds(Ends_.back() - *First);
    if (SpanMs > 0)
        Figures.ReadsPerSecond = 1000.0 * static_cast<double>(Intervals.size()) / SpanMs;
    // The lower median: a value that really occurred, as the run's summary gives it.
    const auto Middle = Intervals.begin() + static_cast<long>((Intervals.size() - 1) / 2);
    std::nth_element(Intervals.begin(), Middle, Intervals.end());
    Figures.IntervalMedianMs = *Middle;
    return Figures;
}
