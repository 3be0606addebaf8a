/*
 * Keeps restarts as millisecond offsets from construction and checks them against a sliding
 * one-minute window.
 */
#include "PlugInRestartLimit.h"

namespace parley::shell {

PlugInRestartLimit::PlugInRestartLimit(const Clock *clock)
    : mClock(clock ? *clock : Clock::steady()), mStart(mClock.now())
{
}

bool PlugInRestartLimit::allow()
{
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(mClock.now() - mStart).count();
    // Restarts at 0, 10000 and 20000 ms refuse one at 30000, and at 60000 the first one has
    // expired.
    while (!mRestarts.empty() && now - mRestarts.front() >= kMinuteMs)
        mRestarts.pop_front();
    if (int(mRestarts.size()) >= kPerMinute)
        return false;
    mRestarts.push_back(now);
    return true;
}

} // namespace parley::shell
