#pragma once

// The clock of a test: the time is what the test made it (ManualScheduler
// is one too, moved on as it runs its delays).

#include "Clock.h"

#include <chrono>

namespace parley::test {

class ManualClock : public Clock
{
public:
    // Starts at the clock's zero, so that milliseconds() answers the time
    // since, unless the test names its start.
    ManualClock() = default;
    explicit ManualClock(TimePoint start) : mNow(start) {}

    TimePoint now() const override { return mNow; }
    void advance(std::chrono::milliseconds by) { mNow += by; }

protected:
    void moveTo(TimePoint at)
    {
        if (at > mNow)
            mNow = at;
    }

private:
    TimePoint mNow{};
};

} // namespace parley::test
