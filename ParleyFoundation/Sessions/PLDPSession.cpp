#include "PLDPSession.h"

#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Note/PLNote.h"
#include "PLEncrypUtil.h"
#include "Packet/PLRecvPacket.h"
#include "Packet/PLSendPacket.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PLNetManager.h"
#include "Utils/ParleyStringAdditions.h"

#include <QPointer>
#include <QTimer>

namespace parley {

namespace {
// Ticks of silence before the first PONG, and unanswered PONGs before the
// server counts as gone.
constexpr qint32 kSilentTicksBeforePONG = 2;
constexpr qint32 kUnansweredPONGLimit = 5;
} // namespace

PLDPSession::PLDPSession(QObject *parent) : PLSession(parent) { initializeVariables(); }

PLDPSession::PLDPSession(const QString &hostAddress, int portNo, QObject *parent) : PLSession(parent)
{
    initializeVariables();
    setHostAddress(hostAddress, portNo);
    (void)PLNetManager::sharedManager().hasHost(hostAddress);
}

PLDPSession::~PLDPSession() { stopKeepalive(); }

void PLDPSession::initializeVariables()
{
    // The group and buddy lists come as bursts of hundreds of kilobytes: read
    // in pieces of this size (no larger than Qt's own block, which it then
    // keeps), the same warm memory holds each piece in turn, where a whole
    // burst would be copied into freshly faulted-in memory twice.
    mySocket()->setReadBufferLimit(16 * 1024);
    // A lost line, a login elsewhere and a sign-out's drain tell the memos
    // not known to have reached the server. The server answers no accepted
    // memo: a later answer confirms them, or its close after our LOUT.
    setKeepsLinesUntilConfirmed(true);
    setDrainEnd(DrainEnd::ServersClose);
    mDpState = Idle;
    mBodyType = 0;
    mPasswordEncrypted = false;
    mGroupCacheNoValue = 0;
    mConfCacheNoValue = 0;
    mPONGCountValue = 0;
    mTimerCountValue = 0;
    mIsFileTransfer = false;
    mIsHiddenRetry = false;
    mLastPacketReceivedMonotonic = std::chrono::steady_clock::now();

    const auto bind = [this](void (PLDPSession::*method)(PLRecvPacket &)) {
        return [this, method](PLRecvPacket &packet) { (this->*method)(packet); };
    };
    // Commands whose handlers are not built yet reach "default", which logs them.
    registerProcessMethod(QStringLiteral("RCON"), bind(&PLDPSession::processRCONPackets));
    registerProcessMethod(QStringLiteral("NCPT"), bind(&PLDPSession::processNCPTPackets));
    registerProcessMethod(QStringLiteral("PRVK"), bind(&PLDPSession::processPRVKPackets));
    registerProcessMethod(QStringLiteral("LSIN"), bind(&PLDPSession::processLSINPackets));
    registerProcessMethod(QStringLiteral("LIN4"), bind(&PLDPSession::processLIN4Packets));
    registerProcessMethod(QStringLiteral("CONF"), bind(&PLDPSession::processCONFPackets));
    registerProcessMethod(QStringLiteral("LOPT"), bind(&PLDPSession::processLOPTPackets));
    registerProcessMethod(QStringLiteral("GLST"), bind(&PLDPSession::processGLSTPackets));
    registerProcessMethod(QStringLiteral("LIST"), bind(&PLDPSession::processLISTPackets));
    registerProcessMethod(QStringLiteral("PONG"), bind(&PLDPSession::processPONGPackets));
    registerProcessMethod(QStringLiteral("TOKN"), bind(&PLDPSession::processTOKNPackets));
    registerProcessMethod(QStringLiteral("ERR"), bind(&PLDPSession::processERRPackets));
    registerProcessMethod(QStringLiteral("default"), bind(&PLDPSession::processDefaultPackets));
    registerThreadProcessMethod(QStringLiteral("PING"), bind(&PLDPSession::processPINGPackets));
    registerBuddyHandlers();
    registerMessageHandlers();
}

void PLDPSession::setUserID(const QString &userID, const QString &password, bool encrypted)
{
    mUserID = userID;
    setPassword(password, encrypted);
}

void PLDPSession::setPassword(const QString &password, bool encrypted)
{
    mPassword = password;
    mPasswordEncrypted = encrypted;
}

bool PLDPSession::loginWithUserID(const QString &userID, const QString &password, bool encrypted)
{
    if (mDpState != Idle)
        return false;
    setUserID(userID, password, encrypted);
    return login();
}

bool PLDPSession::login()
{
    PL_GUARD_OBJECT(!mUserID.isEmpty(), false);
    PL_GUARD_OBJECT(!mPassword.isNull(), false);
    if (mProxyMode() != HTTPTunnel && !isConnected())
        return false;
    if (!sendNCPTPacket(mUserID))
        return false;
    mDpState = KeyExchangeStarted;
    return true;
}

void PLDPSession::loginCompleted()
{
    stopKeepalive();
    mTimer = new QTimer(this);
    mTimer->setInterval(int(PLEndpoints::current().keepaliveInterval * 1000));
    QObject::connect(mTimer, &QTimer::timeout, this, &PLDPSession::receiveCheckTimer);
    mTimer->start();
}

bool PLDPSession::disconnect()
{
    stopKeepalive();
    return PLSession::disconnect();
}

bool PLDPSession::isKeepaliveRunning() const { return mTimer && mTimer->isActive(); }

void PLDPSession::stopKeepalive()
{
    if (mTimer) {
        mTimer->stop();
        mTimer->deleteLater();
        mTimer = nullptr;
    }
    mTimerCountValue = 0;
    mPONGCountValue = 0;
}

void PLDPSession::receiveCheckTimer()
{
    // Switched off, or the line is gone: the keepalive ends with the session.
    if (!mIsAvailablePONG || (mProxyMode() != HTTPTunnel && !isConnected())) {
        stopKeepalive();
        return;
    }
    ++mTimerCountValue;
    if (mTimerCountValue <= kSilentTicksBeforePONG)
        return;
    // The tunnel's poll keeps that line open; no PONG goes through it.
    if (mProxyMode() == HTTPTunnel)
        return;
    if (!sendPONG()) {
        mPONGCountValue = 0;
        return;
    }
    ++mPONGCountValue;
    if (mPONGCountValue > kUnansweredPONGLimit && !mIsFileTransfer) {
        mPONGCountValue = 0;
        if (mDelegate)
            mDelegate->dpSessionServerTimeout(this, {});
    }
}

bool PLDPSession::logout()
{
    const qint32 previous = mDpState;
    mDpState = Idle;
    mBodyType = 0;
    mUserID.clear();
    mPassword.clear();
    mGroupCacheNoValue = 0;
    mConfCacheNoValue = 0;
    mConfCacheValue.clear();
    pendingRequests().clear(QStringLiteral("the line was left"));
    // The keepalive ends with the session whatever follows: a PONG on a line
    // that is being given up would only report a time-out later.
    stopKeepalive();
    if (previous == Killed) {
        disconnect();
        return false;
    }
    // A lost tunnel still takes the sign-out: the server keeps the line of
    // the ticket, and would take the user for present until its time-out.
    // A socket already gone takes no LOUT: the account is left here all the
    // same, and the caller hears that LOUT did not go.
    if (mProxyMode() == HTTPTunnel)
        reopenTunnelToLeave();
    else if (mLineLost)
        return false;
    if (!sendLOUTPacket())
        return false;
    mLoggedOut = true;
    // LOUT leaves before the line closes: through the tunnel on an exchange
    // of its own unless one that carries lines is under way (a poll's hold
    // does not delay it), else the socket closes once written.
    if (mProxyMode() == HTTPTunnel)
        leaveTunnel(lastSentPacket());
    else
        mySocket()->disconnectAfterWriting();
    return true;
}

bool PLDPSession::canSignOut() const
{
    if (mDpState == Killed || mLoggedOut || mLineLost)
        return false;
    return isLineOpen();
}

QString PLDPSession::encryptPassword(const QString &text) const
{
    return PLEncipherer::encipher(text, mEncryptKey);
}

QString PLDPSession::encryptedPassword() const
{
    if (mPasswordEncrypted)
        return mPassword;
    return md5String(mPassword + loginId());
}

QString PLDPSession::loginId() const
{
    const QString suffix = QLatin1Char('@') + PLEndpoints::current().portalDomain;
    if (mUserID.endsWith(suffix, Qt::CaseInsensitive))
        return mUserID.left(mUserID.size() - suffix.size());
    return mUserID;
}

void PLDPSession::requestLOPTData()
{
    mDpState = SignedIn;
    sendLOPTPacket();
}

bool PLDPSession::requestCONFData(qint32 cacheNo)
{
    PL_GUARD_FLAG(cacheNo >= 0, false);
    if (!sendCONFPacket(cacheNo))
        return false;
    mDpState = SignedIn;
    return true;
}

bool PLDPSession::requestGLSTData(qint32 cacheNo)
{
    PL_GUARD_FLAG(cacheNo >= 0, false);
    if (!sendGLSTPacket(cacheNo))
        return false;
    mDpState = GroupListRequested;
    return true;
}

void PLDPSession::requestBuddyList()
{
    sendLISTPacket();
    mDpState = BuddyListRequested;
}

void PLDPSession::headerReceived(const QString &line)
{
    mLastPacketReceivedMonotonic = chunkArrivedTime();
    mTimerCountValue = 0;
    mPONGCountValue = 0;
    PLSession::headerReceived(line);
}

void PLDPSession::invalidPacketReceived(const PLRecvPacket &packet)
{
    // A notice this client ignores: its decoder never takes it.
    if (packet.command() == QLatin1String("IPRM"))
        return lawfulLineChangedNothing();
    PLSession::invalidPacketReceived(packet);
}

QDateTime PLDPSession::mLastPacketReceivedTime() const
{
    // In UTC: a local time would make the C library check the time-zone file.
    const auto since = std::chrono::steady_clock::now() - mLastPacketReceivedMonotonic;
    return QDateTime::currentDateTimeUtc().addMSecs(
        -std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

bool PLDPSession::takeReply(const PLRecvPacket &packet)
{
    if (!pendingRequests().take(packet.command(), packet.tID())) {
        lineChangedNothing();
        return false;
    }
    return true;
}

void PLDPSession::finishReply(const PLRecvPacket &packet)
{
    pendingRequests().take(packet.command(), packet.tID());
}

void PLDPSession::readPastBody(qint64 length)
{
    if (length > 0)
        announceBody(kUnaskedBody, {}, length);
}

void PLDPSession::announceBody(qint32 bodyType, const QVariantMap &headerInfo, qint64 length)
{
    mBodyType = bodyType;
    mHeaderInfoForBody = headerInfo;
    notifyWhenBodyReceivedWithLength(length);
}

void PLDPSession::bodyReceived(const QByteArray &body)
{
    PL_GUARD_OBJECT(!body.isNull());
    PL_LOG_EXCEPTIONS({
        switch (mBodyType) {
        case 1: processNCPTBody(body); break;
        case 2: processCONFBody(body); break;
        case 12: processLIN4Body(body); break;
        case 13: processTOKNBody(body); break;
        case kUnaskedBody: break;
        default:
            if (!processEventBody(mBodyType, body))
                plLog(QStringLiteral("unknown body type"));
            break;
        }
    });
}

void PLDPSession::onSocketDidConnectToHost(AsyncSocket *, const QString &, quint16)
{
    mLoggedOut = false;
    // Replies answer what this connection asks.
    pendingRequests().clear();
    mGroupLinesFollow = false;
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kSessionConnected), this);
    // Through the relay the owner sends RCON first; its answer starts the login.
    if (!isPRSMode())
        login();
}

void PLDPSession::tunnelLost(const AsyncSocketError &error)
{
    stopKeepalive();
    if (mDpState == Killed || mLoggedOut)
        return;
    if (!isLoggedIn()) {
        PLSession::tunnelLost(error);
        return;
    }
    plLog(QStringLiteral("the tunnel of the signed-in line failed: %1").arg(error.description));
    if (mDelegate && (!linesNeverSent().isEmpty() || !linesMayNotHaveArrived().isEmpty())) {
        QPointer<PLDPSession> self(this);
        mDelegate->dpSessionLinesNotDelivered(this, linesNeverSent(), linesMayNotHaveArrived());
        if (!self)
            return;
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kSessionClosed), this,
                                             {{QString::fromLatin1(notifications::kSessionClosedKey),
                                               QStringLiteral("DPSessionRetry")}});
}

