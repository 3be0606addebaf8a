#pragma once

// One chat room: its switchboard session, the window that receives its
// events, the other members now in it (keyed by login ID, each counted once
// however many of his logins are in), who invited the user into it, and the
// buddies it was made for.

#include "Sessions/PLSSSession.h"

#include <QHash>
#include <QMap>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace parley {

class PLChatMessageProtocol;

class PLChatSessionInfo
{
public:
    PLChatSessionInfo() = default;

    PLSSSession *session() const { return mSession.get(); }
    void setSession(PLSSSession *session) { mSession.reset(session); }
    // Gives the session up (the caller disposes of it).
    PLSSSession *takeSession() { return mSession.release(); }
    // Not owned: the receiver detaches itself before it goes.
    PLChatMessageProtocol *receiver() const { return mReceiver; }
    void setReceiver(PLChatMessageProtocol *receiver) { mReceiver = receiver; }

    // A room the user was invited into, by whom (a login ID), and when:
    // `order` counts up with every room, the oldest lowest.
    bool isInvited() const { return mIsInvited; }
    const QString &inviter() const { return mInviter; }
    quint64 order() const { return mOrder; }
    void setInviter(const QString &inviter, quint64 order)
    {
        mIsInvited = true;
        mInviter = inviter;
        mOrder = order;
    }

    // The buddies the user asked for the room with, or who invited the user
    // into it (login IDs).
    void setMadeFor(const QStringList &buddyIDs) { mMadeFor = buddyIDs; }
    // Who the user talks with here (login IDs, `ownID` never among them):
    // the other members in the room now, or while nobody is, the buddies it
    // was made for; what names the room's partners once it is gone.
    QStringList partnerIDs(const QString &ownID) const;

    bool isConnected() const;
    // Needs "velaID" and "name"; false, changing nothing, for a member
    // already present.
    bool addUserInfo(const QVariantMap &record);
    bool removeUserInfoByUserID(const QString &velaID);
    // A member came in (joined, or listed as the user entered). A user signed
    // in more than once can be in the room with each login, under one ID:
    // a member already present is one more login of his, and still one
    // member; he leaves the list once all his logins have left.
    enum class Entry { Refused, Added, AnotherLogin };
    Entry enterUser(const QVariantMap &record);
    enum class Departure { Gone, AnotherLoginStays, NotListed };
    Departure leaveUser(const QString &velaID);
    QString userNameForID(const QString &velaID) const;
    QStringList userIDsInRoom() const { return mEnteredUserDict.keys(); }
    // The records in the order of userIDsInRoom().
    QVariantList userInfos() const;
    int userCount() const { return int(mEnteredUserDict.size()); }
    bool isAlone() const { return mEnteredUserDict.isEmpty(); }
    void removeAllUser()
    {
        mEnteredUserDict.clear();
        mLogins.clear();
    }

private:
    struct SessionDisposer
    {
        void operator()(PLSSSession *session) const
        {
            if (session) {
                // Gone before its deletion comes: holds nothing of the
                // budget its owner may outlive.
                session->shareBodyBudget(nullptr);
                session->disposeLater();
            }
        }
    };
    std::unique_ptr<PLSSSession, SessionDisposer> mSession;
    PLChatMessageProtocol *mReceiver = nullptr;
    QMap<QString, QVariantMap> mEnteredUserDict;
    // The logins of each member in mEnteredUserDict, 1 or more.
    QHash<QString, int> mLogins;
    bool mIsInvited = false;
    QString mInviter;
    quint64 mOrder = 0;
    QStringList mMadeFor;
};

} // namespace parley
