#include "MessageBoxRecordQueue.h"

#include "MessageBoxRecordSpool.h"

#include "Log.h"

#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <utility>

namespace parley::shell {

MessageBoxRecordQueue::MessageBoxRecordQueue(std::function<QString()> currentUser, const QString &spoolFolder,
                                             DistributedNotificationCenter &center, qint64 spoolBytes, int retryMs)
    : mCurrentUser(std::move(currentUser)),
      mCenter(&center),
      mSpool(std::make_unique<MessageBoxRecordSpool>(spoolFolder, spoolBytes, retryMs))
{
    // What an earlier run left waits for its box as what came since does.
    for (const MessageBoxRecordSpool::Entry &entry : mSpool->leftOver()) {
        mOnDisk.emplace(entry.seq, entry.ownerTag);
        ++mOnDiskByOwner[entry.ownerTag];
        mLastSeq = std::max(mLastSeq, entry.seq);
    }
    if (!mOnDisk.empty())
        plLog(QStringLiteral("message box: %1 records from an earlier run wait in %2 for their box")
                  .arg(mOnDisk.size())
                  .arg(spoolFolder));
    plugin::setRecordKeeper(this);
}

MessageBoxRecordQueue::~MessageBoxRecordQueue()
{
    if (plugin::recordKeeper() == this)
        plugin::setRecordKeeper(nullptr);
    finishOnDisk();
}

void MessageBoxRecordQueue::finishOnDisk()
{
    if (std::exchange(mFinished, true))
        return;
    // What a box may not have filed waits on disk for the next run; what
    // the disk did not take is said, record by record, before the end.
    const QString ended = QStringLiteral("the messenger ended and ");
    for (const Held &held : mHeld) {
        QString why;
        if (!toDisk(held, &why))
            drop(held.name, held.record, ended + why);
    }
    for (const MessageBoxRecordSpool::Unwritten &lost : mSpool->finish())
        drop(lost.record.name, lost.record.record, ended + lost.why);
}

int MessageBoxRecordQueue::heldCount() const { return int(mHeld.size() + mOnDisk.size()); }

bool MessageBoxRecordQueue::keepRecord(const QString &name, const QVariantMap &record,
                                       DistributedNotificationCenter &center)
{
    const QString userID = mCurrentUser ? mCurrentUser() : QString();
    Held held;
    held.seq = ++mLastSeq;
    held.deliveryID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    held.name = name;
    held.record = record;
    held.userID = userID;
    held.center = &center;
    // In the order they came: after those of its box that wait on disk.
    if (int(mHeld.size()) < kLimit && !waitsOnDiskFor(userID)) {
        mHeld.push_back(held);
        if (mListening && (userID.isEmpty() || userID == mListeningUser))
            handOver(mHeld.back());
        copyToDisk(mHeld.back());
        return true;
    }
    QString why;
    if (toDisk(held, &why)) {
        indexOnDisk(held.seq, MessageBoxRecordSpool::ownerTag(held.userID));
        scheduleLoad();
    } else if (int(mHeld.size()) < kLimit) {
        // No room on disk, but in memory: out of its order rather than lost.
        mHeld.push_back(held);
        if (mListening && (userID.isEmpty() || userID == mListeningUser))
            handOver(mHeld.back());
    } else {
        drop(held.name, held.record, QStringLiteral("more than %1 are waiting and ").arg(kLimit) + why);
    }
    return true;
}

void MessageBoxRecordQueue::handOver(Held &held)
{
    held.userID = mListeningUser;
    held.handedOver = true;
    // One filed while nobody was signed in is this user's now: on disk too,
    // or after an end without the quit it would go to whoever signs in next.
    if (held.onDisk && held.diskTag != MessageBoxRecordSpool::ownerTag(held.userID))
        copyToDisk(held);
    DistributedNotificationCenter *center = held.center ? held.center.data() : mCenter.data();
    // Unconfirmed, it goes again to the next box; so a failed post only logs.
    if (!center || !center->post(held.name, held.deliveryID, held.record))
        plLog(QStringLiteral("message box: the bus did not take a record of %1 (uuid \"%2\"); it waits for the next box")
                  .arg(held.name, held.record.value(QStringLiteral("uuid")).toString()));
}

void MessageBoxRecordQueue::boxListening(const QString &userID)
{
    mListening = true;
    mListeningUser = userID;
    mListeningTag = MessageBoxRecordSpool::ownerTag(userID);
    // Oldest first, as they were filed.
    for (Held &held : mHeld)
        if (held.userID.isEmpty() || held.userID == userID)
            handOver(held);
    scheduleLoad();
}

void MessageBoxRecordQueue::boxGone()
{
    mListening = false;
    // Those handed over as another user's (filed while nobody was signed
    // in) wait on disk under that user now; one the disk refused before
    // may find room.
    for (Held &held : mHeld)
        copyToDisk(held);
}

void MessageBoxRecordQueue::copyToDisk(Held &held)
{
    // Until the box confirms it: the program may end without its quit (the
    // display gone, a crash), and memory alone would lose the record then.
    // Without room on disk it waits in memory, and the end says what it
    // could not keep.
    QString why;
    if (!toDisk(held, &why))
        return;
    held.onDisk = true;
    held.diskTag = MessageBoxRecordSpool::ownerTag(held.userID);
}

void MessageBoxRecordQueue::recordFiled(const QString &deliveryID)
{
    for (auto it = mHeld.begin(); it != mHeld.end(); ++it) {
        if (it->deliveryID == deliveryID) {
            if (it->onDisk)
                mSpool->remove(it->seq);
            mHeld.erase(it);
            scheduleLoad();
            return;
        }
    }
}

bool MessageBoxRecordQueue::isForListeningBox(const QString &ownerTag) const
{
    return mListening && (ownerTag == mListeningTag || ownerTag == MessageBoxRecordSpool::ownerTag(QString()));
}

bool MessageBoxRecordQueue::waitsOnDiskFor(const QString &userID) const
{
    if (mOnDisk.empty())
        return false;
    if (userID.isEmpty())
        return true;
    return mOnDiskByOwner.value(MessageBoxRecordSpool::ownerTag(userID)) > 0
           || mOnDiskByOwner.value(MessageBoxRecordSpool::ownerTag(QString())) > 0;
}

bool MessageBoxRecordQueue::toDisk(const Held &held, QString *why)
{
    // Already there under its user.
    if (held.onDisk && held.diskTag == MessageBoxRecordSpool::ownerTag(held.userID))
        return true;
    return mSpool->store(held.seq, {held.name, held.deliveryID, held.userID, held.record}, why);
}

void MessageBoxRecordQueue::indexOnDisk(quint64 seq, const QString &ownerTag)
{
    mOnDisk.emplace(seq, ownerTag);
    ++mOnDiskByOwner[ownerTag];
}

void MessageBoxRecordQueue::scheduleLoad()
{
    if (mLoadScheduled || !mListening || mOnDisk.empty())
        return;
    mLoadScheduled = true;
    // A turn of the event loop of its own: a burst read back never holds
    // the interface for long.
    QTimer::singleShot(0, &mContext, [this] {
        mLoadScheduled = false;
        loadFromDisk();
    });
}

void MessageBoxRecordQueue::makeRoomForListeningBox()
{
    if (int(mHeld.size()) < kLimit
        || mOnDiskByOwner.value(mListeningTag) + mOnDiskByOwner.value(MessageBoxRecordSpool::ownerTag(QString())) == 0)
        return;
    // Another user's records wait on disk while this box files its own.
    for (auto it = mHeld.begin(); it != mHeld.end();) {
        QString why;
        if (it->userID.isEmpty() || it->userID == mListeningUser || !toDisk(*it, &why)) {
            ++it;
            continue;
        }
        indexOnDisk(it->seq, MessageBoxRecordSpool::ownerTag(it->userID));
        it = mHeld.erase(it);
    }
}

void MessageBoxRecordQueue::loadFromDisk()
{
    if (!mListening)
        return;
    makeRoomForListeningBox();
    int loaded = 0;
    for (auto it = mOnDisk.begin(); it != mOnDisk.end() && int(mHeld.size()) < kLimit;) {
        if (!isForListeningBox(it->second)) {
            ++it;
            continue;
        }
        if (loaded == kLoadBatch) {
            scheduleLoad();
            return;
        }
        const quint64 seq = it->first;
        const QString tag = it->second;
        it = mOnDisk.erase(it);
        if (--mOnDiskByOwner[tag] == 0)
            mOnDiskByOwner.remove(tag);
        // A damaged file is logged and removed by the spool.
        const std::optional<plugin::SpooledRecord> record = mSpool->load(seq);
        if (!record)
            continue;
        ++loaded;
        Held held;
        held.seq = seq;
        held.deliveryID = record->deliveryID;
        held.name = record->name;
        held.record = record->record;
        held.userID = record->userID;
        held.center = mCenter;
        held.onDisk = true;
        held.diskTag = tag;
        const auto place = std::upper_bound(mHeld.begin(), mHeld.end(), seq,
                                            [](quint64 value, const Held &h) { return value < h.seq; });
        handOver(*mHeld.insert(place, std::move(held)));
    }
}

void MessageBoxRecordQueue::drop(const QString &name, const QVariantMap &record, const QString &why)
{
    // Named by what identifies it, never by its text.
    const QString uuid = record.value(QStringLiteral("uuid")).toString();
    const QString date = record.value(QStringLiteral("date")).toDateTime().toString(Qt::ISODate);
    plLog(QStringLiteral("message box: a record of %1 (uuid \"%2\", date %3) was dropped: %4").arg(name, uuid, date, why));
}

} // namespace parley::shell
