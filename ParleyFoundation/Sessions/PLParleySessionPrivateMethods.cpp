// The account session's helpers: notifications, the job queue, the end of a
// login, the buddy list's completion, the sister-service queries and the
// notifications it observes.
#include "PLParleySession.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "HTTPInterface/PLHTTPManager.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PLAccountWebQueries.h"
#include "PLDPLSession.h"
#include "PLDPSession.h"
#include "PLManagerRegistry.h"
#include "Utils/PLSystemPowerNotificationManager.h"

#include <QTimer>

#include <algorithm>
#include <memory>

namespace parley {

void PLParleySession::post(const char *name, const QVariantMap &userInfo)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(name), this, userInfo);
}

void PLParleySession::recordJob(const QVariantMap &job, bool sent, PLPendingRequests::Completion done)
{
    PL_GUARD_OBJECT(mDPSessionValue);
    mJobs.record(mDPSessionValue->recentTidKey(), job, sent, std::move(done));
}

PLPendingRequests *PLParleySession::awaitedReplies() const
{
    return mDPSessionValue ? &mDPSessionValue->pendingRequests() : nullptr;
}

void PLParleySession::endMemoJobs(const QString &why)
{
    for (const QString &tid : mMemoJobTids)
        mJobs.fail(tid, why);
    mMemoJobTids.clear();
    mMemoRecords.clear();
}

void PLParleySession::clearJobs()
{
    endMemoJobs(QStringLiteral("the sign-in ended"));
    mJobs.clear(QStringLiteral("the sign-in ended"));
}

void PLParleySession::dropDPLSession()
{
    if (!mDPLSessionValue)
        return;
    mDPLSessionValue->setDelegate(nullptr);
    mDPLSessionValue->disconnect();
    mDPLSessionValue->disposeLater();
    mDPLSessionValue = nullptr;
}

void PLParleySession::dropDPSession()
{
    if (!mDPSessionValue)
        return;
    PLDPSession *session = mDPSessionValue;
    mDPSessionValue = nullptr;
    session->setDelegate(nullptr);
    // A line still open (a sign-in over an old one, the facade going) is
    // signed out: the server must not take the user for lost.
    if (session->canSignOut())
        session->logout();
    // Nobody waits on a line that is left, signed out or not.
    session->pendingRequests().clear(QStringLiteral("the line was left"));
    // The memos the line may still carry: the drain tells those not known
    // to have reached the server.
    const QHash<QString, QVariantMap> memos = session->hasSentLOUT() ? mMemoRecords : QHash<QString, QVariantMap>();
    endMemoJobs(QStringLiteral("the line was left"));
    if (session->hasSentLOUT()) {
        const bool lineClosed = session->mProxyMode() != PLSession::HTTPTunnel && !session->isConnected();
        session->disposeAfterWriting(signOutWaitMs(*session));
        if (!session->isDraining()) {
            emit signOutDelivered(lineClosed ? SignOutDelivery::NotSent : signOutDelivery(*session));
            return;
        }
        QObject::connect(session, &PLSession::drained, this, [this, session, memos] {
            const auto memoOf = [&memos](qint64 tid) -> std::optional<QVariantMap> {
                const auto found = memos.constFind(QString::number(qint32(tid)));
                return found == memos.cend() ? std::nullopt : std::optional<QVariantMap>(*found);
            };
            tellMemosNotDelivered(session->linesMayNotHaveArrived(), true, memoOf);
            tellMemosNotDelivered(session->linesNeverSent(), false, memoOf);
            emit signOutDelivered(signOutDelivery(*session));
        });
        awaitDrain(session);
        // A machine going to sleep waits for the drain, within logind's
        // delay (the facade itself may be gone by then: the session
        // releases its own hold).
        if (PLSystemPowerNotificationManager::holdSleep()) {
            auto held = std::make_shared<bool>(true);
            const auto release = [held] {
                if (std::exchange(*held, false))
                    PLSystemPowerNotificationManager::releaseSleep();
            };
            QObject::connect(session, &PLSession::drained, session, release);
            QObject::connect(session, &QObject::destroyed, release);
            QTimer::singleShot(kSleepHoldMs, session, release);
        }
        return;
    }
    // Named through the base: clang's sanitizer build otherwise emits a call
    // to a PLDPSession::disconnect that does not exist, and linking fails.
    session->PLSession::disconnect();
    session->disposeLater();
}

