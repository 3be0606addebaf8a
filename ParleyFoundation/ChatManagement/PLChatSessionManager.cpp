/*
 * Keeps the user's chat rooms, one PLChatSessionInfo per switchboard session key, owned through
 * shared pointers in mSessionInfoDict. A room starts when the server answers the user's request
 * for one (switchboardServerInfoReceived) or when an invitation arrives (invitedToChat), which is
 * capped per inviter and overall. A session is made, made this manager's delegate, connected and
 * stored. Outgoing calls from chat windows find a room's session by key and forward to it, while
 * the session's events come back through the delegate methods. Rooms end through the server's
 * close, disconnectSession, leaveRooms or reset. A room's session is then detached and disposed
 * later, after draining its last lines when the line is still open.
 */
#include "PLChatSessionManager.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Log.h"
#include "SourcePath.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PLChatFileTransferInterface.h"
#include "PLChatMessageProtocol.h"
#include "PLEncrypUtilChatCrypto.h"
#include "Sessions/PLParleySession.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLClientVersion.h"
#include "Utils/PLNetManager.h"

#include <QPointer>

namespace parley {

namespace {

// Maps the UI language to the pack sent in the user's profile. Any other language, e.g. "fr",
// yields an empty string.
QString langPackFor(const QString &language)
{
    static const QHash<QString, QString> packs{{QStringLiteral("ko"), QStringLiteral("ko-KR")},
                                               {QStringLiteral("en"), QStringLiteral("en-US")},
                                               {QStringLiteral("ja"), QStringLiteral("ja-JP")},
                                               {QStringLiteral("de"), QStringLiteral("de-DE")},
                                               {QStringLiteral("es"), QStringLiteral("es-ES")},
                                               {QStringLiteral("zh-Hans"), QStringLiteral("zh-CN")},
                                               {QStringLiteral("zh-Hant"), QStringLiteral("zh-TW")}};
    return packs.value(language);
}

// Read afresh by makeSession for each new session, so every room carries the profile as it is when
// the room is made.
PLChatIdentity signedInIdentity()
{
    const PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    PLChatIdentity identity;
    identity.loginID = me.loginID();
    identity.profile.dpKey = me.dpKey();
    identity.profile.nickName = me.nickName();
    identity.profile.name = me.name();
    identity.profile.cmn = me.cmn();
    identity.profile.clientVersion = PLClientVersion();
    identity.profile.langPack = langPackFor(KCCurrentLanguage());
    return identity;
}

QVariantMap relayWhenNotDirect() { return PLNetManager::sharedManager().relayWhenNotDirect(); }

// An ID that is not on the buddy list is never treated as blocked.
bool blockedOnTheBuddyList(const QString &loginID)
{
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(loginID);
    return buddy && buddy->buddyFlagBLBit();
}

} // namespace

// The manager is allocated once and not deleted in this code. The crypto object it uses is a
// function-local static, so it outlives every call.
PLChatSessionManager &PLChatSessionManager::sharedManager()
{
    // Created once, under the static-initialisation lock; lives with the process.
    static PLChatSessionManager *instance = [] {
        auto *manager = new PLChatSessionManager(NotificationCenter::defaultCenter());
        static PLEncrypUtilChatCrypto crypto;
        manager->setCrypto(&crypto);
        return manager;
    }();
    return *instance;
}

void PLChatSessionManager::resetShared() { sharedManager().reset(); }

// Identity, relay settings and the blocked check are callables taken from the process-wide
// managers. makeSession and invitedToChat read them through these members.
PLChatSessionManager::PLChatSessionManager(NotificationCenter &center, QObject *parent)
    : QObject(parent), mCenter(center), mIdentity(signedInIdentity), mRelayInfo(relayWhenNotDirect),
      mIsBlocked(blockedOnTheBuddyList)
{
    mCenter.addObserver(this, QString::fromLatin1(notifications::kSwitchBoardInfoReceived), nullptr,
                        [this](const Notification &n) { switchboardServerInfoReceived(n.userInfo); });
    mCenter.addObserver(this, QString::fromLatin1(notifications::kInvitedToChat), nullptr,
                        [this](const Notification &n) { invitedToChat(n.userInfo); });
    mCenter.addObserver(this, QString::fromLatin1(notifications::kBuddyManagerBuddyUpdated), nullptr,
                        [this](const Notification &n) { buddyUpdated(n.userInfo); });
}

// Sessions can outlive the manager once their deletion is deferred, so each is detached first and
// can call no methods on a destroyed delegate.
PLChatSessionManager::~PLChatSessionManager()
{
    for (const auto &room : std::as_const(mSessionInfoDict))
        if (PLSSSession *session = room->session())
            session->setDelegate(nullptr);
}

// The manager is always the sender of its own notifications.
void PLChatSessionManager::post(const char *name, const QVariantMap &userInfo)
{
    mCenter.post(QString::fromLatin1(name), this, userInfo);
}

// Transfers end while the keys are still listed. Clearing the dictionary then runs each room's
// disposer. Unlike leaveRooms, nothing is handed back and no line is drained.
void PLChatSessionManager::reset()
{
    endTransfersOfRooms();
    // Forgotten rooms say nothing more to this manager.
    for (const auto &room : std::as_const(mSessionInfoDict))
        if (PLSSSession *session = room->session())
            session->setDelegate(nullptr);
    mSessionInfoDict.clear();
    mRefusedRooms.clear();
}

void PLChatSessionManager::endTransfersOfRooms()
{
    // The rooms go with the account's line, and what was offered in them
    // that no connection carries yet.
    if (mFileTransfer)
        for (const QString &key : mSessionInfoDict.keys())
            mFileTransfer->roomEnded(key, PLChatFileTransferInterface::RoomEnd::SignedOut);
}

// For sign-out: every room leaves after its last lines. The caller gets back each session still
// draining, including those left earlier by disconnectSession that have not finished. Rooms whose
// sessions are already deleted drop out through their cleared QPointers.
QList<PLSession *> PLChatSessionManager::leaveRooms()
{
    endTransfersOfRooms();
    QList<PLSession *> draining;
    for (const QString &key : mSessionInfoDict.keys())
        if (PLSession *session = leaveAfterItsLines(key))
            draining.append(session);
    mSessionInfoDict.clear();
    mRefusedRooms.clear();
    for (const QPointer<PLSession> &room : std::exchange(mDrainingRooms, {}))
        if (room && room->isDraining())
            draining.append(room);
    return draining;
}

// Leaves one room, keeping what is still being written. Partners are captured first because
// partnersOf finds nothing once the entry is gone. takeSession releases the session from the
// room's disposer, so from then on this code decides its disposal. A closed line is disposed at
// once; an open one leaves the tunnel, is disposed after writing, and is returned only while it
// drains.
PLSession *PLChatSessionManager::leaveAfterItsLines(const QString &key)
{
    const std::shared_ptr<PLChatSessionInfo> room = mSessionInfoDict.value(key);
    if (!room)
        return nullptr;
    // Named as the room knows them now: the drain ends after it is forgotten.
    const QStringList partners = room->session() ? partnersOf(room->session()) : QStringList();
    // What waits for a member never left: handed back, as when a room closes.
    if (PLSSSession *session = room->session())
        ssSessionDidDisconnect(session);
    // Handing back undelivered messages runs receiver code. The entry is removed only if that code
    // left it in place.
    if (mSessionInfoDict.value(key) == room)
        mSessionInfoDict.remove(key);
    PLSSSession *session = room->takeSession();
    if (!session)
        return nullptr;
    session->setDelegate(nullptr);
    session->shareBodyBudget(nullptr);
    if (!session->isLineOpen()) {
        session->disposeLater();
        return nullptr;
    }
    // Leaving is the line's close: it comes after the last lines.
    session->leaveTunnel();
    // The wait is the sign-out wait for this session. After it, deletion does not depend on the
    // writes finishing.
    session->disposeAfterWriting(PLParleySession::signOutWaitMs(*session));
    if (!session->isDraining())
        return nullptr;
    // Key and partners are copies, because the room is gone when the drain ends. A positive count
    // of lines not known to have arrived is reported once.
    QObject::connect(session, &PLSession::drained, this, [this, session, key, partners] {
        if (const int lines = session->userLinesNotKnownToHaveArrived(); lines > 0)
            tellLinesMayNotHaveArrived(key, lines, partners);
    });
    return session;
}

// Modes 0 to 3 are accepted; any mode but 0 needs a non-null server IP. The values are only stored
// here, and makeSession applies them to each session made afterwards.
void PLChatSessionManager::setProxyMode(int mode, const QString &serverIP, int portNo)
{
    PL_GUARD_FLAG(mode >= 0 && mode < 4);
    if (mode != 0)
        PL_GUARD_OBJECT(!serverIP.isNull());
    mProxyModeValue = mode;
    mProxyServerIPValue = serverIP;
    mProxyServerPortNoValue = portNo;
}

// The raw pointer is null for an unknown key. It stays valid only while the entry is in the
// dictionary, and leaveRoom and ssSessionWillCloseReceived can remove it.
PLChatSessionInfo *PLChatSessionManager::sessionInfo(const QString &sessionKey) const
{
    return mSessionInfoDict.value(sessionKey).get();
}

PLSSSession *PLChatSessionManager::sessionFor(const QString &sessionKey) const
{
    PLChatSessionInfo *room = sessionInfo(sessionKey);
    return room ? room->session() : nullptr;
}

// The new session is not registered anywhere. Callers set the delegate and store it in a room, or
// hand it to mRefusedRooms. Every session shares mRoomsBodyBudget, which its room's disposer
// detaches again.
PLSSSession *PLChatSessionManager::makeSession(const QString &ip, int port, const QString &key)
{
    auto *session = new PLSSSession(ip, port);
    session->setProxyMode(mProxyModeValue, mProxyServerIPValue, mProxyServerPortNoValue, QString(), QString());
    session->setCrypto(mCrypto);
    session->shareBodyBudget(&mRoomsBodyBudget);
    const PLChatIdentity identity = mIdentity ? mIdentity() : PLChatIdentity();
    session->setMyVelaID(identity.loginID);
    session->setProfile(identity.profile);
    session->setKey(key);
    return session;
}

// Needs all six keys, and a key not held already.
void PLChatSessionManager::switchboardServerInfoReceived(const QVariantMap &info)
{
    for (const char *name : {"tid", "ip", "key", "port", "buddyIDs", "sessionUUID"})
        PL_GUARD_OBJECT(info.contains(QString::fromLatin1(name)));
    const QString key = info.value(QStringLiteral("key")).toString();
    // A second answer for a room we already hold must not drop the first.
    PL_GUARD_FLAG(!key.isEmpty() && !mSessionInfoDict.contains(key));
    PLSSSession *session = makeSession(info.value(QStringLiteral("ip")).toString(),
                                       info.value(QStringLiteral("port")).toInt(), key);
    const QVariantMap relay = mRelayInfo ? mRelayInfo() : QVariantMap();
    if (!relay.isEmpty())
        session->setPRSModeWithInfo(relay);
    session->setDelegate(this);
    auto room = std::make_shared<PLChatSessionInfo>();
    room->setSession(session);
    room->setMadeFor(info.value(QStringLiteral("buddyIDs")).toStringList());
    // In tunnel mode the session enters only after its remote connect, in
    // ssSessionRemoteConnected. Otherwise it enters as soon as it connects.
    session->connect();
    session->setEncrypted(mEncryptMode);
    if (session->isPRSMode())
        session->remoteConnectWhenConnected();
    else
        session->setEnter(true);
    post(notifications::kChatSessionCreated, {{QStringLiteral("tid"), info.value(QStringLiteral("tid"))},
                                              {QStringLiteral("sessionKey"), key},
                                              {QStringLiteral("sessionUUID"), info.value(QStringLiteral("sessionUUID"))}});
    // Inserted before the creation activation, so anything setActive starts that looks the room up
    // by key finds it.
    mSessionInfoDict.insert(key, room);
    session->setActive(true, {{QStringLiteral("activateType"), QStringLiteral("creation")},
                              {QStringLiteral("userIDs"), info.value(QStringLiteral("buddyIDs"))},
                              {QStringLiteral("sessionKey"), key}});
}

// An invitation makes a room without activating it: it opens no window until something in it does.
void PLChatSessionManager::invitedToChat(const QVariantMap &info)
{
    for (const char *name : {"ip", "key", "port"})
        PL_GUARD_OBJECT(info.contains(QString::fromLatin1(name)));
    // Only the part before the first '|' is the ID, e.g. "a|b" gives "a"; an ID without '|' is
    // kept whole.
    const QString fromID = info.value(QStringLiteral("fromID")).toString().section(QLatin1Char('|'), 0, 0);
    const QString velaID = info.value(QStringLiteral("velaID")).toString().section(QLatin1Char('|'), 0, 0);
    // Following an invitation connects where the inviter says and tells the
    // room who the user is: never for a blocked user, whichever ID names it.
    for (const QString &id : {fromID, velaID}) {
        if (!id.isEmpty() && mIsBlocked && mIsBlocked(id))
            return;
    }
    const QString key = info.value(QStringLiteral("key")).toString();
    PL_GUARD_FLAG(!key.isEmpty());
    // Invited again to a room the user is in or entering (asked twice, or
    // by two of its members): nothing to do.
    if (mSessionInfoDict.contains(key))
        return;
    // The server names the sender; the invitation's own name is his word.
    const QString inviter = fromID.isEmpty() ? velaID : fromID;
    // The per-inviter cap is checked first, and may leave the inviter's oldest idle room to make
    // space. The overall cap is checked only after that.
    if (!makeRoomForInviter(inviter))
        return refuseRoom(info, QStringLiteral("chat invitations of %1 refused: %2 rooms of theirs are open")
                                    .arg(inviter)
                                    .arg(kMaxRoomsPerInviter));
    if (mSessionInfoDict.size() >= kMaxRooms)
        return refuseRoom(info, QStringLiteral("chat invitations refused: %1 rooms are open").arg(mSessionInfoDict.size()));
    // An accepted invitation clears the last reason, so the next refusal is logged even if it
    // matches the one before.
    mLastRefusal.clear();
    PLSSSession *session = makeSession(info.value(QStringLiteral("ip")).toString(),
                                       info.value(QStringLiteral("port")).toInt(), key);
    session->setDelegate(this);
    session->setEncrypted(mEncryptMode);
    auto room = std::make_shared<PLChatSessionInfo>();
    // mRoomsMade grows with every accepted invitation, so a lower order means an older room for
    // makeRoomForInviter.
    room->setInviter(inviter, ++mRoomsMade);
    room->setMadeFor({inviter});
    room->setSession(session);
    session->connect();
    session->setEnter(true);
    mSessionInfoDict.insert(key, room);
    post(notifications::kChatSessionCreated, {{QStringLiteral("sessionKey"), key}});
}

// The same reason twice in a row is logged once: a burst of invitations from one inviter writes a
// single line. A key already refused makes no second session.
void PLChatSessionManager::refuseRoom(const QVariantMap &info, const QString &why)
{
    if (std::exchange(mLastRefusal, why) != why)
        plLog(why);
    const QString key = info.value(QStringLiteral("key")).toString();
    if (mRefusedRooms.contains(key))
        return;
    mRefusedRooms.refuse(makeSession(info.value(QStringLiteral("ip")).toString(),
                                     info.value(QStringLiteral("port")).toInt(), key),
                         mEncryptMode);
}

// Counts the rooms this inviter's invitations made. Below kMaxRoomsPerInviter the new room may
// open. At the cap the oldest idle room, the one with the lowest order, is left to free one slot;
// with no idle room the invitation is refused.
bool PLChatSessionManager::makeRoomForInviter(const QString &inviter)
{
    int held = 0;
    PLChatSessionInfo *oldestIdle = nullptr;
    for (const auto &room : std::as_const(mSessionInfoDict)) {
        if (!room->isInvited() || room->inviter() != inviter)
            continue;
        ++held;
        // Nobody else in it and no window showing it: left, it loses nothing.
        if (room->isAlone() && !room->receiver() && room->session()
            && (!oldestIdle || room->order() < oldestIdle->order()))
            oldestIdle = room.get();
    }
    if (held < kMaxRoomsPerInviter)
        return true;
    if (!oldestIdle)
        return false;
    // The loop has ended, so removing the room from the dictionary cannot disturb the iteration.
    leaveRoom(oldestIdle->session());
    return true;
}

void PLChatSessionManager::leaveRoom(PLSSSession *session)
{
    // The delegate's own way for a room the server closes.
    ssSessionWillCloseReceived(session);
}

// Runs on every buddy update, but acts only when the updated buddy is now blocked. The rooms that
// buddy invited the user into are then left.
void PLChatSessionManager::buddyUpdated(const QVariantMap &info)
{
    const QString velaID = info.value(QLatin1String(notifications::kKeyVelaID)).toString();
    if (velaID.isEmpty() || !mIsBlocked || !mIsBlocked(velaID))
        return;
    // Collected first, because leaveRoom removes entries from the dictionary being walked.
    QList<PLSSSession *> rooms;
    for (const auto &room : std::as_const(mSessionInfoDict))
        if (room->isInvited() && room->inviter() == velaID && room->session())
            rooms.append(room->session());
    for (PLSSSession *session : std::as_const(rooms))
        leaveRoom(session);
}

// Null strings are refused but empty ones pass: QString() fails the guard, "" reaches the session.
bool PLChatSessionManager::sendMessage(const QString &message, const QString &sessionKey)
{
    PL_GUARD_OBJECT(!message.isNull(), false);
    PL_GUARD_OBJECT(!sessionKey.isNull(), false);
    PLChatSessionInfo *room = sessionInfo(sessionKey);
    if (!room) {
        plLog(QStringLiteral("session does not exist. %1, %2").arg(plSourcePath(__FILE__)).arg(__LINE__));
        return false;
    }
    PL_GUARD_OBJECT(room->session(), false);
    return room->session()->sendMessage(message);
}

bool PLChatSessionManager::leaveMessage(const QString &message, const QString &sessionKey)
{
    PL_GUARD_OBJECT(!message.isNull(), false);
    PLSSSession *session = sessionFor(sessionKey);
    PL_GUARD_OBJECT(session, false);
    return session->leaveMessage(message);
}

// A missing room fails quietly here, unlike sendMessage, which logs it.
bool PLChatSessionManager::sendTypingInfo(int flag, const QString &sessionKey)
{
    PL_GUARD_OBJECT(!sessionKey.isNull(), false);
    PLChatSessionInfo *room = sessionInfo(sessionKey);
    if (!room)
        return false;
    PL_GUARD_OBJECT(room->session(), false);
    return room->session()->sendTypingInfo(flag);
}

// One send per member in the room: a room with nobody else in it sends nothing.
void PLChatSessionManager::sendAnimicon(const QString &animicon, const QString &sessionKey)
{
    PL_GUARD_OBJECT(!animicon.isNull());
    PL_GUARD_OBJECT(!sessionKey.isNull());
    PLChatSessionInfo *room = sessionInfo(sessionKey);
    PL_GUARD_OBJECT(room && room->session());
    for (const QString &member : room->userIDsInRoom())
        room->session()->sendAnimicon(animicon, member);
}

// Returns false for an unknown key and true once the room is left. The session may still be
// draining then.
bool PLChatSessionManager::disconnectSession(const QString &sessionKey)
{
    const std::shared_ptr<PLChatSessionInfo> room = mSessionInfoDict.value(sessionKey);
    // A window that closes after its room did (the server closed it, the
    // line was lost) has nothing left to disconnect: no fault of anyone's.
    if (!room)
        return false;
    PL_GUARD_OBJECT(room->session(), false);
    if (mFileTransfer)
        mFileTransfer->roomEnded(sessionKey, PLChatFileTransferInterface::RoomEnd::Left);
    // Closing a window must not cost what was typed into it last.
    if (PLSession *draining = leaveAfterItsLines(sessionKey)) {
        // QPointers of drained and deleted sessions are pruned here, so the list does not grow
        // with every closed window.
        mDrainingRooms.removeAll(nullptr);
        mDrainingRooms.append(draining);
    }
    return true;
}

void PLChatSessionManager::allDisconnectSession()
{
    // Closing a room takes it out of the dictionary: walk a copy.
    const QList<std::shared_ptr<PLChatSessionInfo>> rooms = mSessionInfoDict.values();
    for (const auto &room : rooms)
        if (PLSSSession *session = room->session())
            session->goDSEL();
}

// A null key is refused; an unknown key or a closed line gives false.
bool PLChatSessionManager::isValidSessionKey(const QString &sessionKey) const
{
    PL_GUARD_OBJECT(!sessionKey.isNull(), false);
    // Through the tunnel a room has no socket of its own: its line is open
    // until it fails or closes.
    PLSSSession *session = sessionFor(sessionKey);
    return session && session->isLineOpen();
}

// Needs the room: a receiver set before the room exists is dropped. A later call replaces the
// earlier receiver.
void PLChatSessionManager::setMessageReceiver(PLChatMessageProtocol *receiver, const QString &sessionKey)
{
    PLChatSessionInfo *room = sessionInfo(sessionKey);
    PL_GUARD_OBJECT(room);
    room->setReceiver(receiver);
}

// A null receiver is ignored, since it would match every room without a window. Every room showing
// this receiver loses it and is marked inactive, so a later event can activate it again.
void PLChatSessionManager::removeMessageReceiver(const PLChatMessageProtocol *receiver)
{
    if (!receiver)
        return;
    for (const auto &room : std::as_const(mSessionInfoDict)) {
        if (room->receiver() != receiver)
            continue;
        room->setReceiver(nullptr);
        if (PLSSSession *session = room->session())
            session->setActive(false, {});
    }
}

// Unknown keys count 0 members, the same as an empty room.
int PLChatSessionManager::userCountForSession(const QString &sessionKey) const
{
    PLChatSessionInfo *room = sessionInfo(sessionKey);
    return room ? room->userCount() : 0;
}

QVariantList PLChatSessionManager::userInfosInSession(const QString &sessionKey) const
{
    PLChatSessionInfo *room = sessionInfo(sessionKey);
    return room ? room->userInfos() : QVariantList();
}

QString PLChatSessionManager::ipForSession(const QString &sessionKey)
{
    PLSSSession *session = sessionFor(sessionKey);
    return session ? session->myHostAddress() : QString();
}

int PLChatSessionManager::portForSession(const QString &sessionKey)
{
    PLSSSession *session = sessionFor(sessionKey);
    return session ? session->myPortNo() : 0;
}

// Fails for a null key or ID, and for a key with no session.
bool PLChatSessionManager::requestTransferFiles(const QVariantList &files, const QString &sessionKey,
                                                const QString &userID)
{
    PL_GUARD_OBJECT(!sessionKey.isNull() && !userID.isNull(), false);
    PLSSSession *session = sessionFor(sessionKey);
    PL_GUARD_OBJECT(session, false);
    return session->requestTransferFiles(files, userID);
}

bool PLChatSessionManager::acceptTransferFiles(const QVariantList &files, const QString &sessionKey,
                                               const QString &userID)
{
    PL_GUARD_OBJECT(!sessionKey.isNull() && !userID.isNull(), false);
    PLSSSession *session = sessionFor(sessionKey);
    PL_GUARD_OBJECT(session, false);
    return session->acceptTransferFiles(files, userID);
}

bool PLChatSessionManager::rejectTransferFile(const QVariantMap &file, const QString &sessionKey,
                                              const QString &userID)
{
    // An empty file map or a null key or ID is refused at the guard.
    PL_GUARD_OBJECT(!file.isEmpty() && !sessionKey.isNull() && !userID.isNull(), false);
    // The offer's room is gone (closed, or lost with the line): there is
    // nobody to tell through it.
    PLSSSession *session = sessionFor(sessionKey);
    if (!session)
        return false;
    return session->rejectTransferFile(file, userID);
}

bool PLChatSessionManager::cancelUploadFile(const QVariantMap &file, const QString &sessionKey,
                                            const QString &userID)
{
    // The same checks as rejectTransferFile. A missing room is logged here rather than passed
    // over.
    PL_GUARD_OBJECT(!file.isEmpty() && !sessionKey.isNull() && !userID.isNull(), false);
    PLSSSession *session = sessionFor(sessionKey);
    if (!session) {
        plLog(QStringLiteral("not identified file transfer canceled."));
        return false;
    }
    return session->cancelUploadFile(file, userID);
}

} // namespace parley
