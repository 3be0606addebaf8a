// The account session's reactions to its sessions' reports: the sign-in
// chain, replies matched to their jobs, server events turned into model
// updates and notifications, and the two counts fetched after sign-in.
#include "PLParleySession.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLGLSTManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "HTTPInterface/PLHTTPManager.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "Log.h"
#include "NotificationNames.h"
#include "PLAccountWebQueries.h"
#include "PLDPLSession.h"
#include "PLDPSession.h"
#include "PLInfoFields.h"
#include "PLEncrypUtil.h"
#include "PLManagerRegistry.h"
#include "PLShellServices.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLConfManager.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PLNetManager.h"
#include "Utils/PrefsManager.h"
#include "Utils/ParleyStringAdditions.h"

#include <QTimer>

namespace parley {

namespace {

using infofields::has;
using infofields::text;

} // namespace

// Replaces whatever notification-server session there was with one built for the address the
// dispatch server gave. The new session is configured with the stored proxy settings, the relay
// the network manager reports when the machine is not direct, the credentials and this object as
// its delegate. Only then does it connect and the sign-in timing start. The dispatch session has
// served its purpose at this point and is released.
void PLParleySession::dplSessionDpServerInfoReceived(PLDPLSession *, const QVariantMap &info)
{
    // Both values arrive as text. The port is turned into a number when the session is built; a
    // port that is not numeric becomes 0 through QString::toInt.
    const QString ip = text(info, "ip");
    const QString port = text(info, "port");
    // Both fields are checked before the existing notification session is dropped.
    PL_GUARD_OBJECT(!ip.isEmpty() && !port.isEmpty());
    // The old session goes first. A line that is still open signs out, and a session that has sent
    // LOUT keeps its line until LOUT is written, so replacing the pointer does not cut a sign-out
    // short.
    dropDPSession();
    // The session is a child of this object. mDPSessionValue is a QPointer, so it reads null once
    // the session is destroyed.
    auto *session = new PLDPSession(ip, port.toInt(), this);
    mDPSessionValue = session;
    // Proxy mode 0 means no proxy, and then the stored proxy fields are not passed on.
    if (mProxyModeValue != 0)
        session->setProxyMode(mProxyModeValue, mProxyServerIP, mProxyServerPortNo, mProxyServerUserID,
                              mProxyServerPassword);
    // An empty map means the network is direct and no relay is set.
    if (const QVariantMap relay = PLNetManager::sharedManager().relayWhenNotDirect(); !relay.isEmpty())
        session->setPRSModeWithInfo(relay);
    session->setUserID(mUserIDValue, mPasswordValue, mPasswordEncryptedValue);
    session->setIsHiddenRetry(mIsHiddenRetry);
    // The delegate is set before connect() so that no report of the connection is missed.
    session->setDelegate(this);
    // The ServerKey step is timed from before the connection attempt. dpSessionPublicKeyReceived
    // stops it when the key arrives.
    mSignInWatch.start(PLSignInWatch::Step::ServerKey);
    session->connect();
    // Through the relay the session must also connect remotely. Its report of that arrives at
    // dpSessionRemoteConnected, which then calls login().
    if (session->isPRSMode())
        session->remoteConnect();
    // The dispatch session is done; it may be the caller, so it goes later.
    if (mDPLSessionValue) {
        // The delegate is cleared first, so no late report from the dispatch session reaches this
        // object while it is being disposed.
        mDPLSessionValue->setDelegate(nullptr);
        mDPLSessionValue->disconnect();
        mDPLSessionValue->disposeLater();
        mDPLSessionValue = nullptr;
    }
}

// The dispatch session's remote connection is up, so it asks for the notification server's
// address. The answer comes back through dplSessionDpServerInfoReceived. A null session is
// ignored.
void PLParleySession::dplSessionRemoteConnected(PLDPLSession *session, const QVariantMap &)
{
    if (session)
        session->sendRequestForDPServerInfo();
}

// Step of the relay path: once the notification session is connected remotely, it starts its
// login.
void PLParleySession::dpSessionRemoteConnected(PLDPSession *session, const QVariantMap &)
{
    if (session)
        session->login();
}

// Encrypts a session key with the server's public key, keeps it as the session's cipher key and
// sends it in a PRVK packet marked BASE64. The SessionKey step is timed only when the packet went
// out and the reporting session is still the current one.
void PLParleySession::dpSessionPublicKeyReceived(PLDPSession *session, const QVariantMap &info)
{
    PL_GUARD_OBJECT(session);
    // The user's time at the certificate alert is not the server's.
    mSignInWatch.stop();
    // An empty result means encryption could not start at all, which is posted as a certificate
    // init error. A result without "value" carries its own "error", which is posted with the
    // certificate error.
    const QVariantMap result = PLEncrypUtil::shared().encryptSessionKey(info.value(QStringLiteral("publicKey")).toByteArray(),
                                                                        false);
    if (result.isEmpty())
        return post(notifications::kCertInitError);
    if (!has(result, "value"))
        return post(notifications::kCertError, {{QStringLiteral("error"), result.value(QStringLiteral("error"))}});
    session->setEncryptKey(text(result, "value"));
    // A report from a session that has already been replaced sends its packet but starts no timing
    // for the current sign-in.
    if (session->sendPRVKPacket({{QStringLiteral("encodeType"), QStringLiteral("BASE64")},
                                 {QStringLiteral("sessionKey"), text(result, "value")}})
        && session == mDPSessionValue)
        mSignInWatch.start(PLSignInWatch::Step::SessionKey);
}

// The server has accepted the session key, so the account's LIN4 goes out. It is TKN when any of
// the three token flags is set and NE3 otherwise. For example, an auto-login with a plain password
// still sends TKN.
void PLParleySession::dpSessionSendSessionKeyResultReceived(PLDPSession *session, const QVariantMap &)
{
    PL_GUARD_OBJECT(session);
    // A saved token goes out as a token whichever way it was handed over: the
    // auto-login's second try passes one without the auto-login flag, and as
    // an enciphered password it could never be accepted.
    const bool token = mIsHiddenRetry || mIsAutoLogin || mPasswordEncryptedValue;
    const bool sent = session->sendLIN4Packet(token ? QStringLiteral("TKN") : QStringLiteral("NE3"));
    if (sent && session == mDPSessionValue)
        mSignInWatch.start(PLSignInWatch::Step::Account);
    // The job is keyed by the tid of the LIN4 just sent and described as "LIN4".
    // dpSessionErrorCodeReceived relies on that description to stop the Account timing when the
    // sign-in is refused.
    recordJob({{QStringLiteral("tid"), session->recentTidKey()}, {QStringLiteral("desc"), QStringLiteral("LIN4")}}, sent);
}

// Copies the account's own details into the shared info manager and moves the sign-in on to LOPT.
// The chain continues from there: the LOPT reply asks for CONF, the CONF reply asks for GLST, and
// the group and buddy lines follow.
void PLParleySession::dpSessionMyInfoReceived(PLDPSession *session, const QVariantMap &info)
{
    const QString tid = text(info, "tid");
    PL_GUARD_OBJECT(session && !tid.isEmpty());
    for (const char *key : {"cmn", "name", "nickName", "loginType", "velaID", "velaCMN", "orchardID", "orchardCMN",
                            "mobile", "email", "ticket"}) {
        // If any one of the eleven keys is missing, nothing at all is written, so the manager
        // never holds half of a reply. The job still ends.
        if (!has(info, key)) {
            plLogNil(__FILE__, __LINE__);
            mJobs.remove(tid);
            return;
        }
    }
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    me.setCMN(text(info, "cmn"));
    me.setName(text(info, "name"));
    me.setNickName(text(info, "nickName"));
    me.setLoginType(text(info, "loginType"));
    me.setVelaID(text(info, "velaID"));
    me.setVelaCMN(text(info, "velaCMN"));
    me.setOrchardID(text(info, "orchardID"));
    me.setOrchardCMN(text(info, "orchardCMN"));
    me.setMobile(text(info, "mobile"));
    me.setEmail(text(info, "email"));
    // "token" is not among the required keys. It is read whether or not the reply has it.
    me.setToken(text(info, "token"));
    me.setTicket(text(info, "ticket"));
    PLManagerRegistry::cookieManager().setCMN(text(info, "cmn"));
    // Timing of the List step starts only during a sign-in on the current session. A later report
    // on a signed-in session leaves the watch alone.
    if (session == mDPSessionValue && !session->isLoggedIn())
        mSignInWatch.start(PLSignInWatch::Step::List);
    session->requestLOPTData();
    mJobs.remove(tid);
}

// Each field replaces the stored one only when it is non-empty. An empty token or ticket keeps the
// value already held.
void PLParleySession::dpSessionTokenReceived(PLDPSession *, const QVariantMap &info)
{
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    if (!text(info, "token").isEmpty())
        me.setToken(text(info, "token"));
    if (!text(info, "ticket").isEmpty())
        me.setTicket(text(info, "ticket"));
}

// CONF is asked for only in the SignedIn state. The request carries the stored configuration's
// version.
void PLParleySession::dpSessionLoptReceived(PLDPSession *session, const QVariantMap &)
{
    if (session && session->dpState() == PLDPSession::SignedIn)
        session->requestCONFData(PLConfManager::sharedManager().version());
}

// Stores the configuration and its version, posts the whole reply, and then asks for the group
// list with the version of the stored list.
void PLParleySession::dpSessionConfReceived(PLDPSession *session, const QVariantMap &info)
{
    PL_GUARD_OBJECT(session && has(info, "conf") && has(info, "version"));
    PLConfManager::sharedManager().setConf(info.value(QStringLiteral("conf")).toByteArray(),
                                           info.value(QStringLiteral("version")).toInt());
    post(notifications::kConfDownloaded, info);
    // A download that a lost line left open is not continued by this one:
    // it starts from the stored list, whose number it asks with.
    PLGLSTManager &cache = PLGLSTManager::sharedManager();
    cache.abandonSave();
    session->requestGLSTData(cache.version());
}

// An empty buddy list ends the list during a sign-in. After sign-in this report changes nothing.
void PLParleySession::dpSessionNoBuddyInfoReceived(PLDPSession *session, const QVariantMap &)
{
    if (!session || !session->isLoggedIn())
        buddyListCompleted();
}

// The sign-in is over, so the watch stops. The proxy settings are handed to the chat-session
// manager, the profile download and the file-transfer manager are set up, and the completion is
// posted.
void PLParleySession::dpSessionLoginCompleted(PLDPSession *, const QVariantMap &)
{
    mSignInWatch.stop();
    PLManagerRegistry::chatSessionManager().setProxyMode(mProxyModeValue, mProxyServerIP, mProxyServerPortNo);
    PLMyInfoManager::sharedManager().downloadProfile(webQueries());
    PLManagerRegistry::fileTransferManager().setSession(this);
    post(notifications::kLoginCompleted);
    // Both timers use webQueries() as their context, so a sign-out that abandons the web queries
    // also cancels them if they have not yet fired. The memo count goes at 500 ms and the mail
    // count at 1000 ms.
    QTimer::singleShot(500, webQueries(), [this] { memoCountPost(); });
    QTimer::singleShot(1000, webQueries(), [this] { getMailCount(); });
}

void PLParleySession::dpSessionServerTimeout(PLDPSession *, const QVariantMap &)
{
    post(notifications::kServerDidNotResponse);
}

// Matches a server error to its job by tid. The job's description decides whether the sign-in
// timing stops, and the job travels with the error to the shell.
void PLParleySession::dpSessionErrorCodeReceived(PLDPSession *, const QVariantMap &info)
{
    const QString tid = text(info, "tid");
    const auto job = mJobs.job(tid);
    // A refused sign-in (a wrong password, a one-time password asked for) is
    // the shell's to answer, in the user's time.
    if (job && job->value(QStringLiteral("desc")) == QLatin1String("LIN4")
        && mSignInWatch.step() == PLSignInWatch::Step::Account)
        mSignInWatch.stop();
    // An error without a job is only logged and never posted.
    if (job)
        post(notifications::kErrorCodeReceived, {{QStringLiteral("jobInfo"), *job}, {QStringLiteral("errorInfo"), info}});
    else
        plLogNil(__FILE__, __LINE__);
    // The removal is attempted for any tid the reply carried, even an empty one.
    if (!tid.isNull())
        mJobs.remove(tid);
}

void PLParleySession::dpSessionTicketReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(!text(info, "ticket").isNull());
    PLMyInfoManager::sharedManager().setTicket(text(info, "ticket"));
    post(notifications::kTicketUpdated, {{QStringLiteral("ticket"), text(info, "ticket")}});
}

