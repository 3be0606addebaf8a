/*
 * Fronts the sign-in for the rest of the program: it builds a dispatch session (PLDPLSession) to
 * start a login, holds the notification-server session (PLDPSession), and turns each user request
 * into one of that session's packets. Most requests pass the same guards (a live session, often a
 * signed-in one, and well-formed arguments), send, then record a job keyed by the session's most
 * recent tid together with whether the packet went. Observers registered in the constructor drive
 * mail and file-transfer state and end sign-in sessions, and the destructor removes them first.
 * Memo jobs are also kept in a bounded queue of their own.
 */
#include "PLParleySession.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLGLSTManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Log.h"
#include "Note/PLNote.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PLDPLSession.h"
#include "PLDPSession.h"
#include "PLManagerRegistry.h"
#include "PLShellServices.h"
#include "Trace.h"
#include "Utils/PLClientVersion.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PLNetManager.h"
#include "Utils/PLUtils.h"
#include "Utils/ParleyStringAdditions.h"

namespace parley {

namespace {

// The beginning of a memo's text, on one line, as an alert names the memo.
QString memoExcerpt(const QString &text)
{
    constexpr qsizetype kExcerptLength = 40;
    const QString simplified = text.simplified();
    // Simplifying collapses each run of whitespace, newlines included, to one space, so a
    // multi-line memo reads as one line. A 50-character text gives its first 40 characters plus an
    // ellipsis, 41 in all; when the 40th is the high half of a surrogate pair, the cut falls at 39
    // so the pair stays whole.
    if (simplified.size() <= kExcerptLength)
        return simplified;
    // Never half a character outside the basic plane.
    const qsizetype cut = simplified.at(kExcerptLength - 1).isHighSurrogate() ? kExcerptLength - 1 : kExcerptLength;
    return simplified.left(cut) + QChar(0x2026);
}

} // namespace

PLParleySession::PLParleySession(QObject *parent) : QObject(parent)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto observe = [&](const char *name, std::function<void(const Notification &)> handler) {
        // Each observer's token is kept in mObservers so the destructor can remove it; the
        // handlers capture this and must not run after the object is gone.
        mObservers.append(center.addObserver(this, QString::fromLatin1(name), nullptr, std::move(handler)));
    };
    observe(notifications::kSSSessionEnterResultReceived,
            [this](const Notification &n) { chatSessionENTRProcessed(n.userInfo); });
    observe(notifications::kMailUploadEnd, [this](const Notification &n) { endMailTransfer(n.userInfo); });
    observe(notifications::kMailUploadRequest, [this](const Notification &n) { requestMailTransfer(n.userInfo); });
    observe(notifications::kMailDownloadRequest, [this](const Notification &n) { requestMailTransfer(n.userInfo); });
    // File transfer starts and ends, in either direction, only toggle one flag through
    // setFileTransfer, and their payload is ignored.
    observe(notifications::kFileUploadStart, [this](const Notification &) { setFileTransfer(true); });
    observe(notifications::kFileDownloadStartReceived, [this](const Notification &) { setFileTransfer(true); });
    observe(notifications::kFileUploadEnd, [this](const Notification &) { setFileTransfer(false); });
    observe(notifications::kFileDownloadEndReceived, [this](const Notification &) { setFileTransfer(false); });
    // A closed session and a failed connection both end the sign-in session that sent them. Only
    // the close of the current notification-server session also ends the pending memo jobs,
    // matched by address.
    observe(notifications::kSessionClosed, [this](const Notification &n) {
        signInSessionEnded(n.sender);
        // No refusal comes over a line that closed.
        if (n.sender && n.sender == static_cast<const void *>(mDPSessionValue.data()))
            endMemoJobs(QStringLiteral("the line closed"));
    });
    observe(notifications::kSessionConnectionFailed, [this](const Notification &n) { signInSessionEnded(n.sender); });
}