void PLDPSession::tunnelLineRefused(const QString &line)
{
    if (mDelegate && mDpState != Killed && !mLoggedOut)
        mDelegate->dpSessionLinesNotDelivered(this, {line}, {});
}

void PLDPSession::onSocketWillDisconnectWithError(AsyncSocket *socket, const std::optional<AsyncSocketError> &error)
{
    PLSession::onSocketWillDisconnectWithError(socket, error);
    stopKeepalive();
    // Whoever hears of the loss below finds the line gone already.
    mLineLost = true;
    // Neither a line the server ended (KILL) nor our own logout is a loss.
    if (mDpState == Killed || mLoggedOut)
        return;
    // The memos not known to have reached the server are told before the
    // loss ends their jobs, as a lost tunnel tells them.
    if (mDelegate && (!linesNeverSent().isEmpty() || !linesMayNotHaveArrived().isEmpty())) {
        QPointer<PLDPSession> self(this);
        mDelegate->dpSessionLinesNotDelivered(this, linesNeverSent(), linesMayNotHaveArrived());
        if (!self)
            return;
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kSessionClosed), this,
                                             {{QString::fromLatin1(notifications::kSessionClosedKey),
                                               QStringLiteral("DPSessionRetry")}});
}

// Thin operations for the owner.

bool PLDPSession::addGroup(const QString &groupName)
{
    PL_GUARD_OBJECT(!groupName.isNull(), false);
    return sendADDGPacket(groupName);
}

