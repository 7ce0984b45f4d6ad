#pragma once

#include "RunReport.h"

#include <deque>
#include <mutex>

// The last few seconds' well-formed reads, so that a display follows a change of the program's
// polling rate at once: the run's figures with the rate and the median interval taken over
// those seconds alone. The tracer's part costs a comparison per access and a short lock per
// completed read.
class TRecentReads
{
public:
    static constexpr std::chrono::seconds Span{3};

    // On the tracing thread after each access, with the count of well-formed reads so far.
    void Update(long long WellFormed, TClock::time_point Now);
    // On any thread: Figures with the rate and the median interval of the reads that ended in
    // the last few seconds before Now; neither where fewer than two did.
    TRunFigures Over(TRunFigures Figures, TClock::time_point Now) const;

private:
    mutable std::mutex Lock_;
    long long Seen_ = 0;                  // the tracer's own, unlocked
    std::deque<TClock::time_point> Ends_; // when the recent well-formed reads ended
};
