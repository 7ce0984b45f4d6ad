/*
 * Records when each new well-formed read ends and turns the ends within Span of a given moment
 * into a rate and a median interval. Update runs on the tracing thread and Over on any thread; the
 * mutex guards only the deque, while Seen_ stays the tracer's.
 */
#include "RecentReads.h"

#include <algorithm>
#include <vector>

namespace
{

double Milliseconds(TClock::duration Span)
{
    return std::chrono::duration<double, std::milli>(Span).count();
}

} // namespace

void TRecentReads::Update(long long WellFormed, TClock::time_point Now)
{
    if (WellFormed == Seen_)
        return;
    Seen_ = WellFormed;
    std::lock_guard Guard(Lock_);
    Ends_.push_back(Now);
    // The end just pushed is never older than Span, so the deque cannot run empty here.
    while (Now - Ends_.front() > Span)
        Ends_.pop_front();
}

TRunFigures TRecentReads::Over(TRunFigures Figures, TClock::time_point Now) const
{
    Figures.ReadsPerSecond.reset();
    Figures.IntervalMedianMs.reset();
    std::vector<double> Intervals;
    double SpanMs = 0;
    {
        std::lock_guard Guard(Lock_);
        const auto First = std::find_if(Ends_.begin(), Ends_.end(),
                                        [&](TClock::time_point End) { return Now - End <= Span; });
        if (First == Ends_.end())
            return Figures;
        for (auto End = std::next(First); End != Ends_.end(); ++End)
            Intervals.push_back(Milliseconds(*End - *std::prev(End)));
        SpanMs = Milliseconds(Ends_.back() - *First);
    }
    if (Intervals.empty())
        return Figures;
    if (SpanMs > 0)
        Figures.ReadsPerSecond = 1000.0 * static_cast<double>(Intervals.size()) / SpanMs;
    // The lower median: an interval that really occurred.
    const auto Middle = Intervals.begin() + static_cast<long>((Intervals.size() - 1) / 2);
    // Ends at 0, 10, 30 and 60 ms give intervals of 10, 20 and 30 ms: 3 over 60 ms is 50 reads a
    // second, and index (3 - 1) / 2 = 1 picks 20.
    std::nth_element(Intervals.begin(), Middle, Intervals.end());
    Figures.IntervalMedianMs = *Middle;
    return Figures;
}