bool PLDPSession::removeGroup(const QString &groupID)
{
    PL_GUARD_OBJECT(!groupID.isNull(), false);
    return sendRMVGPacket(groupID);
}

bool PLDPSession::renameGroup(const QString &groupID, const QString &name)
{
    PL_GUARD_OBJECT(!groupID.isNull() && !name.isNull(), false);
    return sendRENGPacket({{QStringLiteral("groupID"), groupID}, {QStringLiteral("groupName"), name}});
}

bool PLDPSession::acceptAddBuddy(const QString &velaID, const QString &buddyCMN, const QString &groupID)
{
    PL_GUARD_OBJECT(!velaID.isNull() && !buddyCMN.isNull() && !groupID.isNull(), false);
    return sendADSBPacket({{QStringLiteral("event"), QStringLiteral("ACCPT")},
                           {QStringLiteral("velaID"), velaID},
                           {QStringLiteral("buddyCMN"), buddyCMN},
                           {QStringLiteral("groupID"), groupID}});
}

bool PLDPSession::requestAddBuddy(const QString &velaID, const QString &groupID, const QString &message)
{
    PL_GUARD_OBJECT(!velaID.isNull() && !groupID.isNull() && !message.isNull(), false);
    return sendADSBPacket({{QStringLiteral("event"), QStringLiteral("REQST")},
                           {QStringLiteral("velaID"), velaID},
                           {QStringLiteral("groupID"), groupID},
                           {QStringLiteral("message"), message}});
}