PLParleySession::~PLParleySession()
{
    // The observers go first, so no notification reaches a handler while the watch is stopped and
    // the sessions below are dropped.
    for (quint64 token : std::as_const(mObservers))
        NotificationCenter::defaultCenter().removeObserver(token);
    mSignInWatch.stop();
    abandonWebQueries();
    dropDPLSession();
    dropDPSession();
}

// Both accessors answer null when no such session exists, which is why the methods below guard on
// mDPSessionValue before use.
PLDPLSession *PLParleySession::mDPLSession() const { return mDPLSessionValue; }
PLDPSession *PLParleySession::mDPSession() const { return mDPSessionValue; }

bool PLParleySession::loginWithUserID(const QString &userID, const QString &password, const QVariantMap &options)
{
    // An empty password passes the guard; only a null one is refused, while the user ID must not
    // be empty.
    PL_GUARD_OBJECT(!userID.isEmpty() && !password.isNull(), false);
    // An option that is absent reads as false.
    mIsShowAsOfflineValue = options.value(QLatin1String(kShowAsOffline)).toBool();
    mPasswordEncryptedValue = options.value(QLatin1String(kPasswordEncrypted)).toBool();
    mIsHiddenRetry = options.value(QLatin1String(kIsRetry)).toBool();
    mIsAutoLogin = options.value(QLatin1String(kAutoLogin)).toBool();
    mUserIDValue = userID;
    mPasswordValue = password;

    // Any earlier dispatch exchange is dropped before the new one takes its place, so only one
    // runs at a time.
    dropDPLSession();
    auto *dispatch = new PLDPLSession(this);
    mDPLSessionValue = dispatch;
    // Proxy mode 0 sets nothing; any other mode passes the values stored by setProxyMode to the
    // new session before it connects.
    if (mProxyModeValue != 0)
        dispatch->setProxyMode(mProxyModeValue, mProxyServerIP, mProxyServerPortNo, mProxyServerUserID,
                               mProxyServerPassword);
    PLNetManager &net = PLNetManager::sharedManager();
    if (net.isPRSMode())
        dispatch->setPRSModeWithInfo(net.prsServerInfo());
    // The delegate and every login field are set before connect() is called.
    dispatch->setDelegate(this);
    dispatch->setClientVersion(PLClientVersion());
    dispatch->setProtocolVersion(QStringLiteral("3.0"));
    dispatch->setLangOS(QStringLiteral("ko.macm"));
    dispatch->setAuthType(QStringLiteral("DES"));
    dispatch->setUserID(userID);
    // The watch starts at the dispatch step here; setOTP restarts it at the account step.
    mSignInWatch.start(PLSignInWatch::Step::Dispatch);
    dispatch->connect();
    // RCON waits in the write queue until the relay's connection is open.
    if (dispatch->isPRSMode())
        dispatch->remoteConnect();

    // The buddy list is reset and both shared managers learn the new login ID before any answer
    // comes back; true means only that the attempt began.
    PLBuddyManager::sharedManager().reset();
    PLGLSTManager::sharedManager().setLoginID(userID);
    PLMyInfoManager::sharedManager().setLoginID(userID);
    return true;
}

bool PLParleySession::stopLogin()
{
    // The user's cancel or sign-out, or a refusal told on its own: a step to
    // trace, nothing to act on.
    plTrace(QStringLiteral("stop login"));
    mSignInWatch.stop();
    // A dispatch exchange still running would otherwise hand over to a new
    // notification-server session after the user gave up.
    dropDPLSession();
    if (mDPSessionValue)
        mDPSessionValue->logout();
    // The account's web queries are of no use once it is gone.
    abandonWebQueries();
    // Credentials and jobs are cleared, shared managers reset and rooms left whether or not a
    // session existed, so this also serves when nothing was signed in; it answers true in every
    // case.
    mUserIDValue.clear();
    mPasswordValue.clear();
    clearJobs();
    PLBuddyManager::sharedManager().reset();
    PLMyInfoManager::sharedManager().reset();
    PLManagerRegistry::cookieManager().reset();
    leaveRooms();
    PLManagerRegistry::p2pSessionManager().reset();
    post(notifications::kLoginStopped);
    return true;
}

