#include "PlugInRestartLimit.h"

namespace parley::shell {

PlugInRestartLimit::PlugInRestartLimit(std::function<qint64()> nowMs)
    : mNow(std::move(nowMs))
{
    mClock.start();
}

bool PlugInRestartLimit::allow()
{
    const qint64 now = mNow ? mNow() : mClock.elapsed();
    while (!mRestarts.empty() && now - mRestarts.front() >= kMinuteMs)
        mRestarts.pop_front();
    if (int(mRestarts.size()) >= kPerMinute)
        return false;
    mRestarts.push_back(now);
    return true;
}

} // namespace parley::shell