bool PLDPSession::rejectAddBuddy(const QString &velaID, const QString &buddyCMN)
{
    PL_GUARD_OBJECT(!velaID.isNull() && !buddyCMN.isNull(), false);
    return sendADSBPacket({{QStringLiteral("event"), QStringLiteral("REJCT")},
                           {QStringLiteral("velaID"), velaID},
                           {QStringLiteral("buddyCMN"), buddyCMN}});
}

bool PLDPSession::addBuddy(const QString &buddyID)
{
    PL_GUARD_OBJECT(!buddyID.isNull(), false);
    return sendADDBPacket({{QStringLiteral("flag"), QStringLiteral("FL")},
                           {QStringLiteral("targetCMN"), QStringLiteral("%00")},
                           {QStringLiteral("targetID"), buddyID}});
}

bool PLDPSession::blockBuddy(const QString &buddyID, const QString &buddyCMN)
{
    PL_GUARD_OBJECT(!buddyID.isNull() && !buddyCMN.isNull(), false);
    return sendADDBPacket({{QStringLiteral("flag"), QStringLiteral("BL")},
                           {QStringLiteral("targetCMN"), buddyCMN},
                           {QStringLiteral("targetID"), buddyID}});
}

bool PLDPSession::unblockBuddy(const QString &buddyID, const QString &buddyCMN)
{
    PL_GUARD_OBJECT(!buddyID.isNull() && !buddyCMN.isNull(), false);
    return sendADDBPacket({{QStringLiteral("flag"), QStringLiteral("AL")},
                           {QStringLiteral("targetCMN"), buddyCMN},
                           {QStringLiteral("targetID"), buddyID}});
}