// A negative reply simply ends its job. Nothing is posted.
void PLParleySession::dpSessionPnakReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(!text(info, "tid").isNull());
    mJobs.remove(text(info, "tid"));
}

// Reports the status requested in the job. When the shell is closing or logging out, the result
// becomes kClose or kLogout instead, and the job for the tid is left in place.
void PLParleySession::dpSessionChangeStatusResultReceived(PLDPSession *, const QVariantMap &info)
{
    PLShellServices &shell = PLShellServices::shared();
    if (shell.isCloseApplication())
        return post(notifications::kClose);
    // The logout flag is cleared after kLogout is posted, so only one status result turns into a
    // logout.
    if (shell.isLogoutApplication()) {
        post(notifications::kLogout);
        shell.setIsLogoutApplication(false);
        return;
    }
    const QString tid = text(info, "tid");
    const auto job = mJobs.job(tid);
    // The status comes from the job recorded when the request went out, not from the reply, so the
    // notification carries the value that was asked for.
    if (job && job->contains(QStringLiteral("status")))
        post(notifications::kMyStatusChanged, {{QStringLiteral("status"), job->value(QStringLiteral("status"))}});
    else
        plLogNil(__FILE__, __LINE__);
    if (!tid.isNull())
        mJobs.remove(tid);
}