bool PLParleySession::logout(bool postNotification)
{
    // Nothing is done, and false is returned, when no notification-server session is signed in.
    if (!isLoggedIn())
        return false;
    // LOUT may not go (the socket line was lost): the session has left the
    // account all the same, and so does everything here.
    const bool sent = mDPSessionValue->logout();
    // The session is dropped after LOUT is attempted, so isLoggedIn() is false from here on
    // whether or not it was sent.
    abandonWebQueries();
    dropDPSession();
    // Only the case where LOUT never went is signalled here.
    if (!sent)
        emit signOutDelivered(SignOutDelivery::NotSent);
    mUserIDValue.clear();
    mPasswordValue.clear();
    clearJobs();
    PLManagerRegistry::cookieManager().reset();
    leaveRooms();
    PLManagerRegistry::p2pSessionManager().reset();
    // The return value tells whether LOUT was sent, not whether the server took it.
    if (postNotification)
        post(notifications::kLogoutCompleted);
    return sent;
}

// False whenever no notification-server session exists.
bool PLParleySession::isLoggedIn() const { return mDPSessionValue && mDPSessionValue->isLoggedIn(); }

QString PLParleySession::encryptedPassword() const
{
    // Empty when there is no session.
    return mDPSessionValue ? mDPSessionValue->encryptedPassword() : QString();
}

bool PLParleySession::isAvailablePONG() const { return mDPSessionValue && mDPSessionValue->isAvailablePONG(); }

void PLParleySession::setIsAvailablePONG(bool flag)
{
    if (mDPSessionValue)
        mDPSessionValue->setIsAvailablePONG(flag);
}

bool PLParleySession::setProxyMode(int mode, const QString &serverIP, int portNo, const QString &userID,
                                   const QString &password)
{
    // Modes run from 0 to 3. Any mode from 1 needs a server address, and mode 3 also needs a user
    // ID and password. Mode 2 with empty credentials is accepted; mode 3 with them is refused, and
    // nothing is stored.
    PL_GUARD_FLAG(mode >= 0 && mode < 4, false);
    if (mode >= 1)
        PL_GUARD_OBJECT(!serverIP.isEmpty(), false);
    if (mode == 3)
        PL_GUARD_OBJECT(!userID.isEmpty() && !password.isEmpty(), false);
    // All five values are kept, even those the mode does not use, and they take effect only at the
    // next loginWithUserID.
    mProxyModeValue = mode;
    mProxyServerIP = serverIP;
    mProxyServerPortNo = portNo;
    mProxyServerUserID = userID;
    mProxyServerPassword = password;
    return true;
}

// Like the next two requests, this passes straight to the session and records no job.
bool PLParleySession::sendLOPT()
{
    PL_GUARD_OBJECT(mDPSessionValue, false);
    return mDPSessionValue->sendLOPTPacket();
}

bool PLParleySession::requestSessionList(const QString &target)
{
    PL_GUARD_OBJECT(mDPSessionValue, false);
    return mDPSessionValue->sendMLSTPacket(target);
}

// Only a result above zero counts as sent.
bool PLParleySession::sendKillSession(const QString &target, const QString &allKill)
{
    PL_GUARD_OBJECT(mDPSessionValue, false);
    return mDPSessionValue->sendKILSPacket(target, allKill) > 0;
}

bool PLParleySession::setOTP(const QString &otp)
{
    PL_GUARD_OBJECT(mDPSessionValue && !otp.isNull(), false);
    // The OTP goes both to the session and to the shell services before LIN4 is sent.
    mDPSessionValue->setLoginOTP(otp);
    PLShellServices::shared().setLoginOTP(otp);
    const bool sent = mDPSessionValue->sendLIN4Packet(QStringLiteral("OTP"));
    // A LIN4 sent before sign-in restarts the watch at the account step; once signed in, the watch
    // is left alone.
    if (sent && !mDPSessionValue->isLoggedIn())
        mSignInWatch.start(PLSignInWatch::Step::Account);
    // The job is recorded whether or not LIN4 went, and recordJob is told which.
    recordJob({{QStringLiteral("tid"), mDPSessionValue->recentTidKey()}, {QStringLiteral("desc"), QStringLiteral("LIN4")}},
              sent);
    return sent;
}

