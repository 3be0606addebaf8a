#pragma once

// How often a plug-in that ended unexpectedly is started again: at most
// kPerMinute times within any minute, so that one that dies at once, again
// and again, does not keep the messenger busy starting it.

#include <QElapsedTimer>

#include <deque>
#include <functional>

namespace parley::shell {

class PlugInRestartLimit
{
public:
    static constexpr int kPerMinute = 3;
    static constexpr qint64 kMinuteMs = 60000;

    // `nowMs` (null: a monotonic clock) answers the time in milliseconds.
    explicit PlugInRestartLimit(std::function<qint64()> nowMs = {});

    // Whether a restart may happen now; one that may is counted.
    bool allow();

private:
    std::function<qint64()> mNow;
    QElapsedTimer mClock;
    std::deque<qint64> mRestarts;
};

} // namespace parley::shell