void PLParleySession::dpSessionChangeNickNameResultReceived(PLDPSession *, const QVariantMap &info)
{
    const QString tid = text(info, "tid");
    const auto job = mJobs.job(tid);
    // The own nickname changes in the model only here, once the server has confirmed it, and it
    // takes the value stored in the job.
    if (job && job->contains(QStringLiteral("nickName"))) {
        const QString nickName = job->value(QStringLiteral("nickName")).toString();
        PLMyInfoManager::sharedManager().setNickName(nickName);
        post(notifications::kMyNickNameChanged, {{QStringLiteral("nickName"), nickName}});
    } else {
        plLogNil(__FILE__, __LINE__);
    }
    if (!tid.isNull())
        mJobs.remove(tid);
}

void PLParleySession::dpSessionCprfResultReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "tid"));
    const QString typeMask = text(info, "typeMask");
    // The third character of the mask marks an orchard change. For example, "001" updates the
    // orchard fields, while "01" is too short and leaves them untouched. The reply is posted in
    // every case.
    if (typeMask.size() > 2 && typeMask.at(2) == QLatin1Char('1')) {
        PLMyInfoManager &me = PLMyInfoManager::sharedManager();
        if (has(info, "orcmn"))
            me.setOrchardCMN(text(info, "orcmn"));
        if (has(info, "orcmnOm"))
            me.setProfileValue(text(info, "orcmnOm"), QStringLiteral("orchard_open_mode"));
    }
    post(notifications::kCPRFResultReceived, info);
    mJobs.remove(text(info, "tid"));
}