bool PLParleySession::setCPRF(const QVariantMap &profile, qint32 *tid)
{
    // The tid is set to -1 first, so a caller sees -1 for a guard refusal and an unsent packet
    // alike; it gets the packet's tid only when the packet was sent.
    if (tid)
        *tid = -1;
    PL_GUARD_OBJECT(mDPSessionValue && !profile.isEmpty(), false);
    const bool sent = mDPSessionValue->sendCPRFPacket(profile);
    if (sent && tid)
        *tid = qint32(mDPSessionValue->recentTid());
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("set profile")},
               {QStringLiteral("profile"), profile}},
              sent);
    return sent;
}

qint32 PLParleySession::setVelaInterlock(const QString &velaID, const QString &password)
{
    PL_GUARD_OBJECT(!velaID.isEmpty() && !password.isEmpty(), -1);
    // An ID given with the portal domain is stripped of it, case-insensitively: with portalDomain
    // "d", "amy@D" becomes "amy", and "amy" stays as it is.
    const QString suffix = QLatin1Char('@') + PLEndpoints::current().portalDomain;
    const QString id = velaID.endsWith(suffix, Qt::CaseInsensitive) ? velaID.chopped(suffix.size()) : velaID;
    qint32 tid = -1;
    // The password is sent only as md5String of the lowercased password followed by the lowercased
    // ID. The answer is the tid setCPRF reports, -1 when nothing was sent.
    setCPRF({{QStringLiteral("vela_id"), id},
             {QStringLiteral("vela_pw2"), md5String(password.toLower() + id.toLower())}},
            &tid);
    return tid;
}

qint32 PLParleySession::resetVelaInterlock()
{
    qint32 tid = -1;
    // An empty vela_id still makes a non-empty profile, so setCPRF's guard passes; -1 comes back
    // only when there is no session or the packet did not go.
    setCPRF({{QStringLiteral("vela_id"), QStringLiteral("")}}, &tid);
    return tid;
}

qint32 PLParleySession::setOrchardInterlock(const QString &orchardID, const QString &password)
{
    PL_GUARD_OBJECT(!orchardID.isEmpty() && !password.isEmpty(), -1);
    qint32 tid = -1;
    // This password goes through tkEncode3A rather than the hash used for the vela ID; the answer
    // is the packet's tid, or -1.
    setCPRF({{QStringLiteral("orchard_id"), orchardID}, {QStringLiteral("orchard_pw"), tkEncode3A(password)}}, &tid);
    return tid;
}

qint32 PLParleySession::resetOrchardInterlock()
{
    qint32 tid = -1;
    setCPRF({{QStringLiteral("orchard_id"), QStringLiteral("")}}, &tid);
    return tid;
}

bool PLParleySession::setMyStatus(qint32 status)
{
    PL_GUARD_OBJECT(mDPSessionValue, false);
    const bool sent = mDPSessionValue->setMyStatus(status);
    recordJob({{QStringLiteral("tid"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("ChangeStatus")},
               {QStringLiteral("status"), status}},
              sent);
    // The local status changes only after a sent change, and status 6 is stored locally as 3.
    if (sent)
        PLMyInfoManager::sharedManager().setStatus(status == 6 ? 3 : status);
    return sent;
}

bool PLParleySession::setMyNickName(const QString &nickName)
{
    PL_GUARD_OBJECT(mDPSessionValue && !nickName.isNull(), false);
    // An empty nickname passes the guard; only a null one is refused.
    const bool sent = mDPSessionValue->setMyNickName(nickName);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("ChangeNickName")},
               {QStringLiteral("nickName"), nickName}},
              sent);
    return sent;
}