bool PLDPSession::removeBuddy(const QString &buddyID, const QString &buddyCMN, const QString &flag)
{
    PL_GUARD_OBJECT(!buddyID.isNull() && !buddyCMN.isNull() && !flag.isNull(), false);
    return sendRMVBPacket({{QStringLiteral("flag"), flag},
                           {QStringLiteral("targetCMN"), buddyCMN},
                           {QStringLiteral("targetID"), buddyID}});
}

bool PLDPSession::moveBuddies(const QVariantList &items, const QString &localGroupCache)
{
    return sendMVBGPacket({{QStringLiteral("localGroupCache"), localGroupCache}, {QStringLiteral("bodyItems"), items}});
}

bool PLDPSession::copyBuddies(const QVariantList &items, const QString &localGroupCache)
{
    return sendCPBGPacket({{QStringLiteral("localGroupCache"), localGroupCache}, {QStringLiteral("bodyItems"), items}});
}

bool PLDPSession::removeBuddies(const QVariantList &items, const QString &localGroupCache)
{
    return sendRMBGPacket({{QStringLiteral("localGroupCache"), localGroupCache}, {QStringLiteral("bodyItems"), items}});
}

bool PLDPSession::setMyNickName(const QString &nickName)
{
    PL_GUARD_OBJECT(!nickName.isNull(), false);
    return sendCNIKPacket(nickName);
}

bool PLDPSession::setMyStatus(qint32 status) { return sendONSTPacket(status); }

bool PLDPSession::requestSSInfo() { return sendRESSPacket(); }

bool PLDPSession::sendNote(PLNote *note)
{
    PL_GUARD_OBJECT(note, false);
    return sendCMSGPacket({{QStringLiteral("confirm"), note->confirm()}, {QStringLiteral("body"), note->stringRepresentation()}});
}

bool PLDPSession::requestFRInfo(const QString &buddyID)
{
    PL_GUARD_OBJECT(!buddyID.isNull(), false);
    return sendREFRPacket(buddyID);
}

} // namespace parley
