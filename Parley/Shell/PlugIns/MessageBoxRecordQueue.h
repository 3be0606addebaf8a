#pragma once

// The memo and chat records the messenger files for the message box, kept
// until the box confirms each one ("PLRecordFiled" with the id the record was
// handed over under). A box hears a record only while it runs and has been
// told its user ("PLLoginUserInfo"; until then it would file into its
// pre-login store, or not hear the record at all), so records wait while it
// does not listen and go at once while it does. Whatever it has not
// confirmed when it listens again (a new box after one that died, or the
// next sign-in) is handed over again, oldest first: a box that died took
// along what it had not filed, and a box files a record it already holds
// once.
//
// A record belongs to the user signed in when it was filed (one filed while
// nobody is signed in goes to the next box that listens); a box is handed
// only its user's records, so a record never lands in another user's store.
//
// At most kLimit records are held in memory, and a box is handed at most
// those: what comes beyond waits on disk (MessageBoxRecordSpool), in the
// order it came, and is read back in small batches as the box confirms what
// it holds, also after the messenger started again. A record held in
// memory is on disk as well (written on a thread of its own as it comes,
// removed once the box confirms it), so that an end without the quit (the
// display gone, a crash) loses none. A record whose writing failed (a full
// disk) waits in memory and is written again later. When the messenger
// ends, records still in memory only go to disk too, and it waits until
// they are there. Nothing a box may still file is dropped; only a record
// for which the disk has no room (its bound reached, no private folder, or
// a write that failed at the end) is, and logged with its uuid and date.
//
// Installed as the plug-in posters' record keeper for its lifetime. Main
// thread only.

#include "PlugInNotifications.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace parley::shell {

class MessageBoxRecordSpool;

class MessageBoxRecordQueue final : public plugin::RecordKeeper
{
public:
    static constexpr int kLimit = 1000;
    // What the records waiting on disk may take there.
    static constexpr qint64 kSpoolBytes = 64LL * 1024 * 1024;
    // Read back from disk at most this many records per turn of the event loop.
    static constexpr int kLoadBatch = 50;
    // A record whose writing failed is written again this long after.
    static constexpr int kRetryMs = 30000;

    // `currentUser` answers the user signed in now (empty when nobody is);
    // records beyond the memory's bound wait in `spoolFolder` (none when
    // empty), at most `spoolBytes` of them, a failed write tried again
    // `retryMs` later; read back, they are posted on `center`.
    MessageBoxRecordQueue(std::function<QString()> currentUser, const QString &spoolFolder,
                          DistributedNotificationCenter &center, qint64 spoolBytes = kSpoolBytes,
                          int retryMs = kRetryMs);
    ~MessageBoxRecordQueue() override;
    MessageBoxRecordQueue(const MessageBoxRecordQueue &) = delete;
    MessageBoxRecordQueue &operator=(const MessageBoxRecordQueue &) = delete;

    bool keepRecord(const QString &name, const QVariantMap &record, DistributedNotificationCenter &center) override;
    // The box was just sent "PLLoginUserInfo" for this user and "PLBuddyStatusList".
    void boxListening(const QString &userID);
    // The box is told to quit (sign-out, quit, start-up) or has ended: it
    // takes no more until a box listens again.
    void boxGone();
    // For the program's end (the destructor calls it, and so may an end
    // without the quit): every record still held goes to disk, and it
    // returns once they are written (or said to be lost). Once only.
    void finishOnDisk();
    // The box has the record handed over under this id.
    void recordFiled(const QString &deliveryID);

    // The records not yet confirmed, in memory or on disk, handed over or not.
    int heldCount() const;
    // Those in memory (at most kLimit).
    int inMemoryCount() const { return int(mHeld.size()); }
    bool isListening() const { return mListening; }

private:
    struct Held {
        quint64 seq = 0;
        QString deliveryID;
        QString name;
        QVariantMap record;
        QString userID; // empty: the next box's
        QPointer<DistributedNotificationCenter> center;
        bool handedOver = false;
        bool onDisk = false; // read back: its file stays until the box confirms it
        QString diskTag;     // the user its file names
    };
    bool isForListeningBox(const QString &ownerTag) const;
    // Whether records that a box of this user would be handed wait on disk.
    bool waitsOnDiskFor(const QString &userID) const;
    void handOver(Held &held);
    // Puts a record held in memory on disk as well, under its user.
    void copyToDisk(Held &held);
    // Puts the record on disk under its user; false, with the reason, when
    // the disk has no room for it.
    bool toDisk(const Held &held, QString *why);
    void indexOnDisk(quint64 seq, const QString &ownerTag);
    void scheduleLoad();
    void loadFromDisk();
    void makeRoomForListeningBox();
    static void drop(const QString &name, const QVariantMap &record, const QString &why);

    std::function<QString()> mCurrentUser;
    QPointer<DistributedNotificationCenter> mCenter;
    std::deque<Held> mHeld; // oldest first
    std::unique_ptr<MessageBoxRecordSpool> mSpool;
    std::map<quint64, QString> mOnDisk; // records on disk only: seq -> owner tag
    QHash<QString, int> mOnDiskByOwner;
    quint64 mLastSeq = 0;
    bool mListening = false;
    QString mListeningUser;
    QString mListeningTag;
    bool mLoadScheduled = false;
    bool mFinished = false;
    QObject mContext;
};

} // namespace parley::shell