bool PLParleySession::showBuddy(const QString &buddyID)
{
    PL_GUARD_OBJECT(mDPSessionValue && !buddyID.isEmpty(), false);
    const bool sent = mDPSessionValue->addBuddy(buddyID);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("add buddy")},
               {QStringLiteral("targetID"), buddyID}},
              sent);
    return sent;
}

bool PLParleySession::blockBuddy(const QString &buddyID)
{
    PL_GUARD_OBJECT(mDPSessionValue && !buddyID.isEmpty(), false);
    // Blocking needs the buddy's cmn from the buddy list, so an unknown buddy is refused before
    // anything is sent or recorded.
    const QString cmn = PLBuddyManager::sharedManager().cmnForBuddyID(buddyID);
    PL_GUARD_OBJECT(!cmn.isEmpty(), false);
    const bool sent = mDPSessionValue->blockBuddy(buddyID, cmn);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("block buddy")},
               {QStringLiteral("targetID"), buddyID}},
              sent);
    return sent;
}

bool PLParleySession::unblockBuddy(const QString &buddyID)
{
    PL_GUARD_OBJECT(mDPSessionValue && !buddyID.isEmpty(), false);
    const QString cmn = PLBuddyManager::sharedManager().cmnForBuddyID(buddyID);
    PL_GUARD_OBJECT(!cmn.isEmpty(), false);
    const bool sent = mDPSessionValue->unblockBuddy(buddyID, cmn);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("unblock buddy")},
               {QStringLiteral("targetID"), buddyID}},
              sent);
    return sent;
}

bool PLParleySession::removeBuddyFlag(const QString &buddyID, const QString &flag)
{
    PL_GUARD_OBJECT(!buddyID.isEmpty(), false);
    // Only the FL, AL and BL flags are accepted, and the session must be signed in; the job keeps
    // the cmn that was used.
    PL_GUARD_FLAG(flag == QLatin1String("FL") || flag == QLatin1String("AL") || flag == QLatin1String("BL"), false);
    PL_GUARD_FLAG(isLoggedIn(), false);
    const QString cmn = PLBuddyManager::sharedManager().cmnForBuddyID(buddyID);
    PL_GUARD_OBJECT(!cmn.isEmpty(), false);
    const bool sent = mDPSessionValue->removeBuddy(buddyID, cmn, flag);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("RMVB")},
               {QStringLiteral("flag"), flag},
               {QStringLiteral("targetID"), buddyID},
               {QStringLiteral("targetCMN"), cmn}},
              sent);
    return sent;
}

bool PLParleySession::requestAddBuddy(const QString &buddyID, const QString &groupID, const QString &message)
{
    // The group and the message may be empty but not null.
    PL_GUARD_OBJECT(!buddyID.isEmpty() && !groupID.isNull() && !message.isNull(), false);
    if (!isLoggedIn())
        return false;
    const bool sent = mDPSessionValue->requestAddBuddy(buddyID, groupID, message);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("ADSB request")},
               {QStringLiteral("velaID"), buddyID},
               {QStringLiteral("groupID"), groupID},
               {QStringLiteral("message"), message}},
              sent);
    return sent;
}

bool PLParleySession::acceptAddBuddy(const QString &buddyID, const QString &buddyCMN, const QString &groupID)
{
    if (!isLoggedIn())
        return false;
    // A null ID or cmn is sent as an empty string and a null group as the default group, so no
    // null reaches the packet; the job records the values actually sent.
    const QString id = buddyID.isNull() ? QStringLiteral("") : buddyID;
    const QString cmn = buddyCMN.isNull() ? QStringLiteral("") : buddyCMN;
    const QString group = groupID.isNull() ? QLatin1String(PLBuddyManager::kDefaultGroupID) : groupID;
    const bool sent = mDPSessionValue->acceptAddBuddy(id, cmn, group);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("ADSB accept")},
               {QStringLiteral("velaID"), id},
               {QStringLiteral("buddyCMN"), cmn},
               {QStringLiteral("groupID"), group}},
              sent);
    return sent;
}

