#include "HeightAnswers.h"

#include <algorithm>

void THeightAnswers::Keep(std::deque<int>& Heights, int Height)
{
    Heights.push_back(Height);
    if (Heights.size() > Remembered)
        Heights.pop_front();
}

void THeightAnswers::Began(int Height)
{
    Keep(Passed_, Height);
}

void THeightAnswers::Asked(int Height)
{
    Keep(Waiting_, Height);
}

THeightAnswers::TAnswer THeightAnswers::Reported(int Height)
{
    if (Waiting_.empty())
        return Stale;
    // An answer with a later height asked for covers the ones before it, which the window
    // system may have passed over.
    const auto Match = std::find(Waiting_.begin(), Waiting_.end(), Height);
    if (Match != Waiting_.end()) {
        if (LastGranted_)
            Keep(Passed_, LastGranted_);
        for (auto Over = Waiting_.begin(); Over != Match; ++Over)
            Keep(Passed_, *Over);
        Waiting_.erase(Waiting_.begin(), Match + 1);
        LastGranted_ = Height;
        Repeats_ = 0;
        return Granted;
    }
    // The height granted last may be reported once more, late, while newer heights are on
    // their way: only a second such report running refuses.
    if (Height == LastGranted_) {
        if (++Repeats_ < RepeatsThatRefuse)
            return Stale;
    } else if (std::find(Passed_.begin(), Passed_.end(), Height) != Passed_.end()) {
        // A window system under load may still be sending a height it granted before the
        // newest: that is no answer to the heights set since.
        return Stale;
    }
    Repeats_ = 0;
    Waiting_.pop_front();
    return Refused;
}