void PLParleySession::dpSessionSsInfoReceived(PLDPSession *, const QVariantMap &info)
{
    const QString tid = text(info, "tid");
    // take() removes the job now, so the job is gone even when a later check rejects the reply.
    const auto job = mJobs.take(tid);
    PL_GUARD_OBJECT(job);
    PL_GUARD_OBJECT(has(info, "ip") && has(info, "key") && has(info, "port") && job->contains(QStringLiteral("buddyIDs")));
    // The buddies to invite come from the job, since the reply carries only the switchboard's
    // address and key. The session UUID is passed on only when the request set one.
    QVariantMap details{{QStringLiteral("tid"), tid},
                        {QStringLiteral("ip"), info.value(QStringLiteral("ip"))},
                        {QStringLiteral("key"), info.value(QStringLiteral("key"))},
                        {QStringLiteral("port"), info.value(QStringLiteral("port"))},
                        {QStringLiteral("buddyIDs"), job->value(QStringLiteral("buddyIDs"))}};
    if (job->contains(QStringLiteral("sessionUUID")))
        details.insert(QStringLiteral("sessionUUID"), job->value(QStringLiteral("sessionUUID")));
    post(notifications::kSwitchBoardInfoReceived, details);
    // The buddy list is queued under the switchboard key and exposed through mInviteBuddyQueue().
    mInviteBuddies.insert(text(info, "key"), job->value(QStringLiteral("buddyIDs")).toStringList());
}

void PLParleySession::dpSessionInvitedToChat(PLDPSession *, const QVariantMap &info)
{
    post(notifications::kInvitedToChat, info);
}

void PLParleySession::dpSessionMessageReceived(PLDPSession *, const QVariantMap &info)
{
    post(notifications::kMessageReceived, info);
}

