#pragma once

// How many events fell within the last `window` seconds, counted by the
// second: older ones drop out as time passes, so a burst is seen whole and
// a slow trickle never adds up.

#include <QList>

#include <chrono>

namespace parley {

class PLWindowedCount
{
public:
    using Clock = std::chrono::steady_clock;

    explicit PLWindowedCount(std::chrono::seconds window) : mBuckets(qsizetype(window.count())) {}

    // Counts one event at `now`; answers the count within the window.
    int add(Clock::time_point now)
    {
        const qint64 second = secondOf(now);
        Bucket &bucket = mBuckets[qsizetype(second % mBuckets.size())];
        if (bucket.second != second)
            bucket = {second, 0};
        ++bucket.count;
        return count(now);
    }
    int count(Clock::time_point now) const
    {
        const qint64 second = secondOf(now);
        int total = 0;
        for (const Bucket &bucket : mBuckets)
            if (bucket.count > 0 && bucket.second <= second && bucket.second > second - mBuckets.size())
                total += bucket.count;
        return total;
    }
    void clear() { mBuckets.fill(Bucket()); }

private:
    struct Bucket {
        qint64 second = 0;
        int count = 0;
    };
    static qint64 secondOf(Clock::time_point now)
    {
        return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    }

    QList<Bucket> mBuckets;
};

} // namespace parley