PLParleySession::SignOutDelivery PLParleySession::signOutDelivery(const PLDPSession &session)
{
    const auto hasLOUT = [](const QList<QString> &lines) {
        return std::any_of(lines.cbegin(), lines.cend(),
                           [](const QString &line) { return line.startsWith(QLatin1String("LOUT ")); });
    };
    if (hasLOUT(session.linesNeverSent()))
        return SignOutDelivery::NotSent;
    if (hasLOUT(session.linesMayNotHaveArrived()))
        return SignOutDelivery::MayNotHaveLeft;
    return SignOutDelivery::Left;
}

void PLParleySession::awaitDrain(PLSession *session)
{
    mSigningOut.append(session);
    // Drained, or (should anything delete it first) gone.
    const auto forget = [this, session] {
        if (mSigningOut.removeOne(session) && mSigningOut.isEmpty())
            emit signOutFinished();
    };
    QObject::connect(session, &PLSession::drained, this, forget);
    QObject::connect(session, &QObject::destroyed, this, forget);
}

void PLParleySession::leaveRooms()
{
    for (PLSession *room : PLManagerRegistry::chatSessionManager().leaveRooms())
        awaitDrain(room);
}

int PLParleySession::signOutWaitMs(const PLSession &session)
{
    return session.mProxyMode() == PLSession::HTTPTunnel ? kTunnelSignOutWaitMs : kSignOutWaitMs;
}

int PLParleySession::signOutWaitMs() const
{
    int longest = 0;
    for (const PLSession *session : mSigningOut)
        longest = std::max(longest, signOutWaitMs(*session));
    return longest;
}

PLSession *PLParleySession::signInSession(PLSignInWatch::Step step) const
{
    if (step == PLSignInWatch::Step::Dispatch)
        return mDPLSessionValue.data();
    return mDPSessionValue.data();
}

PLSignInWatch::Clock::time_point PLParleySession::signInProgress(PLSignInWatch::Step step) const
{
    const PLSession *session = signInSession(step);
    return session ? session->lastProgressTime() : PLSignInWatch::Clock::time_point();
}

void PLParleySession::signInStepTimedOut(PLSignInWatch::Step step, PLSignInWatch::Expiry expiry)
{
    PLSession *session = signInSession(step);
    const QString why = expiry == PLSignInWatch::Expiry::NoProgress
                            ? QStringLiteral("no progress in the sign-in step %1 for %2 s")
                                  .arg(PLSignInWatch::name(step))
                                  .arg(PLSignInWatch::seconds(step))
                            : QStringLiteral("the sign-in step %1 was still going when the sign-in reached %2 s")
                                  .arg(PLSignInWatch::name(step))
                                  .arg(PLSignInWatch::overallSeconds());
    plLog(why);
    // The step's session reports it, as a connection of the sign-in that
    // failed (the shell tells the sign-in's sessions by the sender); it is
    // dropped afterwards, so that a late answer moves nothing on.
    const AsyncSocketError error = AsyncSocketError::other(QStringLiteral("PLSessionErrorDomain"), 2, why);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kSessionConnectionFailed),
                                             session ? static_cast<QObject *>(session) : this,
                                             {{QString::fromLatin1(notifications::kErrorClass),
                                               QVariant::fromValue(error)}});
    if (step == PLSignInWatch::Step::Dispatch)
        dropDPLSession();
    else
        dropDPSession();
}

void PLParleySession::signInSessionEnded(const void *sender)
{
    // A loss or a failed connect of the session being timed is reported by
    // the session itself; the sign-in is over either way.
    if (!sender || mSignInWatch.step() == PLSignInWatch::Step::None)
        return;
    const bool dispatch = mSignInWatch.step() == PLSignInWatch::Step::Dispatch;
    const void *timed = dispatch ? static_cast<const void *>(mDPLSessionValue.data())
                                 : static_cast<const void *>(mDPSessionValue.data());
    if (sender == timed)
        mSignInWatch.stop();
}

void PLParleySession::endKilledSession()
{
    mSignInWatch.stop();
    // logout(...) refuses a session that is no longer logged in, and a killed
    // one never is again: end it here so that nothing of it lingers.
    if (mDPSessionValue)
        mDPSessionValue->logout();
    dropDPSession();
    mUserIDValue.clear();
    mPasswordValue.clear();
    clearJobs();
    PLManagerRegistry::cookieManager().reset();
    leaveRooms();
    PLManagerRegistry::p2pSessionManager().reset();
}