// Handles a memo's refusal. Only a job described as "CMSG" counts; any other tid is just logged.
void PLParleySession::dpSessionSendCMSGErrorReceived(PLDPSession *, const QVariantMap &info)
{
    const QString tid = text(info, "tid");
    const auto job = mJobs.job(tid);
    if (!job || job->value(QStringLiteral("desc")) != QLatin1String("CMSG")) {
        plLog(QStringLiteral("refusal of memo %1 not shown: the memo is no longer awaited").arg(tid));
        return;
    }
    // Refused, it reached the server: nothing more is told of it.
    mMemoRecords.remove(tid);
    // Only the memo's own recipients are named, as the memo named them.
    const QStringList recipients = job->value(QStringLiteral("targetIDs")).toStringList();
    // Each recipient is listed at most once, keeping the memo's own spelling, in the order the
    // refusal names them. For example, recipients "Ann" and "bob" with named IDs "BOB" and "carl"
    // fail "bob" only. Named IDs of just "carl" fail both recipients.
    QStringList failed;
    for (const QString &named : info.value(QStringLiteral("namedIDs")).toStringList())
        for (const QString &id : recipients)
            if (id.compare(named, Qt::CaseInsensitive) == 0 && !failed.contains(id))
                failed.append(id);
    // A refusal that names none of them refused the memo whole.
    if (failed.isEmpty())
        failed = recipients;
    post(notifications::kSendNoteErrorReceived, {{QStringLiteral("tid"), tid},
                                                 {QStringLiteral("errorCode"), info.value(QStringLiteral("errorCode"))},
                                                 {QStringLiteral("failIDArray"), failed}});
}

void PLParleySession::dpSessionLinesNotDelivered(PLDPSession *, const QList<QString> &neverSent,
                                                 const QList<QString> &mayNotHaveArrived)
{
    // Turns a line's tid into the memo it carried. Because the record is erased on the first hit,
    // a memo that appears in both lists, or in a later report, is told only once.
    const auto memoOf = [this](qint64 number) -> std::optional<QVariantMap> {
        // Memo tids are kept as decimal text, so the number is converted back the same way. For
        // example, 42 becomes "42".
        const QString tid = QString::number(qint32(number));
        const auto found = mMemoRecords.constFind(tid);
        if (found == mMemoRecords.cend())
            return std::nullopt;
        const QVariantMap memo = *found;
        // Once: its record and its job end here (no refusal comes for it).
        mMemoRecords.erase(found);
        // The job fails here. A refusal that arrives later for this tid no longer finds a "CMSG"
        // job and is only logged.
        mJobs.fail(tid, QStringLiteral("not known to have reached the server"));
        return memo;
    };
    // In the order sent: the failed exchange's before those that waited.
    tellMemosNotDelivered(mayNotHaveArrived, true, memoOf);
    tellMemosNotDelivered(neverSent, false, memoOf);
}

void PLParleySession::tellMemosNotDelivered(const QList<QString> &lines, bool mayHaveArrived,
                                            const std::function<std::optional<QVariantMap>(qint64)> &memoOf)
{
    for (const QString &line : lines) {
        // Lines that do not parse as a request, and requests other than CMSG, are not memos and
        // are skipped.
        const auto request = PLPendingRequests::requestOfLine(line);
        if (!request || request->word != QLatin1String("CMSG"))
            continue;
        const std::optional<QVariantMap> memo = memoOf(request->tid);
        // No record means the memo was already refused or already told, so it is skipped.
        if (!memo)
            continue;
        const QStringList receivers = memo->value(QStringLiteral("targetIDs")).toStringList();
        // The log names the memo, never its text.
        plLog(QStringLiteral("memo %1 of %2 to %3 %4")
                  .arg(memo->value(QStringLiteral("uuid")).toString(), memo->value(QStringLiteral("date")).toString(),
                       receivers.join(QStringLiteral(", ")),
                       mayHaveArrived ? QStringLiteral("may not have reached the server")
                                      : QStringLiteral("was not sent")));
        // The notice has the shape of a refusal, so the shell can show it in the same place.
        // "notSent" and "mayHaveArrived" tell the two cases apart.
        post(notifications::kSendNoteErrorReceived,
             {{QStringLiteral("tid"), QString::number(request->tid)},
              {QStringLiteral("notSent"), true},
              {QStringLiteral("mayHaveArrived"), mayHaveArrived},
              {QStringLiteral("failIDArray"), receivers},
              {QStringLiteral("excerpt"), memo->value(QStringLiteral("excerpt"))},
              {QStringLiteral("uuid"), memo->value(QStringLiteral("uuid"))},
              {QStringLiteral("date"), memo->value(QStringLiteral("date"))}});
    }
}

