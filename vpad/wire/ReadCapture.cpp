/*
 * Cuts the tracer's accesses into reads by the latch line and hands each finished read across
 * under the lock, so that Last never copies one that is half built.
 */
#include "ReadCapture.h"

#include "PadHardware.h"

void TReadCapture::Add(const TWireStep& Step)
{
    const bool Latch = (Step.Data & PadHardware::LatchPin) != 0;
    // A latch held high over several accesses on the same port stays one read rather than
    // restarting the read at each access.
    const bool Held = Open_ && Step.Base == Current_.Base && !Current_.Steps.empty() &&
                      Current_.Steps.back().Latch;
    if (Latch && !Held) {
        if (Open_)
            Publish();
        Open_ = true;
        Samples_ = 0;
        Current_.Base = Step.Base;
        Current_.Steps.clear();
    }
    if (!Open_ || Step.Base != Current_.Base)
        return;
    TReadLevels Levels{Latch, (Step.Data & PadHardware::ClockPin) != 0,
                       (Step.Status & PadHardware::DataLinePin) != 0, Step.StatusRead};
    if (Current_.Steps.size() < StepLimit)
        Current_.Steps.push_back(Levels);
    Samples_ += Step.StatusRead;
    if (Samples_ >= PadHardware::ReportLength && !Levels.Clock && !Levels.Latch)
        Publish();
}

void TReadCapture::Publish()
{
    Open_ = false;
    const std::lock_guard Guard(Lock_);
    // Numbers go on from the last published read, and the swap hands back its old storage, which
    // is cleared at the next latch.
    Current_.Number = Last_.Number + 1;
    std::swap(Last_, Current_);
}

TReadPicture TReadCapture::Last() const
{
    const std::lock_guard Guard(Lock_);
    return Last_;
}
