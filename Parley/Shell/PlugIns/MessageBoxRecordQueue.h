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
// At most kLimit wait: beyond that the oldest is dropped, and logged.
//
// Installed as the plug-in posters' record keeper for its lifetime. Main
// thread only.

#include "PlugInNotifications.h"

#include <QPointer>

#include <deque>
#include <functional>

namespace parley::shell {

class MessageBoxRecordQueue final : public plugin::RecordKeeper
{
public:
    static constexpr int kLimit = 1000;

    // `currentUser` answers the user signed in now (empty when nobody is).
    explicit MessageBoxRecordQueue(std::function<QString()> currentUser);
    ~MessageBoxRecordQueue() override;
    MessageBoxRecordQueue(const MessageBoxRecordQueue &) = delete;
    MessageBoxRecordQueue &operator=(const MessageBoxRecordQueue &) = delete;

    bool keepRecord(const QString &name, const QVariantMap &record, DistributedNotificationCenter &center) override;
    // The box was just sent "PLLoginUserInfo" for this user and "PLBuddyStatusList".
    void boxListening(const QString &userID);
    // The box is told to quit (sign-out, quit, start-up) or has ended: it
    // takes no more until a box listens again.
    void boxGone();
    // The box has the record handed over under this id.
    void recordFiled(const QString &deliveryID);

    // The records not yet confirmed, handed over or not.
    int heldCount() const { return int(mHeld.size()); }
    bool isListening() const { return mListening; }

private:
    struct Held {
        QString deliveryID;
        QString name;
        QVariantMap record;
        QString userID; // empty: the next box's
        QPointer<DistributedNotificationCenter> center;
        bool handedOver = false;
    };
    void handOver(Held &held);
    void drop(const Held &held, const char *why);

    std::function<QString()> mCurrentUser;
    std::deque<Held> mHeld;
    bool mListening = false;
    QString mListeningUser;
};

} // namespace parley::shell
