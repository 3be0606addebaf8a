/*
 * Keeps a chat room's members by velaID, with a count of each member's logins in the room. Because
 * of the count, a member's second login does not add the member again, and that login leaving does
 * not remove the member.
 */
#include "PLChatSessionInfo.h"

#include "Log.h"

namespace parley {

QStringList PLChatSessionInfo::partnerIDs(const QString &ownID) const
{
    // Before anyone has entered, the IDs the room was made for stand in; the own ID and empty IDs
    // are then dropped.
    QStringList partners = mEnteredUserDict.isEmpty() ? mMadeFor : userIDsInRoom();
    partners.removeAll(ownID);
    partners.removeAll(QString());
    partners.removeDuplicates();
    return partners;
}

bool PLChatSessionInfo::isConnected() const { return mSession && mSession->isLineOpen(); }

bool PLChatSessionInfo::addUserInfo(const QVariantMap &record)
{
    const QString velaID = record.value(QStringLiteral("velaID")).toString();
    PL_GUARD_OBJECT(!velaID.isEmpty(), false);
    PL_GUARD_OBJECT(record.contains(QStringLiteral("name")), false);
    if (mEnteredUserDict.contains(velaID))
        return false;
    mEnteredUserDict.insert(velaID, record);
    // A newly added member starts with one login; a duplicate ID leaves both the record and the
    // count as they were.
    mLogins.insert(velaID, 1);
    return true;
}

bool PLChatSessionInfo::removeUserInfoByUserID(const QString &velaID)
{
    PL_GUARD_OBJECT(!velaID.isNull(), false);
    mLogins.remove(velaID);
    return mEnteredUserDict.remove(velaID) > 0;
}

PLChatSessionInfo::Entry PLChatSessionInfo::enterUser(const QVariantMap &record)
{
    const QString velaID = record.value(QStringLiteral("velaID")).toString();
    // A record without "name" for a listed member is not counted; it goes to addUserInfo, which
    // refuses it.
    if (auto it = mLogins.find(velaID); it != mLogins.end() && record.contains(QStringLiteral("name"))) {
        ++*it;
        return Entry::AnotherLogin;
    }
    return addUserInfo(record) ? Entry::Added : Entry::Refused;
}

PLChatSessionInfo::Departure PLChatSessionInfo::leaveUser(const QString &velaID)
{
    const auto it = mLogins.find(velaID);
    if (it == mLogins.end())
        return Departure::NotListed;
    // Example: two logins give a count of 2. The first leave makes it 1 and keeps the member; the
    // second makes it 0 and removes the member.
    if (--*it > 0)
        return Departure::AnotherLoginStays;
    removeUserInfoByUserID(velaID);
    return Departure::Gone;
}

QString PLChatSessionInfo::userNameForID(const QString &velaID) const
{
    PL_GUARD_OBJECT(!velaID.isNull(), {});
    const auto it = mEnteredUserDict.constFind(velaID);
    return it == mEnteredUserDict.cend() ? QString() : it->value(QStringLiteral("name")).toString();
}

QVariantList PLChatSessionInfo::userInfos() const
{
    QVariantList records;
    for (const QVariantMap &record : mEnteredUserDict)
        records.append(record);
    return records;
}

} // namespace parley