bool PLParleySession::rejectAddBuddy(const QString &buddyID, const QString &buddyCMN)
{
    if (!isLoggedIn())
        return false;
    const QString id = buddyID.isNull() ? QStringLiteral("") : buddyID;
    const QString cmn = buddyCMN.isNull() ? QStringLiteral("") : buddyCMN;
    const bool sent = mDPSessionValue->rejectAddBuddy(id, cmn);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("ADSB reject")},
               {QStringLiteral("targetID"), id},
               {QStringLiteral("targetCMN"), cmn}},
              sent);
    return sent;
}

bool PLParleySession::addGroup(const QString &groupName)
{
    PL_GUARD_FLAG(isLoggedIn(), false);
    PL_GUARD_OBJECT(!groupName.isEmpty(), false);
    const bool sent = mDPSessionValue->addGroup(groupName);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("AddGroup")},
               {QStringLiteral("groupName"), groupName}},
              sent);
    return sent;
}

bool PLParleySession::removeGroup(const QString &groupID)
{
    PL_GUARD_FLAG(isLoggedIn(), false);
    PL_GUARD_OBJECT(!groupID.isEmpty(), false);
    const bool sent = mDPSessionValue->removeGroup(groupID);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("RemoveGroup")},
               {QStringLiteral("groupID"), groupID}},
              sent);
    return sent;
}

bool PLParleySession::renameGroup(const QString &groupID, const QString &name)
{
    PL_GUARD_FLAG(isLoggedIn(), false);
    PL_GUARD_OBJECT(!groupID.isEmpty() && !name.isEmpty(), false);
    const bool sent = mDPSessionValue->renameGroup(groupID, name);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("RenameGroup")},
               {QStringLiteral("groupID"), groupID},
               {QStringLiteral("groupName"), name}},
              sent);
    return sent;
}

bool PLParleySession::removeBuddies(const QVariantList &items)
{
    PL_GUARD_OBJECT(mDPSessionValue && !items.isEmpty(), false);
    // The group cache number the request was built against travels with it and is kept in the job,
    // as in copyBuddies and moveBuddies.
    const QString cache = QString::number(PLBuddyManager::sharedManager().groupCacheNo());
    const bool sent = mDPSessionValue->removeBuddies(items, cache);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("removeBuddies")},
               {QStringLiteral("removeInfoArray"), items},
               {QStringLiteral("localGroupCache"), cache}},
              sent);
    return sent;
}

bool PLParleySession::copyBuddies(const QVariantList &items)
{
    PL_GUARD_OBJECT(mDPSessionValue && !items.isEmpty(), false);
    const QString cache = QString::number(PLBuddyManager::sharedManager().groupCacheNo());
    const bool sent = mDPSessionValue->copyBuddies(items, cache);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("copyBuddies")},
               {QStringLiteral("copyInfoArray"), items},
               {QStringLiteral("localGroupCache"), cache}},
              sent);
    return sent;
}

