#pragma once

// How often a plug-in that ended unexpectedly is started again: at most
// kPerMinute times within any minute, so that one that dies at once, again
// and again, does not keep the messenger busy starting it.

#include "Clock.h"

#include <deque>

namespace parley::shell {

class PlugInRestartLimit
{
public:
    static constexpr int kPerMinute = 3;
    static constexpr qint64 kMinuteMs = 60000;

    // `clock` (not owned; null: the monotonic one) tells the time.
    explicit PlugInRestartLimit(const Clock *clock = nullptr);

    // Whether a restart may happen now; one that may is counted.
    bool allow();

private:
    const Clock &mClock;
    Clock::TimePoint mStart;
    std::deque<qint64> mRestarts;
};

} // namespace parley::shell
