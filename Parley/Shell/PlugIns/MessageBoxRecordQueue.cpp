#include "MessageBoxRecordQueue.h"

#include "Log.h"

#include <QUuid>

namespace parley::shell {

MessageBoxRecordQueue::MessageBoxRecordQueue(std::function<QString()> currentUser)
    : mCurrentUser(std::move(currentUser))
{
    plugin::setRecordKeeper(this);
}

MessageBoxRecordQueue::~MessageBoxRecordQueue()
{
    if (plugin::recordKeeper() == this)
        plugin::setRecordKeeper(nullptr);
    // What went to a box is most likely filed, its confirmation on its way.
    for (const Held &held : mHeld)
        if (!held.handedOver)
            drop(held, "the messenger ended before a message box took it");
}

bool MessageBoxRecordQueue::keepRecord(const QString &name, const QVariantMap &record,
                                       DistributedNotificationCenter &center)
{
    const QString userID = mCurrentUser ? mCurrentUser() : QString();
    mHeld.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces), name, record, userID, &center, false});
    if (mListening && (userID.isEmpty() || userID == mListeningUser))
        handOver(mHeld.back());
    if (int(mHeld.size()) > kLimit) {
        drop(mHeld.front(), "more than 1,000 are waiting");
        mHeld.pop_front();
    }
    return true;
}

void MessageBoxRecordQueue::handOver(Held &held)
{
    held.userID = mListeningUser;
    held.handedOver = true;
    // Unconfirmed, it goes again to the next box; so a failed post only logs.
    if (!held.center || !held.center->post(held.name, held.deliveryID, held.record))
        plLog(QStringLiteral("message box: the bus did not take a record of %1 (uuid \"%2\"); it waits for the next box")
                  .arg(held.name, held.record.value(QStringLiteral("uuid")).toString()));
}

void MessageBoxRecordQueue::boxListening(const QString &userID)
{
    mListening = true;
    mListeningUser = userID;
    // Oldest first, as they were filed.
    for (Held &held : mHeld)
        if (held.userID.isEmpty() || held.userID == userID)
            handOver(held);
}

void MessageBoxRecordQueue::boxGone() { mListening = false; }

void MessageBoxRecordQueue::recordFiled(const QString &deliveryID)
{
    for (auto it = mHeld.begin(); it != mHeld.end(); ++it) {
        if (it->deliveryID == deliveryID) {
            mHeld.erase(it);
            return;
        }
    }
}

void MessageBoxRecordQueue::drop(const Held &held, const char *why)
{
    // Named by what identifies it, never by its text.
    const QString uuid = held.record.value(QStringLiteral("uuid")).toString();
    const QString date = held.record.value(QStringLiteral("date")).toDateTime().toString(Qt::ISODate);
    plLog(QStringLiteral("message box: a record of %1 (uuid \"%2\", date %3) was dropped: %4")
              .arg(held.name, uuid, date, QLatin1String(why)));
}

} // namespace parley::shell