// A buddy's alarm changes the model according to "svcGB" and is then posted. ORHP looks the buddy
// up by ID, while Q7HP and NCHP look it up by Q7 CMN. A Q7 alarm whose buddy is unknown returns
// before anything is posted.
void PLParleySession::dpSessionCalmReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(has(info, "svcGB") && has(info, "from") && has(info, "svc_defined"));
    const QString service = text(info, "svcGB");
    const QString from = text(info, "from");
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    if (service == QLatin1String("ORHP")) {
        const PLBuddyPtr buddy = buddies.buddyForID(from);
        PL_GUARD_OBJECT(buddy);
        buddy->setOrchardGuestBookHasNewPost(true);
    } else if (service == QLatin1String("Q7HP") || service == QLatin1String("NCHP")) {
        const PLBuddyPtr buddy = buddies.buddyForQ7CMN(from);
        if (!buddy)
            return;
        buddy->setOrchardGuestBookHasNewPost(true);
    } else if (service == QLatin1String("Q7ID")) {
        const PLBuddyPtr buddy = buddies.buddyForID(from);
        if (!buddy)
            return;
        // For example, "x:abc:2" turns Q7 mode on with CMN "abc", "x:abc:1" turns it off, and any
        // other third field changes nothing.
        const QStringList parts = text(info, "svc_defined").trimmed().split(QLatin1Char(':'));
        PL_GUARD_FLAG(parts.size() == 3);
        if (parts[2] == QLatin1String("1")) {
            buddy->setQ7Mode(false);
        } else if (parts[2] == QLatin1String("2")) {
            buddy->setQ7Mode(true);
            buddy->setQ7CMN(parts[1]);
        }
    } else if (service == QLatin1String("NOTE")) {
        plLog(QStringLiteral("infoDict = %1").arg(from));
    }
    post(notifications::kBuddyAlarmReceived, info);
}

// Applies an alarm about the own account to the info manager or the shell's counts, and then posts
// it.
void PLParleySession::dpSessionAlrmReceived(PLDPSession *, const QVariantMap &info)
{
    PL_GUARD_OBJECT(!info.isEmpty());
    const QStringList parts = text(info, "svc_defined").trimmed().split(QLatin1Char(':'));
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    PLShellServices &shell = PLShellServices::shared();
    // The own guest-book flag is cleared for every service before the branches run. Only Q7HP and
    // NCHP set it again.
    me.setOrchardGuestBookHasNewPost(false);
    const QString service = text(info, "svcGB");
    // Maps "Y" to "1" and "N" to "0", and passes any other value through unchanged.
    const auto yesNo = [](const QString &v) {
        return v == QLatin1String("Y") ? QStringLiteral("1") : v == QLatin1String("N") ? QStringLiteral("0") : v;
    };
    if (service == QLatin1String("ORLD")) {
        // For example, "a:b:c:d:Y:N:2" sets orchard ID "a", CMN "d", noti1 "1", noti2 "0" and open
        // mode "2". Any other number of parts changes nothing.
        if (parts.size() == 7) {
            me.setOrchardID(parts[0]);
            me.setOrchardCMN(parts[3]);
            me.setProfileValue(yesNo(parts[4]), QStringLiteral("orchard_noti1"));
            me.setProfileValue(yesNo(parts[5]), QStringLiteral("orchard_noti2"));
            me.setProfileValue(parts[6], QStringLiteral("orchard_open_mode"));
        }
    } else if (service == QLatin1String("VELA")) {
        if (parts.size() == 1) {
            const QStringList words = parts[0].split(QLatin1Char(' '));
            me.setVelaID(stringByParleyDecoding(words.value(0)));
            me.setVelaCMN(stringByParleyDecoding(words.value(1)));
        }
    } else if (service == QLatin1String("Q7ID")) {
        PL_GUARD_FLAG(parts.size() == 3);
        // Both modes are reset first, so a third field of "2" leaves only Q7 mode on, "3" leaves
        // only Tarn mode on, and anything else leaves both off.
        me.setQ7Mode(false);
        me.setTarnMode(false);
        if (parts[2] == QLatin1String("2")) {
            me.setQ7Mode(true);
            me.setQ7CMN(parts[1]);
        } else if (parts[2] == QLatin1String("3")) {
            me.setTarnMode(true);
        }
    } else if (service == QLatin1String("Q7HP") || service == QLatin1String("NCHP")) {
        me.setOrchardGuestBookHasNewPost(true);
    } else if (service == QLatin1String("MAIL")) {
        shell.incMailCount();
    } else if (service == QLatin1String("MCNT")) {
        shell.setMailCount(plIntValue(parts.value(0)));
        return;
    } else if (service == QLatin1String("NOTE")) {
        shell.setMemoCount(plIntValue(text(info, "text")));
    }
    post(notifications::kMyAlarmReceived, info);
}

