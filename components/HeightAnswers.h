#pragma once

#include <deque>

// Tells, from the heights a window system reports for a shown window, whether it took the heights
// set on it. It answers in its own time, may pass over heights set since, may report a height
// once more, late, and may report again a height it had granted before a newer one: all of these
// are stale reports. Only a height never asked for, or the height granted last reported a second
// time running while newer ones are on their way, is a refusal.
class THeightAnswers
{
public:
    enum TAnswer { Granted, Stale, Refused };

    // A change of height begins from Height: reported again while the change's heights are on
    // their way, it is an older answer given late, not a refusal.
    void Began(int Height);
    // A height has been set and goes to the window system.
    void Asked(int Height);
    // The window system reports this height, nothing when none set is waiting for an answer.
    TAnswer Reported(int Height);

private:
    // Heights remembered beyond this many are forgotten.
    static constexpr std::size_t Remembered = 64;
    // Reports running of the height granted last, with other heights asked for since, that
    // refuse them.
    static constexpr int RepeatsThatRefuse = 2;

    static void Keep(std::deque<int>& Heights, int Height);

    // Set and not answered yet, oldest first.
    std::deque<int> Waiting_;
    // Granted or passed over by a later grant, before the height granted last.
    std::deque<int> Passed_;
    int LastGranted_ = 0;
    int Repeats_ = 0;
};
