#pragma once

// Proof that what one process posted on the bus has been heard: the bus keeps
// each sender's signals in order, so a mark posted after them arrives after
// them. A test that checks that nothing came ("no second record", "no chat
// opened") waits for its mark instead of for a time.

#include "DistributedNotificationCenter.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>

namespace parley::test {

class BusMarks
{
public:
    static constexpr char kName[] = "ParleyTestMark";

    // Hears marks on `listener` from now on.
    explicit BusMarks(DistributedNotificationCenter &listener)
    {
        listener.addObserver(&mContext, QLatin1String(kName), [this](const DistributedNotification &note) {
            const QStringList parts = note.object.split(QLatin1Char(':'));
            if (parts.value(0) == mOwner && parts.value(1).toLongLong() >= mFirstOfThisWait)
                mHeard = true;
        });
    }

    // Runs what waits in the event loop (a post may be queued), posts a mark
    // on `poster` and waits until the listener has heard it and the event
    // loop has run what came before it. The mark is posted again now and
    // then: the listener's subscription may reach the bus after the first
    // one, and any mark posted from here on comes after what is proven.
    bool heardAllPostedBefore(DistributedNotificationCenter &poster, int timeoutMs = 30000)
    {
        runPostedEvents();
        mFirstOfThisWait = mLastMark + 1;
        mHeard = false;
        QElapsedTimer sincePosted;
        const auto post = [&] {
            poster.post(QLatin1String(kName), mOwner + QLatin1Char(':') + QString::number(++mLastMark));
            sincePosted.start();
        };
        post();
        const bool heard = waitUntil(
            [&] {
                if (!mHeard && sincePosted.elapsed() > 500)
                    post();
                return mHeard;
            },
            timeoutMs);
        runPostedEvents();
        return heard;
    }

private:
    QObject mContext;
    // Marks of another BusMarks (in this process or another) are not ours.
    const QString mOwner = QStringLiteral("%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this));
    qint64 mLastMark = 0;
    qint64 mFirstOfThisWait = 0;
    bool mHeard = false;
};

} // namespace parley::test