// The account was signed in from somewhere else. The shell is told, the undelivered memos are
// reported, every job ends, and the session is ended half a second later.
void PLParleySession::dpSessionKillReceived(PLDPSession *session, const QVariantMap &info)
{
    post(notifications::kMyIDLoggedInOtherPlace);
    // The server no longer reads the line: the memos it still carried, not
    // known to have reached the server, are told as at a lost line, before
    // their jobs end.
    if (session && session->endLine())
        dpSessionLinesNotDelivered(session, session->linesNeverSent(), session->linesMayNotHaveArrived());
    // The login is over now: no reply of it may meet a job of the next one.
    clearJobs();
    // Deferred with this object as context, so the session is not closed and dropped inside its
    // own report.
    QTimer::singleShot(500, this, &PLParleySession::endKilledSession);
    PLShellServices &shell = PLShellServices::shared();
    // With a "brcode" the server's bridge page is opened with its "brparam". Without one, a
    // localized alert is shown.
    if (has(info, "brcode"))
        shell.bridgePageCall(text(info, "brcode"), text(info, "brparam"), QString(), -1);
    else
        shell.showInformationalAlert(KCLocalizedString(QStringLiteral("Parley")),
                                     KCLocalizedString(QStringLiteral("LoginedAtTheOtherPlace")),
                                     KCLocalizedString(QStringLiteral("OK")));
}

// Sets up a peer connection from the server's request. For NEW, this side is the sender and
// answers with its own IP and P2P port, but only when the session was created. For RES, a session
// is created only when the file-transfer manager has none under "userID-p2pCookie", for example
// "ann-77". For FR, a sending FR session is created. Any other subcommand is ignored.
void PLParleySession::dpSessionRequestP2PConnectReceived(PLDPSession *, const QVariantMap &info)
{
    const QString subCmd = text(info, "subCmd");
    PL_GUARD_OBJECT(!subCmd.isEmpty());
    PLP2PSessionManagerInterface &p2p = PLManagerRegistry::p2pSessionManager();
    const QString myID = PLMyInfoManager::sharedManager().loginID();
    if (subCmd == QLatin1String("NEW") || subCmd == QLatin1String("RES")) {
        for (const char *key : {"p2pCookie", "userID", "ip", "port"})
            PL_GUARD_OBJECT(!text(info, key).isEmpty());
        PL_GUARD_OBJECT(!myID.isEmpty());
        const bool isNew = subCmd == QLatin1String("NEW");
        const QVariantMap connectInfo{{QStringLiteral("p2pCookie"), text(info, "p2pCookie")},
                                      {QStringLiteral("myID"), myID},
                                      {QStringLiteral("buddyID"), text(info, "userID")},
                                      {QStringLiteral("ip"), text(info, "ip")},
                                      {QStringLiteral("portNo"), info.value(QStringLiteral("port"))},
                                      {QStringLiteral("isSender"), isNew},
                                      {QStringLiteral("subCmd"), subCmd}};
        if (isNew) {
            if (p2p.createConnectSession(connectInfo))
                responseP2PConnectWithInfo({{QStringLiteral("userID"), text(info, "userID")},
                                            {QStringLiteral("dpKey"), text(info, "dpKey")},
                                            {QStringLiteral("ip"), PLMyInfoManager::sharedManager().IPAddress()},
                                            {QStringLiteral("p2pCookie"), text(info, "p2pCookie")},
                                            {QStringLiteral("portNo"), p2p.p2pPortNo()}});
        } else if (!PLManagerRegistry::fileTransferManager().isP2PSessionExist(
                       QStringLiteral("%1-%2").arg(text(info, "userID"), text(info, "p2pCookie")))) {
            p2p.createConnectSession(connectInfo);
        }
    } else if (subCmd == QLatin1String("FR")) {
        for (const char *key : {"ip", "p2pCookie", "port", "userID", "frCookie"})
            PL_GUARD_OBJECT(!text(info, key).isEmpty());
        p2p.createConnectSession({{QStringLiteral("FR"), QStringLiteral("FR")},
                                  {QStringLiteral("subCmd"), subCmd},
                                  {QStringLiteral("p2pCookie"), text(info, "p2pCookie")},
                                  {QStringLiteral("myID"), myID},
                                  {QStringLiteral("buddyID"), text(info, "userID")},
                                  {QStringLiteral("portNo"), text(info, "port")},
                                  {QStringLiteral("ip"), text(info, "ip")},
                                  {QStringLiteral("frCookie"), text(info, "frCookie")},
                                  {QStringLiteral("isSender"), true}});
    }
}

