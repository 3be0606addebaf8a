/*
 * Keeps one listening socket for peer connections and owns every PLP2PSession, deciding from this
 * client's own records which side each connection takes and which file it may carry. Outgoing
 * connections are made by createConnectSession once mayConnectOnRequest allows the REQC; accepted
 * ones pass address, descriptor and waiting-room limits and wait in mListenSessions for their
 * ATHC. Each session then reports back through the delegate callbacks: ATHC info, the OK answer
 * and completion, then ACCEPT, INFO, START and END in turn. mCarriers maps a file cookie to the
 * one session carrying it, and only a carrier reports a failure or an end. Every session leaves
 * through dropSession, which clears the tables in forget and spends a finished cookie.
 */
#include "PLP2PSessionManager.h"

#include "FileTransferInfo.h"
#include "Log.h"
#include "Trace.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PLFileTransferManager.h"
#include "PLP2PSession.h"
#include "PLTransferSessionLink.h"
#include "Net/PLDescriptorHeadroom.h"

#include <QNetworkInterface>
#include <QTimer>

#include <atomic>

namespace parley {

namespace nn = notifications;

namespace {
// After its END, the receiving side's connection is dropped this much later
// (the peer normally closes it first).
constexpr int kReceivedLingerMs = 1000;
} // namespace

namespace {
// Read only once, when sharedManager() first builds the instance, so a port set after that has no
// effect on the shared manager.
std::atomic<quint16> sDefaultListenPort{PLP2PSessionManager::kDefaultP2PPort};
// Read by every listen(), so unlike the port it also affects later calls to setP2pPortNo.
std::atomic<bool> sDefaultListenPortExact{false};
} // namespace

void PLP2PSessionManager::setDefaultListenPort(quint16 port, bool exact)
{
    sDefaultListenPort = port;
    sDefaultListenPortExact = exact;
}

PLP2PSessionManager &PLP2PSessionManager::sharedManager()
{
    // Built on the first call with the port sDefaultListenPort holds at that moment; later calls
    // return the same object.
    static PLP2PSessionManager instance(sDefaultListenPort);
    return instance;
}

PLP2PSessionManager::PLP2PSessionManager(quint16 listenPort, QObject *parent)
    : QObject(parent), mListenSocket(this)
{
    // A failed listen is not fatal: the manager still exists, and mP2PPortNo holds the port that
    // was asked for.
    listen(listenPort);
}

void PLP2PSessionManager::setClock(const Clock *clock)
{
    // A null clock falls back to the steady clock; the start is taken again, so now() counts from
    // this call.
    mClock = clock ? clock : &Clock::steady();
    mClockStart = mClock->now();
}

qint64 PLP2PSessionManager::now() const
{
    // Milliseconds since mClockStart. This is the time base for logLimited, the relay bars and the
    // grants.
    return std::chrono::duration_cast<std::chrono::milliseconds>(mClock->now() - mClockStart).count();
}

PLP2PSessionManager::~PLP2PSessionManager()
{
    // Delegates are detached before any delete, so a closing socket or session cannot call back
    // into a manager that is being destroyed.
    mListenSocket.setDelegate(nullptr);
    for (const QPointer<PLP2PSession> &session : std::as_const(mAllSessions)) {
        if (session) {
            session->setDelegate(nullptr);
            // Deleted at once rather than through disposeLater, because the manager that would see
            // a later disposal is going away.
            delete session.data();
        }
    }
}

bool PLP2PSessionManager::listen(quint16 port)
{
    // A port taken by another program is not ours to announce: the next few
    // are tried, then one the system picks; what is announced is the port
    // actually listened on.
    mRequestedPort = port;
    // Port 0 asks the system to pick a port, and an exact default allows no other port, so in both
    // cases only this one candidate is tried.
    QList<quint16> candidates{port};
    if (port != 0 && !sDefaultListenPortExact) {
        // The list stops growing at kNextPortsTried + 1 entries or at 65535. If kNextPortsTried
        // were 3, port 6004 would give 6004, 6005, 6006, 6007, then 0.
        for (int next = port + 1; next <= 0xFFFF && candidates.size() <= kNextPortsTried; ++next)
            candidates.append(quint16(next));
        candidates.append(0);
    }
    // One line for the whole search: the port taken instead, or the failure.
    AsyncSocketError error;
    for (const quint16 candidate : std::as_const(candidates)) {
        // error is overwritten on each failure, so the log line below gives the reason only for
        // the last candidate tried.
        if (mListenSocket.acceptOnPort(candidate, &error)) {
            // The port really bound is read back from the socket, which is how a candidate of 0
            // becomes a real number.
            mP2PPortNo = mListenSocket.localPort();
            if (mP2PPortNo != port && port != 0)
                plLog(QStringLiteral("the port %1 is in use; listening on %2").arg(port).arg(mP2PPortNo));
            return true;
        }
    }
    plLog(QStringLiteral("Error starting server: %1").arg(error.description));
    // After a failure the asked port is kept even though nothing listens on it, so a later
    // setP2pPortNo with the same value is not treated as a change while the listener is down.
    mP2PPortNo = port;
    return false;
}

bool PLP2PSessionManager::setP2pPortNo(int port)
{
    // Values outside 0 to 65535 are refused before the quint16 cast below could wrap them.
    PL_GUARD_FLAG(port >= 0 && port <= 0xFFFF, false);
    // The listener counts as up unless it is fully disconnected, so one still in the middle of
    // closing is also torn down here.
    if (mListenSocket.isConnected() || !mListenSocket.isDisconnected()) {
        // The setting read again (at start, after every save of the
        // preferences) is not a change: the listener stays, and so does the
        // port it moved to when the asked one was taken.
        if (port != 0 && (port == mP2PPortNo || port == mRequestedPort))
            return true;
        // The delegate is detached around the disconnect so the closing listener cannot report to
        // this manager, then it is attached again before listen() uses the socket.
        mListenSocket.setDelegate(nullptr);
        mListenSocket.disconnect();
        mListenSocket.setDelegate(this);
    }
    // Port 0 always reaches this line, even when a listener is already up, so it always asks for a
    // fresh port picked by the system.
    return listen(quint16(port));
}

QString PLP2PSessionManager::myIP()
{
    // A set value wins. Otherwise the first non-loopback IPv4 address is returned but not stored,
    // so the interface list is read again on every call.
    if (!mMyIP.isEmpty())
        return mMyIP;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return QStringLiteral("127.0.0.1");
}

int PLP2PSessionManager::liveSessionCount() const
{
    int count = 0;
    for (const QPointer<PLP2PSession> &session : mAllSessions)
        count += session ? 1 : 0;
    return count;
}

void PLP2PSessionManager::reset()
{
    // Only the tables of the signed-in period are cleared here; mCarriers, mSpent, mRefusals and
    // mAllSessions are kept, and no session is closed.
    mMyIP.clear();
    mUserIPDict.clear();
    mP2PCookieToFileCookieDict.clear();
    mP2PCookieToIsSenderDict.clear();
    mP2PCookieToIsConnected.clear();
    // A transfer whose connection is up needs no server: it goes on through
    // the sign-out (a lost line, say), its end still reported and a cancel
    // still closing its connection.
    for (auto it = mSessionDict.begin(); it != mSessionDict.end();) {
        // A session stays filed under its key only while it is its file's carrier; entries that
        // are dead or not carriers are erased.
        if (it.value() && isCarrier(it.value()))
            ++it;
        else
            it = mSessionDict.erase(it);
    }
    mListenSessions.clear();
    mConnectSessions.clear();
    mSentOffers.clear();
    mGrants.clear();
    mRelayAttempts.clear();
}

// Tables ----------------------------------------------------------------------

void PLP2PSessionManager::setFileCookie(const QString &fileCookie, const QString &p2pCookie)
{
    // An empty cookie on either side records nothing; a p2p cookie seen again replaces its earlier
    // file cookie.
    PL_GUARD_OBJECT(!fileCookie.isEmpty());
    PL_GUARD_OBJECT(!p2pCookie.isEmpty());
    mP2PCookieToFileCookieDict.insert(p2pCookie, fileCookie);
}

QString PLP2PSessionManager::fileCookieForP2PCookie(const QString &p2pCookie) const
{
    PL_GUARD_OBJECT(!p2pCookie.isEmpty(), QString());
    return mP2PCookieToFileCookieDict.value(p2pCookie);
}

void PLP2PSessionManager::setSender(bool isSender, const QString &p2pCookie)
{
    PL_GUARD_OBJECT(!p2pCookie.isEmpty());
    mP2PCookieToIsSenderDict.insert(p2pCookie, isSender);
}

QVariant PLP2PSessionManager::isSender(const QString &p2pCookie) const
{
    // An unknown cookie gives an invalid QVariant, so callers can tell "not recorded" apart from
    // false; p2pSessionP2PInfoReceived relies on that.
    const auto it = mP2PCookieToIsSenderDict.constFind(p2pCookie);
    return it == mP2PCookieToIsSenderDict.cend() ? QVariant() : QVariant(*it);
}

void PLP2PSessionManager::connectOfferSent(const QString &p2pCookie, const QString &fileCookie, const QString &myID,
                                           const QString &peerID)
{
    PL_GUARD_OBJECT(!p2pCookie.isEmpty() && !fileCookie.isEmpty() && !myID.isEmpty() && !peerID.isEmpty());
    // The cookies of downloads that ended before any connection came are
    // spent too.
    QList<QPair<QString, QString>> ended;
    // Stale offers are collected first and spent afterwards, because spendCookie erases from
    // mSentOffers and would break this iteration.
    for (auto it = mSentOffers.cbegin(); it != mSentOffers.cend(); ++it) {
        const FileTransferInfo *entry = mFiles ? mFiles->entryForCookie(it->fileCookie) : nullptr;
        // An offer whose download has gone from the file manager, or is done, counts as ended.
        if (!entry || entry->isDone)
            ended.append({it->peerID, it.key()});
    }
    for (const auto &[peer, cookie] : std::as_const(ended))
        spendCookie(peer, cookie, false);
    // The offered cookie is tied to its download and marked as the receiving side, so a REQC RES
    // or an accepted ATHC with it can be checked against peerID and myID.
    setFileCookie(fileCookie, p2pCookie);
    setSender(false, p2pCookie);
    mSentOffers.insert(p2pCookie, {peerID, myID, fileCookie});
}

void PLP2PSessionManager::setConnected(bool connected, const QString &p2pCookie)
{
    PL_GUARD_OBJECT(!p2pCookie.isEmpty());
    mP2PCookieToIsConnected.insert(p2pCookie, connected);
}

bool PLP2PSessionManager::isConnected(const QString &p2pCookie) const
{
    // A cookie with no record reads as not connected.
    return mP2PCookieToIsConnected.value(p2pCookie, false);
}

void PLP2PSessionManager::setIP(const QString &ip, const QString &userID)
{
    PL_GUARD_OBJECT(!userID.isEmpty());
    mUserIPDict.insert(userID, ip);
}

QString PLP2PSessionManager::ipForUser(const QString &userID) const { return mUserIPDict.value(userID); }

PLP2PSession *PLP2PSessionManager::sessionForKey(const QString &key) const { return mSessionDict.value(key); }

// Records of offers and refusals ----------------------------------------------

bool PLP2PSessionManager::isConnectingDownload(const SentOffer &offer) const
{
    // An offer is live only while its download exists, is not done, is with the same peer and
    // still sits in the connecting list.
    const FileTransferInfo *entry = mFiles ? mFiles->entryForCookie(offer.fileCookie) : nullptr;
    return entry && entry->isDownload && !entry->isDone && entry->targetID == offer.peerID
        && mFiles->connectingList().contains(offer.fileCookie);
}

QStringList PLP2PSessionManager::openUploadsTo(const QString &peerID) const
{
    QStringList open;
    if (!mFiles)
        return open;
    for (const QString &fileCookie : mFiles->fileCookies()) {
        const FileTransferInfo *entry = mFiles->entryForCookie(fileCookie);
        // A file with a live carrier is left out, so a second connection cannot claim a file that
        // another connection is already sending.
        if (entry && !entry->isDownload && entry->targetID == peerID && !entry->isDone && !entry->isCancelled
            && !mCarriers.value(fileCookie))
            open.append(fileCookie);
    }
    return open;
}

bool PLP2PSessionManager::mayConnectOnRequest(const QString &subCmd, const QString &peerID, const QString &myID,
                                              const QString &p2pCookie)
{
    if (subCmd == QLatin1String("NEW") || subCmd == QLatin1String("FR")) {
        // REQC NEW and FR name no file: each holds one offered to the peer
        // and still waiting, and a cookie serves once.
        if (isSpent(peerID, p2pCookie) || mGrants.find(peerID, p2pCookie)) {
            plLog(QStringLiteral("REQC %1 from %2 ignored: its cookie was used").arg(subCmd, peerID));
            return false;
        }
        // The count covers only outgoing sending connections that have not yet become carriers,
        // which are the ones still waiting for their FILE ACCEPT.
        if (requestedConnectionsTo(peerID) >= kMaxRequestedConnectionsPerPeer) {
            logLimited(Limit::RequestedConnections,
                       QStringLiteral("REQC %1 from %2 ignored: %3 connections to it wait already")
                           .arg(subCmd, peerID)
                           .arg(kMaxRequestedConnectionsPerPeer));
            return false;
        }
        const auto kind = subCmd == QLatin1String("FR") ? PLUploadGrants::Kind::Relay : PLUploadGrants::Kind::Direct;
        const QStringList open = openUploadsTo(peerID);
        QStringList barred;
        if (kind == PLUploadGrants::Kind::Relay) {
            const qint64 time = now();
            // A peer whose relay connections failed too often is barred as a whole; otherwise only
            // the files that failed lately are passed to grant() as barred.
            if (mRelayAttempts.isPeerBarred(peerID, time)) {
                logLimited(Limit::RelayRetries, QStringLiteral("REQC FR from %1 ignored: %2 of its relay connections "
                                                               "failed within a minute")
                                                    .arg(peerID)
                                                    .arg(PLRelayAttempts::kMaxFailuresPerPeer));
                return false;
            }
            for (const QString &file : open)
                if (mRelayAttempts.failedLately(file, time))
                    barred.append(file);
        }
        if (!mGrants.grant(kind, peerID, myID, p2pCookie, open, barred)) {
            // grant() gives no reason when it fails, so the log line is chosen by whether any file
            // was barred.
            if (barred.isEmpty())
                plLog(QStringLiteral("REQC %1 from %2 ignored: no file of ours waits for it").arg(subCmd, peerID));
            else
                logLimited(Limit::RelayRetries,
                           QStringLiteral("REQC FR from %1 ignored: the relay connection for its file failed lately")
                               .arg(peerID));
            return false;
        }
        return true;
    }
    if (subCmd == QLatin1String("RES")) {
        auto it = mSentOffers.find(p2pCookie);
        // A RES is taken only as the answer to this client's own live offer, with a matching peer
        // and own ID, and only once.
        if (it == mSentOffers.end() || it->peerID != peerID || it->myID != myID || it->followed
            || !isConnectingDownload(*it)) {
            plLog(QStringLiteral("REQC RES from %1 ignored: no offer of ours waits for it").arg(peerID));
            return false;
        }
        // Marked as followed so that a second RES with the same cookie is refused.
        it->followed = true;
        return true;
    }
    // Any other subcommand is refused and logged.
    plLog(QStringLiteral("REQC %1 from %2 ignored").arg(subCmd, peerID));
    return false;
}

PLP2PSessionManager::Side PLP2PSessionManager::sideForRequest(const QString &peerID, const QString &myID,
                                                              const QString &p2pCookie, bool *known) const
{
    *known = isSpent(peerID, p2pCookie);
    // A spent cookie is known but takes no side, so the caller closes the connection quietly
    // instead of counting a refusal.
    if (*known)
        return Side::None;
    const auto sent = mSentOffers.constFind(p2pCookie);
    if (sent != mSentOffers.cend() && sent->peerID == peerID && sent->myID == myID) {
        *known = true;
        // An offer that matches but whose download no longer waits is still known and gives
        // Side::None, which leads to a quiet drop.
        if (isConnectingDownload(*sent))
            return Side::Receiving;
    }
    const PLUploadGrants::Grant *grant = mGrants.find(peerID, p2pCookie);
    // Only direct grants are accepted here; a relay grant leads to an outgoing connection, so an
    // accepted ATHC cannot claim it.
    if (grant && grant->myID == myID && grant->kind == PLUploadGrants::Kind::Direct) {
        *known = true;
        // The side is Sending only if fileFor finds a file for the grant among the uploads still
        // open to this peer.
        if (!mGrants.fileFor(peerID, p2pCookie, openUploadsTo(peerID)).isEmpty())
            return Side::Sending;
    }
    return Side::None;
}

bool PLP2PSessionManager::isCarrier(const PLP2PSession *session) const
{
    // A carrier is filed under the file cookie it holds.
    const QString &fileCookie = session->fileCookie();
    // A session with no file cookie is never a carrier, even if some other entry in mCarriers
    // points to it.
    return !fileCookie.isEmpty() && mCarriers.value(fileCookie) == session;
}

int PLP2PSessionManager::requestedConnectionsTo(const QString &peerID) const
{
    int count = 0;
    for (const QPointer<PLP2PSession> &session : mAllSessions) {
        // These are the outgoing sending connections this client made for the peer that are still
        // waiting for a file.
        if (session && !session->isListenMode() && session->isSender() && session->targetID() == peerID
            && !isCarrier(session))
            ++count;
    }
    return count;
}

bool PLP2PSessionManager::hasRoomForUnauthenticated(const QString &address) const
{
    // mListenSessions holds accepted connections still waiting for their ATHC;
    // p2pSessionConnectCompleted and forget take them out.
    if (mListenSessions.size() >= kMaxUnauthenticated)
        return false;
    int fromAddress = 0;
    for (const QPointer<PLP2PSession> &waiting : mListenSessions)
        fromAddress += waiting && waiting->remoteAddress() == address ? 1 : 0;
    return fromAddress < kMaxUnauthenticatedPerAddress;
}

void PLP2PSessionManager::logLimited(Limit limit, const QString &line)
{
    const qint64 time = now();
    qint64 &loggedAt = mLimitLoggedAt[int(limit)];
    // At most one line of each Limit kind per kWindowMs. A stored 0 means the kind was never
    // logged, which is why 570 stores at least 1.
    if (loggedAt > 0 && time - loggedAt < PLPeerRefusals::kWindowMs)
        return;
    // A line logged at time 0 is stored as 1, so the next line in the window is still held back.
    loggedAt = qMax<qint64>(time, 1);
    plLog(line);
}

void PLP2PSessionManager::noteRelayAttemptEnded(const PLP2PSession *session)
{
    const PLUploadGrants::Grant *grant = mGrants.find(session->targetID(), session->cookie());
    // Only the end of a relay grant that was bound to a file counts toward the peer's and the
    // file's relay failures.
    if (!grant || grant->kind != PLUploadGrants::Kind::Relay || grant->file.isEmpty())
        return;
    const FileTransferInfo *entry = mFiles ? mFiles->entryForCookie(grant->file) : nullptr;
    // Only a carrier whose file went whole is excluded; any other ending of a relay connection
    // counts as a failure.
    if (isCarrier(session) && entry && entry->isDone)
        return; // the file went whole
    mRelayAttempts.failed(session->targetID(), grant->file, now());
}

void PLP2PSessionManager::spendCookie(const QString &peerID, const QString &cookie, bool sending)
{
    if (cookie.isEmpty())
        return;
    if (sending) {
        // The sending side holds a grant under the peer's cookie, and removing it releases that
        // grant.
        mGrants.remove(peerID, cookie);
    } else {
        // The receiving side's cookie is this client's own.
        if (const auto sent = mSentOffers.constFind(cookie); sent != mSentOffers.cend() && sent->peerID == peerID)
            mSentOffers.erase(sent);
        mP2PCookieToFileCookieDict.remove(cookie);
        mP2PCookieToIsSenderDict.remove(cookie);
        mP2PCookieToIsConnected.remove(cookie);
    }
    // Every spent pair is recorded, so a later REQC or ATHC with that pair is ignored or dropped.
    mSpent.insert({peerID, cookie});
}

bool PLP2PSessionManager::isSpent(const QString &peerID, const QString &p2pCookie) const
{
    return mSpent.contains({peerID, p2pCookie});
}

void PLP2PSessionManager::refuseSession(PLP2PSession *session, const QString &why)
{
    // The refusal is recorded against the remote address, which is what onSocketDidAcceptNewSocket
    // checks with isBlocked.
    mRefusals.note(session->remoteAddress(), why);
    dropSession(session);
}

// Sessions --------------------------------------------------------------------

PLP2PSession *PLP2PSessionManager::adopt(PLP2PSession *session)
{
    // Every session gets this manager as its delegate and the same file manager, and is listed in
    // mAllSessions so the destructor can reach it.
    session->setDelegate(this);
    session->setFileTransferManager(mFiles);
    mAllSessions.append(session);
    return session;
}

bool PLP2PSessionManager::createConnectSession(const QVariantMap &info)
{
    const QString p2pCookie = info.value(QStringLiteral("p2pCookie")).toString();
    const QString myID = info.value(QStringLiteral("myID")).toString();
    const QString buddyID = info.value(QStringLiteral("buddyID")).toString();
    const QString ip = info.value(QStringLiteral("ip")).toString();
    const int portNo = info.value(QStringLiteral("portNo")).toInt();
    PL_GUARD_OBJECT(!p2pCookie.isEmpty(), false);
    PL_GUARD_OBJECT(!myID.isEmpty(), false);
    PL_GUARD_OBJECT(!buddyID.isEmpty(), false);
    PL_GUARD_OBJECT(portNo > 0 && portNo <= 0xFFFF, false);
    PL_GUARD_OBJECT(!ip.isEmpty(), false);
    // A second outgoing connection for a cookie that is already pending is refused and logged as
    // "exist".
    for (const QPointer<PLP2PSession> &pending : std::as_const(mConnectSessions)) {
        if (pending && pending->cookie() == p2pCookie) {
            plLog(QStringLiteral("exist"));
            return false;
        }
    }
    if (!PLDescriptorHeadroom::hasHeadroom()) {
        logLimited(Limit::Descriptors,
                   QStringLiteral("no connection to %1 made: file descriptors run short").arg(buddyID));
        return false;
    }
    const QString subCmd = info.value(QStringLiteral("subCmd")).toString();
    // With no subCmd the REQC checks are skipped entirely, and grant bookkeeping is left to the
    // caller.
    if (!subCmd.isEmpty() && !mayConnectOnRequest(subCmd, buddyID, myID, p2pCookie))
        return false;
    auto *session = adopt(new PLP2PSession(ip, portNo, this));
    session->setFromID(myID);
    session->setTargetID(buddyID);
    session->setCookie(p2pCookie);
    session->setFRCookie(info.value(QStringLiteral("frCookie")).toString());
    session->setIsSender(info.value(QStringLiteral("isSender")).toBool());
    const QString fileCookie = info.value(QStringLiteral("fileCookie")).toString();
    if (!fileCookie.isEmpty()) {
        session->setFileCookie(fileCookie);
        // A relay connection's cookie is new: tie it to its download. It
        // was never offered in REQC NEW, so no accepted connection takes it.
        if (!session->isSender()) {
            setFileCookie(fileCookie, p2pCookie);
            setSender(false, p2pCookie);
        }
    }
    // The guard keeps a session that was already deleted while connect() ran from being dropped a
    // second time.
    QPointer<PLP2PSession> guard(session);
    if (!session->connect() && guard) {
        dropSession(session);
        // Not answered after all: the request is not this client's to honour.
        mGrants.remove(buddyID, p2pCookie);
        return false;
    }
    return true;
}

void PLP2PSessionManager::onSocketDidAcceptNewSocket(AsyncSocket *, AsyncSocket *newSocket)
{
    auto *session = adopt(new PLP2PSession(newSocket, this));
    session->setIsListenMode(true);
    // The checks run in order: blocked address, descriptor headroom, then waiting room. Each drops
    // the session before it reads anything.
    const QString address = session->remoteAddress();
    // Closed at once, before a byte is read: the minute's refusals are
    // counted and logged already.
    if (mRefusals.isBlocked(address)) {
        dropSession(session);
        return;
    }
    if (!PLDescriptorHeadroom::hasHeadroom()) {
        logLimited(Limit::Descriptors,
                   QStringLiteral("peer connection from %1 closed: file descriptors run short").arg(address));
        dropSession(session);
        return;
    }
    if (!hasRoomForUnauthenticated(address)) {
        logLimited(Limit::Unauthenticated,
                   QStringLiteral("peer connection from %1 closed: too many connections wait for their ATHC")
                       .arg(address));
        dropSession(session);
        return;
    }
    // The session now has kATHCWait seconds to send its ATHC, and it holds a place in the waiting
    // room until then.
    mListenSessions.append(session);
}

void PLP2PSessionManager::forget(PLP2PSession *session)
{
    // The end of the connection that carried a transfer (done or not), or of
    // one made on a relay hand-over, spends its cookie.
    const bool relayed = !session->isListenMode() && session->isSender() && !session->frCookie().isEmpty();
    if (relayed)
        noteRelayAttemptEnded(session);
    // Only a relayed session or a carrier spends its cookie, and the side passed decides whether a
    // grant or this client's own offer records are cleared.
    if (relayed || isCarrier(session))
        spendCookie(session->targetID(), session->cookie(), session->isSender());
    mListenSessions.removeAll(session);
    mConnectSessions.removeAll(session);
    const QString key = session->sessionKey();
    // The key is removed only if it points to this session, so another session filed under the
    // same key stays.
    if (mSessionDict.value(key) == session)
        mSessionDict.remove(key);
    // The sweep also erases entries whose session has already been deleted.
    for (auto it = mCarriers.begin(); it != mCarriers.end();) {
        if (it.value() == session || !it.value())
            it = mCarriers.erase(it);
        else
            ++it;
    }
}

void PLP2PSessionManager::dropSession(PLP2PSession *session)
{
    if (!session)
        return;
    // forget() runs first while the session is still fully readable, and it is the step that
    // spends cookies and clears the tables.
    forget(session);
    mAllSessions.removeAll(session);
    session->setDelegate(nullptr);
    // Deletion is deferred, so a session dropped from inside its own callback is still valid until
    // that call returns.
    session->disposeLater();
}

void PLP2PSessionManager::closeSessionForKey(const QString &key)
{
    PLP2PSession *session = mSessionDict.value(key);
    if (!session) {
        plLog(QStringLiteral("no session for key = %1").arg(key));
        return;
    }
    dropSession(session);
}

bool PLP2PSessionManager::cancelFileDownloadForCookie(const QString &fileCookie)
{
    PLP2PSession *session = mCarriers.value(fileCookie);
    if (!session)
        return false;
    // Only a carrier can be cancelled; its session finishes the chunks it already has in hand and
    // then stops. Returns false when the file has no carrier.
    session->cancelFileTransfer();
    return true;
}

void PLP2PSessionManager::dropConnectionsForDownload(const QString &fileCookie)
{
    PL_GUARD_OBJECT(!fileCookie.isEmpty());
    // The list is copied because dropSession removes entries from mAllSessions during the loop.
    const QList<QPointer<PLP2PSession>> sessions = mAllSessions;
    for (const QPointer<PLP2PSession> &session : sessions) {
        // Only outgoing receiving connections that are not carriers are dropped, so a connection
        // already carrying the file keeps going.
        if (!session || session->isListenMode() || session->isSender() || isCarrier(session))
            continue;
        // A match is made either by the file cookie on the session or through its p2p cookie in
        // the cookie table.
        if (session->fileCookie() == fileCookie
            || (!session->cookie().isEmpty() && mP2PCookieToFileCookieDict.value(session->cookie()) == fileCookie))
            dropSession(session);
    }
}

// Session events --------------------------------------------------------------

void PLP2PSessionManager::p2pSessionConnected(PLP2PSession *session)
{
    // Outgoing sessions are listed once they connect; that list is what createConnectSession
    // checks for duplicate cookies.
    if (!session->isListenMode() && !mConnectSessions.contains(session))
        mConnectSessions.append(session);
}

void PLP2PSessionManager::p2pSessionRelayAnnounced(PLP2PSession *, const QString &frCookie)
{
    // With no link set, the announcement goes nowhere.
    if (mLink)
        mLink->requestFRConnectForFRCookie(frCookie);
}

void PLP2PSessionManager::p2pSessionP2PInfoReceived(PLP2PSession *session, const QVariantMap &info)
{
    PL_GUARD_OBJECT(session);
    // The side this client takes is ours to know, not the peer's to say.
    if (session->isListenMode()) {
        // known separates a stranger's cookie, which counts as a refusal against its address, from
        // a cookie that is spent or no longer waits, which is closed quietly.
        bool known = false;
        const Side side = sideForRequest(session->targetID(), session->fromID(), session->cookie(), &known);
        if (side == Side::None) {
            if (!known) {
                refuseSession(session, QStringLiteral("ATHC from %1 to %2 with P2P cookie %3")
                                           .arg(session->targetID(), session->fromID(), session->cookie()));
                return;
            }
            // The peer's second connection of a transfer another one carries.
            plLog(QStringLiteral("connection of %1 for %2 no longer needed").arg(session->targetID(), session->cookie()));
            dropSession(session);
            return;
        }
        // For an accepted connection, the side is taken from this client's own records and any
        // claim from the peer is ignored.
        session->setIsSender(side == Side::Sending);
    } else if (const QVariant sender = isSender(session->cookie()); sender.isValid()) {
        // An outgoing session keeps the side it was created with unless the table holds a side for
        // its cookie.
        session->setIsSender(sender.toBool());
    }
    // The answer reports the completion (p2pSessionConnectCompleted).
    session->sendATHCOk(info);
}

void PLP2PSessionManager::p2pSessionConnectCompleted(PLP2PSession *session, const QVariantMap &info)
{
    PL_GUARD_OBJECT(session);
    PL_GUARD_OBJECT(!session->targetID().isEmpty());
    mListenSessions.removeAll(session);
    mConnectSessions.removeAll(session);
    const QString code = info.value(QStringLiteral("responseCode")).toString();
    // A missing responseCode is accepted; only a code other than "100" drops the session.
    if (info.contains(QStringLiteral("responseCode")) && code != QLatin1String("100")) {
        plLog(QStringLiteral("ATHC refused: %1").arg(code));
        dropSession(session);
        return;
    }
    if (session->isSender()) {
        // The uploading side waits for FILE ACCEPT; of several connections
        // of one cookie, the one that gets it carries the file.
        const QString key = session->sessionKey();
        // Only the first sending session under a key is filed; a dead entry reads as null and is
        // replaced.
        if (!mSessionDict.value(key))
            mSessionDict.insert(key, session);
        return;
    }
    completeReceivingSession(session);
}

void PLP2PSessionManager::completeReceivingSession(PLP2PSession *session)
{
    const QString cookie = session->cookie();
    QString fileCookie = session->fileCookie();
    if (fileCookie.isEmpty())
        fileCookie = fileCookieForP2PCookie(cookie);
    // isConnected is true once another connection has taken the cookie, so the later connection is
    // dropped.
    if (fileCookie.isEmpty() || isConnected(cookie) || !mFiles) {
        // No download of ours, or a second connection of the cookie.
        dropSession(session);
        return;
    }
    // A null result means the download no longer waits for this peer, so the connection is
    // dropped.
    FileTransferInfo *info = mFiles->takeConnectingDownload(fileCookie, session->targetID());
    if (!info) {
        dropSession(session);
        return;
    }
    const QString key = session->sessionKey();
    // The cookie is marked connected before ACCEPT is sent, so any connection that completes after
    // this one is dropped at 835.
    setConnected(true, cookie);
    session->setFileCookie(fileCookie);
    info->p2pSessionKey = key;
    info->status = QStringLiteral("transfering");
    mSessionDict.insert(key, session);
    // From here this session is the download's carrier: its failures and its end are the ones that
    // get reported.
    mCarriers.insert(fileCookie, session);
    session->sendAcceptFileTransfer();
}

void PLP2PSessionManager::p2pSessionFileAcceptReceived(PLP2PSession *session, const QVariantMap &info)
{
    PL_GUARD_OBJECT(session);
    // The file cookie comes from the peer and is treated as a claim to check, not as a fact.
    const QString fileCookie = info.value(QStringLiteral("cookie")).toString();
    FileTransferInfo *entry = mFiles ? mFiles->entryForCookie(fileCookie) : nullptr;
    if (!entry)
        plLog(QStringLiteral("fileInfo not found for cookie = %1").arg(fileCookie));
    // Only a file offered to this very peer, still to be sent, carried by no
    // other connection, and the one the connection's cookie was asked for
    // (or, asked for none yet, held by no other cookie); a wrong guess
    // closes the connection.
    const QStringList open = openUploadsTo(session->targetID());
    // The file must be open to this peer, have a source that is open, and bind to this
    // connection's grant; otherwise the refusal counts against the address.
    if (!entry || !open.contains(fileCookie) || !(entry->source && entry->source->isOpen())
        || !mGrants.bind(session->targetID(), session->cookie(), fileCookie, open)) {
        refuseSession(session, QStringLiteral("FILE ACCEPT from %1 for %2").arg(session->targetID(), fileCookie));
        return;
    }
    // Filed as carrier before INFO is sent, so openUploadsTo already leaves this file out for any
    // other connection.
    mCarriers.insert(fileCookie, session);
    const QString key = session->sessionKey();
    mSessionDict.insert(key, session);
    entry->p2pSessionKey = key;
    plTrace(QStringLiteral("fileInfo = %1, %2").arg(entry->fileName, QString::number(entry->fileSize)));
    session->sendFileInfo({{QStringLiteral("fileName"), entry->fileName}, {QStringLiteral("fileSize"), entry->fileSize}});
}

void PLP2PSessionManager::p2pSessionFileInfoReceived(PLP2PSession *session, const QVariantMap &)
{
    PL_GUARD_OBJECT(session);
    PL_GUARD_OBJECT(!session->fileCookie().isEmpty());
    PL_GUARD_FLAG(mCarriers.value(session->fileCookie()) == session);
    // Only the file's own carrier may start, and it always starts at position 0, so a transfer is
    // never resumed.
    session->sendFileStartWithPosition(0);
}

void PLP2PSessionManager::p2pSessionFileEndReceived(PLP2PSession *session, const QVariantMap &info)
{
    PL_GUARD_OBJECT(session);
    const QString fileCookie = info.value(QStringLiteral("fileCookie")).toString();
    FileTransferInfo *entry = mFiles ? mFiles->entryForCookie(fileCookie) : nullptr;
    PL_GUARD_OBJECT(entry);
    // An END is taken only from the carrier of an upload.
    PL_GUARD_FLAG(mCarriers.value(fileCookie) == session && !entry->isDownload);
    // The peer confirms only what it has: every byte must have gone out.
    if (!entry->isDone)
        return;
    // Reached only once the upload has set isDone, so a peer's early END posts nothing.
    mFiles->postNotification(QLatin1String(nn::kFileUploadEnd), fileCookie);
}

void PLP2PSessionManager::p2pSessionFileReceiveCompleted(PLP2PSession *session, const QString &fileCookie)
{
    PL_GUARD_OBJECT(session);
    // Observers of the notification may drop the session, so the guard is checked before the
    // session is used again.
    QPointer<PLP2PSession> guard(session);
    if (mFiles)
        mFiles->postNotification(QLatin1String(nn::kFileDownloadEndReceived), fileCookie);
    if (!guard)
        return;
    // The END goes to the peer first; the connection is then dropped after kReceivedLingerMs
    // unless it has already gone.
    session->sendFileEnd();
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kFileReceiveCompleted), this,
                                             {{QLatin1String(nn::kKeyFileCookie), fileCookie}});
    QTimer::singleShot(kReceivedLingerMs, this, [this, guard] {
        if (guard)
            dropSession(guard);
    });
}