bool PLParleySession::moveBuddies(const QVariantList &items)
{
    PL_GUARD_OBJECT(mDPSessionValue && !items.isEmpty(), false);
    const QString cache = QString::number(PLBuddyManager::sharedManager().groupCacheNo());
    const bool sent = mDPSessionValue->moveBuddies(items, cache);
    recordJob({{QStringLiteral("key"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("desc"), QStringLiteral("moveBuddies")},
               {QStringLiteral("moveInfoArray"), items},
               {QStringLiteral("localGroupCache"), cache}},
              sent);
    return sent;
}

bool PLParleySession::requestSwitchBoardServerInfo()
{
    PL_GUARD_FLAG(isLoggedIn(), false);
    return mDPSessionValue->requestSSInfo();
}

bool PLParleySession::createNewChattingRoomWithBuddies(const QStringList &buddyIDs, QString *uuid)
{
    PL_GUARD_FLAG(isLoggedIn(), false);
    // Only the SS info request goes now; a failure ends the call before any uuid is made.
    if (!mDPSessionValue->requestSSInfo())
        return false;
    const QString sessionUUID = PLMakeUUID();
    if (uuid)
        *uuid = sessionUUID;
    // The job is keyed by that request's tid, has status WaitingSSInfo, and carries the buddy IDs
    // and the new session uuid. It is recorded as sent because the send succeeded above.
    recordJob({{QStringLiteral("jobKey"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("buddyIDs"), buddyIDs},
               {QStringLiteral("status"), QStringLiteral("WaitingSSInfo")},
               {QStringLiteral("sessionUUID"), sessionUUID}},
              true);
    return true;
}

bool PLParleySession::inviteBuddies(const QStringList &buddyIDs, const QString &sessionKey)
{
    PL_GUARD_OBJECT(mDPSessionValue && !sessionKey.isEmpty(), false);
    PLChatSessionManagerInterface &chats = PLManagerRegistry::chatSessionManager();
    // An unknown session key yields an empty IP, which is refused before any invite goes.
    const QString ip = chats.ipForSession(sessionKey);
    PL_GUARD_OBJECT(!ip.isEmpty(), false);
    const QVariantMap info{{QStringLiteral("sessionKey"), sessionKey},
                           {QStringLiteral("ip"), ip},
                           {QStringLiteral("port"), chats.portForSession(sessionKey)},
                           {QStringLiteral("userID"), mUserIDValue}};
    bool result = false;
    // Each buddy gets its own invite, and the answer is the last invite's result; an empty list
    // gives false.
    for (const QString &buddyID : buddyIDs)
        result = mDPSessionValue->inviteUser(buddyID, info);
    return result;
}

bool PLParleySession::sendNote(PLNote *note)
{
    PL_GUARD_OBJECT(mDPSessionValue && note, false);
    if (!mDPSessionValue->sendNote(note))
        return false;
    // The server answers only a refusal; the job tells then whom the memo
    // did not reach. A job that ends unanswered is a memo delivered, the
    // ordinary case: nothing is said of it. The beginning of its text names
    // it to the user, its uuid and date to the log, should it not be known
    // to have reached the server (a tunnel exchange that failed with it, or
    // that it waited for).
    const QString tid = mDPSessionValue->recentTidKey();
    const QVariantMap record{{QStringLiteral("tid"), tid},
                             {QStringLiteral("desc"), QStringLiteral("CMSG")},
                             {QStringLiteral("targetIDs"), note->mTargetIDs()},
                             {QStringLiteral("excerpt"), memoExcerpt(note->mBody())},
                             {QStringLiteral("uuid"), note->mNoteHeader().mUUID()},
                             {QStringLiteral("date"), note->mNoteHeader().mDate()}};
    recordJob(record, true);
    mMemoRecords.insert(tid, record);
    mMemoJobTids.push_back(tid);
    // Memo jobs are capped at kMaxMemoJobs. Each memo past the cap fails the oldest memo job and
    // drops its record, so with a cap of 3 the fourth memo fails the first. mMemoRecords and
    // mMemoJobTids are changed together here.
    if (qsizetype(mMemoJobTids.size()) <= kMaxMemoJobs)
        return true;
    while (qsizetype(mMemoJobTids.size()) > kMaxMemoJobs) {
        mJobs.fail(mMemoJobTids.front(), QStringLiteral("%1 newer memos were sent").arg(kMaxMemoJobs));
        mMemoRecords.remove(mMemoJobTids.front());
        mMemoJobTids.pop_front();
    }
    return true;
}

bool PLParleySession::getMemo(const QString &unused, const QString &cookie)
{
    PL_GUARD_OBJECT(mDPSessionValue, false);
    // The arguments pass through unchanged and no job is recorded, as for requestRelMemo.
    return mDPSessionValue->sendMEMOGET1Packet(unused, cookie);
}

bool PLParleySession::requestRelMemo(bool read, const QString &cookie, qint32 lastSeq, qint32 reqCount, bool isSend)
{
    PL_GUARD_OBJECT(mDPSessionValue, false);
    return mDPSessionValue->sendMEMOREL1Packet(read, cookie, lastSeq, reqCount, isSend);
}

bool PLParleySession::requestP2PConnectToUser(const QString &userID, const QString &dpKey, const QString &fileCookie)
{
    PL_GUARD_OBJECT(mDPSessionValue && !userID.isEmpty() && !dpKey.isEmpty() && !fileCookie.isEmpty(), false);
    // The offer is registered with the P2P manager, under a cookie from the cookie manager, before
    // the request goes, even if the send then fails.
    PLP2PSessionManagerInterface &p2p = PLManagerRegistry::p2pSessionManager();
    const QString cookie = PLManagerRegistry::cookieManager().p2pCookie();
    p2p.connectOfferSent(cookie, fileCookie, PLMyInfoManager::sharedManager().loginID(), userID);
    return mDPSessionValue->requestP2PConnect({{QStringLiteral("userID"), userID},
                                               {QStringLiteral("dpKey"), dpKey},
                                               {QStringLiteral("ip"), p2p.myIP()},
                                               {QStringLiteral("portNo"), p2p.p2pPortNo()},
                                               {QStringLiteral("p2pCookie"), cookie},
                                               {QStringLiteral("subCmd"), QStringLiteral("NEW")},
                                               {QStringLiteral("fileCookie"), fileCookie}});
}

bool PLParleySession::responseP2PConnectWithInfo(const QVariantMap &info)
{
    PL_GUARD_OBJECT(mDPSessionValue && !info.isEmpty(), false);
    return mDPSessionValue->responseP2PConnect(info);
}

bool PLParleySession::requestFRInfo(const QString &buddyID, const QString &fileCookie)
{
    PL_GUARD_OBJECT(mDPSessionValue && !buddyID.isEmpty() && !fileCookie.isEmpty(), false);
    const bool sent = mDPSessionValue->requestFRInfo(buddyID);
    // The job ties this request's tid to the buddy and the file cookie.
    recordJob({{QStringLiteral("jobKey"), mDPSessionValue->recentTidKey()},
               {QStringLiteral("userID"), buddyID},
               {QStringLiteral("fileCookie"), fileCookie}},
              sent);
    return sent;
}

bool PLParleySession::requestFRConnect(const QVariantMap &offer)
{
    // All five keys must be present. dpKey is not checked, and whatever the offer holds for it is
    // sent; that is an invalid QVariant when the key is absent.
    for (const char *key : {"userID", "ip", "portNo", "p2pCookie", "frCookie"})
        PL_GUARD_OBJECT(offer.contains(QLatin1String(key)), false);
    PL_GUARD_OBJECT(mDPSessionValue, false);
    mDPSessionValue->requestP2PConnect({{QStringLiteral("userID"), offer.value(QStringLiteral("userID"))},
                                        {QStringLiteral("ip"), offer.value(QStringLiteral("ip"))},
                                        {QStringLiteral("portNo"), offer.value(QStringLiteral("portNo"))},
                                        {QStringLiteral("p2pCookie"), offer.value(QStringLiteral("p2pCookie"))},
                                        {QStringLiteral("subCmd"), QStringLiteral("FR")},
                                        {QStringLiteral("dpKey"), offer.value(QStringLiteral("dpKey"))},
                                        {QStringLiteral("frCookie"), offer.value(QStringLiteral("frCookie"))}});
    return false;
}

bool PLParleySession::requestFRConnectForFRCookie(const QString &frCookie)
{
    // A cookie with no stored offer, or with an empty one, is logged and nothing is sent. The
    // offer is removed once used, so a second call for the same cookie finds nothing.
    const QVariantMap offer = mFRInfo.value(frCookie).toMap();
    if (offer.isEmpty()) {
        plLogNil(__FILE__, __LINE__);
        return true;
    }
    requestFRConnect(offer);
    mFRInfo.remove(frCookie);
    return true;
}

} // namespace parley