// Builds the receiving side of a transfer through the FR server, using the job that asked for it,
// which holds the buddy and file cookie. The hand-over details are kept in mFRInfo under the FR
// cookie. The job is not removed here.
void PLParleySession::dpSessionFrServerInfoReceived(PLDPSession *, const QVariantMap &info)
{
    for (const char *key : {"tid", "frCookie", "serverIP", "portNo"})
        PL_GUARD_OBJECT(has(info, key));
    const auto job = mJobs.job(text(info, "tid"));
    PL_GUARD_OBJECT(job && job->contains(QStringLiteral("userID")) && job->contains(QStringLiteral("fileCookie")));
    const QString cookie = PLManagerRegistry::cookieManager().p2pCookie();
    const QString userID = job->value(QStringLiteral("userID")).toString();
    PLManagerRegistry::p2pSessionManager().createConnectSession(
        {{QStringLiteral("FR"), QStringLiteral("FR")},
         {QStringLiteral("buddyID"), userID},
         {QStringLiteral("frCookie"), text(info, "frCookie")},
         {QStringLiteral("isSender"), false},
         {QStringLiteral("p2pCookie"), cookie},
         {QStringLiteral("fileCookie"), job->value(QStringLiteral("fileCookie"))},
         {QStringLiteral("myID"), PLMyInfoManager::sharedManager().loginID()},
         {QStringLiteral("ip"), text(info, "serverIP")},
         {QStringLiteral("portNo"), info.value(QStringLiteral("portNo"))}});
    // The buddy's key from its offer addresses the hand-over (REQC FR).
    const QString dpKey = PLManagerRegistry::fileTransferManager()
                              .fileInfoForCookie(job->value(QStringLiteral("fileCookie")).toString())
                              .value(QStringLiteral("dpKey"))
                              .toString();
    // An offer without a key is stored with "0" as its dpKey.
    mFRInfo.insert(text(info, "frCookie"), QVariantMap{{QStringLiteral("userID"), userID},
                                                       {QStringLiteral("dpKey"), dpKey.isEmpty() ? QStringLiteral("0") : dpKey},
                                                       {QStringLiteral("ip"), text(info, "serverIP")},
                                                       {QStringLiteral("portNo"), info.value(QStringLiteral("portNo"))},
                                                       {QStringLiteral("p2pCookie"), cookie},
                                                       {QStringLiteral("frCookie"), text(info, "frCookie")}});
}

// Runs as a single step from the 500 ms timer at sign-in completion.
void PLParleySession::memoCountPost()
{
    getMemoCount();
    downloadMainAccountInfo();
}

// Fetches the web-mail count with GET in a worker under the sign-in's web-query context. An empty
// URL or a reply that does not parse changes nothing. For example, a count of 3 is stored and, if
// the preference allows it, shows a toaster. A count of 0 is stored with no toaster.
void PLParleySession::getMailCount()
{
    const QString url = PLAccountWebQueries::mailCountURL(PLEndpoints::current().webMail,
                                                          PLMyInfoManager::sharedManager().velaID());
    if (url.isEmpty())
        return;
    PLWebWorkers::run(
        webQueries(), [url]() { return PLHTTPManager::sharedManager().getReqGET(url); },
        [](const QString &reply) {
            const auto count = PLAccountWebQueries::mailCountFromReply(reply);
            if (!count)
                return;
            PLShellServices::shared().setMailCount(*count);
            if (*count >= 1 && PrefsManager::noti_IsShowMailAlarm())
                PLShellServices::shared().showToasterWindow(QStringLiteral("MAIL"), {{QStringLiteral("count"), *count}});
        });
}

void PLParleySession::getMemoCount()
{
    const PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    // The CMN and ticket come from the account's info reply, so this query needs the sign-in to
    // have reached that point.
    PL_GUARD_OBJECT(!me.cmn().isEmpty() && !me.ticket().isEmpty());
    const QString url = PLAccountWebQueries::memoCountURL(PLEndpoints::current().webMemo);
    if (url.isEmpty())
        return;
    const QString body = PLAccountWebQueries::memoCountBody(me.cmn(), me.ticket());
    PLWebWorkers::run(
        webQueries(), [url, body]() { return PLHTTPManager::sharedManager().getReqPOST(body, url); },
        [](const QString &reply) {
            const auto count = PLAccountWebQueries::memoCountFromReply(reply);
            if (!count)
                return;
            PLShellServices::shared().setMemoCount(*count);
            // Unlike the mail toaster, the memo toaster does not depend on a preference: any count
            // of one or more shows it.
            if (*count >= 1)
                PLShellServices::shared().showToasterWindow(QStringLiteral("MEMOCNT"), {{QStringLiteral("count"), *count}});
        });
}

} // namespace parley