void PLP2PSessionManager::p2pSessionTransferFailed(PLP2PSession *session, const QString &fileCookie)
{
    PL_GUARD_OBJECT(session);
    // Only the carrier of a file reports its failure; any other connection that fails is ignored
    // here.
    if (mFiles && !fileCookie.isEmpty() && mCarriers.value(fileCookie) == session)
        mFiles->downloadFailed(fileCookie);
}

void PLP2PSessionManager::p2pSessionRefused(PLP2PSession *session, const QString &why)
{
    PL_GUARD_OBJECT(session);
    const QString fileCookie = session->fileCookie();
    // Carriership is read before the refusal, because refuseSession goes through forget, which
    // erases the mCarriers entry.
    const bool carried = isCarrier(session);
    refuseSession(session, why);
    if (carried && mFiles)
        mFiles->downloadFailed(fileCookie);
}

void PLP2PSessionManager::p2pSessionDisconnected(PLP2PSession *session)
{
    PL_GUARD_OBJECT(session);
    const QString fileCookie = session->fileCookie();
    // Read before forget() clears the carrier entry; the session itself stays readable until
    // dropSession disposes of it.
    const bool carried = isCarrier(session);
    forget(session);
    // The notification follows forget(), so observers no longer find the session in the tables,
    // though its key can still be read.
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kP2PSessionClosed), this,
                                             {{QStringLiteral("sessionKey"), session->sessionKey()}});
    // A download whose connection ended early is reported, not left hanging.
    if (carried && mFiles)
        mFiles->downloadFailed(fileCookie);
    // Detaches the delegate and disposes of the session, which has already left every table.
    dropSession(session);
}

} // namespace parley
