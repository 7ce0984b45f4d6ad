#pragma once

#include "LiveFigures.h"
#include "ProtocolChecker.h"

#include <deque>
#include <mutex>

// Hands the live figures from the tracing thread to the window's: the tracer tells it of each
// access and now and then of the whole report, the window asks for the figures when it likes.
// The tracer's part costs a comparison per access, a short lock per completed read.
class TFigureFeed
{
public:
    // The span the rate and the interval are taken over.
    static constexpr std::chrono::seconds Recent{3};

    // On the tracing thread after each access, with the count of well-formed reads so far.
    void Update(long long WellFormed, TClock::time_point Now);
    // On the tracing thread, now and then: the counts and the last read.
    void Publish(const TProtocolReport& Report);
    // On any thread: the figures as they stand at Now.
    TLiveFigures Latest(TClock::time_point Now) const;

private:
    mutable std::mutex Lock_;
    long long Seen_ = 0;                  // the tracer's own, unlocked
    std::deque<TClock::time_point> Ends_; // when the recent well-formed reads completed
    TLiveFigures Counts_;
};