void PLParleySession::buddyListCompleted()
{
    PL_GUARD_OBJECT(mDPSessionValue);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kBuddyInfoDidDownloaded), this);
    setMyStatus(mIsShowAsOfflineValue ? 0 : 1);
    mDPSessionValue->sendPacketString(QStringLiteral("CPRM 23 0\r\n"));
    mDPSessionValue->loginCompleted();
}

QVariantMap PLParleySession::p2pConnectInfoWithUserID(const QString &userID)
{
    const QString ip = PLMyInfoManager::sharedManager().IPAddress();
    const QString cookie = PLManagerRegistry::cookieManager().p2pCookie();
    PL_GUARD_OBJECT(!userID.isEmpty() && !ip.isEmpty() && !cookie.isEmpty(), QVariantMap());
    return {{QStringLiteral("userID"), userID},
            {QStringLiteral("ip"), ip},
            {QStringLiteral("portNo"), PLManagerRegistry::p2pSessionManager().p2pPortNo()},
            {QStringLiteral("p2pCookie"), cookie}};
}

QObject *PLParleySession::webQueries()
{
    if (!mWebQueries)
        mWebQueries = std::make_unique<QObject>();
    return mWebQueries.get();
}

void PLParleySession::abandonWebQueries()
{
    if (!mWebQueries)
        return;
    PLWebWorkers::abandonRequestsOf(mWebQueries.get());
    // Its timers go with it: no query starts after the sign-out.
    mWebQueries.reset();
}

void PLParleySession::downloadMainAccountInfo()
{
    const QString url = PLAccountWebQueries::mainAccountURL();
    // No web host for the account's pages (parley-headless given only a
    // server): nothing to ask, as the mail count without its host.
    if (url.isEmpty())
        return;
    const PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    PL_GUARD_OBJECT(!me.cmn().isEmpty() && !me.ticket().isEmpty());
    // Built here, on the main thread: the worker only sends it.
    const QString body = PLAccountWebQueries::mainAccountBody();
    PLWebWorkers::run(
        webQueries(), [url, body]() { return PLHTTPManager::sharedManager().getReqPOST(body, url); },
        [this](const QString &reply) { mainAccountInfoDownloaded(reply); });
}

void PLParleySession::mainAccountInfoDownloaded(const QString &reply)
{
    // A failed request (the service gone, say) has told itself in its own
    // "request failed" line: nothing more to say, nor to ask after it.
    if (reply.isNull())
        return;
    PLAccountWebQueries::applyMainAccountReply(reply);
    post(notifications::kOrchardMainAccountInfoReceived);
    downloadGuestBookNewPostInfo();
}

void PLParleySession::downloadGuestBookNewPostInfo()
{
    const QString url = PLAccountWebQueries::newPostURL();
    PL_GUARD_OBJECT(!url.isEmpty());
    const QString body = PLAccountWebQueries::newPostBody();
    if (body.isEmpty())
        return;
    PLWebWorkers::run(
        webQueries(), [url, body]() { return PLHTTPManager::sharedManager().getReqPOST(body, url); },
        [this](const QString &reply) { guestBookNewPostDownloaded(reply); });
}

void PLParleySession::guestBookNewPostDownloaded(const QString &reply)
{
    if (reply.isNull())
        return; // told by the request's own line, as above
    PLAccountWebQueries::applyNewPostReply(reply);
    post(notifications::kOrchardNewArticleInfoReceived);
}

void PLParleySession::chatSessionENTRProcessed(const QVariantMap &userInfo)
{
    const QString key = userInfo.value(QStringLiteral("key")).toString();
    PL_GUARD_OBJECT(!key.isEmpty());
    const QStringList buddyIDs = mInviteBuddies.take(key);
    if (!buddyIDs.isEmpty())
        inviteBuddies(buddyIDs, key);
}

void PLParleySession::endMailTransfer(const QVariantMap &userInfo)
{
    QString packet = userInfo.value(QStringLiteral("packet")).toString();
    PL_GUARD_OBJECT(!packet.isEmpty() && mDPSessionValue);
    mDPSessionValue->sendMailEndPacket(packet.replace(QStringLiteral("START"), QStringLiteral("END")));
}

void PLParleySession::requestMailTransfer(const QVariantMap &userInfo)
{
    PL_GUARD_OBJECT(!userInfo.isEmpty() && mDPSessionValue);
    mDPSessionValue->sendMailReqPacket(userInfo);
}

void PLParleySession::setFileTransfer(bool running)
{
    if (mDPSessionValue)
        mDPSessionValue->setFileTransferFlag(running);
}

} // namespace parley
