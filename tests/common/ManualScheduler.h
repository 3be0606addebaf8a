#pragma once

// The scheduler and the clock of a test: nothing runs until the test says so,
// and the time is what the test made it. The same object serves as both, so
// code given one scheduler and one clock sees them agree.
//
//   advance(ms)  moves the clock on, running every delay that falls due on
//                the way, in time order (the order asked for on a tie);
//   runNext()    runs the oldest delay asked for, whatever its length, and
//                moves the clock to its time when that is later;
//   delays       every delay asked for, in seconds, in order.
// A delay whose context is gone by its time is dropped unrun.

#include "ManualClock.h"
#include "Scheduler.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <list>

namespace parley::test {

class ManualScheduler final : public Scheduler, public ManualClock
{
public:
    void schedule(QObject *context, std::chrono::milliseconds delay, std::function<void()> fn) override
    {
        mPending.push_back({QPointer<QObject>(context), now() + delay, std::move(fn)});
        delays.append(double(delay.count()) / 1000.0);
    }

    // Runs the oldest delay asked for; answers whether there was one.
    bool runNext()
    {
        if (mPending.empty())
            return false;
        Entry entry = std::move(mPending.front());
        mPending.pop_front();
        moveTo(entry.due);
        if (entry.context)
            entry.fn();
        return true;
    }

    // Runs every delay due within the next `milliseconds`, in time order.
    void advance(qint64 milliseconds)
    {
        const TimePoint until = now() + std::chrono::milliseconds(milliseconds);
        for (;;) {
            auto first = mPending.end();
            for (auto it = mPending.begin(); it != mPending.end(); ++it)
                if (it->due <= until && (first == mPending.end() || it->due < first->due))
                    first = it;
            if (first == mPending.end())
                break;
            Entry entry = std::move(*first);
            mPending.erase(first);
            moveTo(entry.due);
            if (entry.context)
                entry.fn();
        }
        moveTo(until);
    }

    int pendingCount() const { return int(mPending.size()); }

    QList<double> delays;

private:
    struct Entry {
        QPointer<QObject> context;
        TimePoint due;
        std::function<void()> fn;
    };
    std::list<Entry> mPending; // in the order asked for
};

} // namespace parley::test
