#include "PLSession.h"

#include "Log.h"
#include "PLBodyBudget.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Packet/PLRawLines.h"
#include "Packet/PLRecvPacket.h"
#include "Packet/PLSendPacket.h"
#include "Utils/PLEndpoints.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <utility>

namespace parley {

namespace {
// After a command, wait this long for the answer's first bytes.
constexpr double kReplyTimeout = 60;
constexpr double kFileWriteTimeout = 10;
constexpr int kHTTPProxyPollMs = 4000;
// Sessions draining now; main thread only, as every session.
int gDraining = 0;
} // namespace

PLSession::PLSession(QObject *parent) : QObject(parent), mSocket(new AsyncSocket(this, 0, this))
{
    // Bodies are copied only where a subclass keeps them (bodyBytesReceived).
    mReader.setCopiesBodies(false);
    mProcessMethodsDict.reserve(30);
    mThreadProcessMethodsDict.reserve(10);
    // The server reads in order: its answer to a line shows it read every
    // line before it too.
    mPendingRequests.setAnsweredHook([this](QStringView word, qint64 tid) {
        if (mKeepsLines && mKeptLines.answered(word, tid))
            endDrainOnceConfirmed();
    });
}

PLSession::~PLSession()
{
    releaseBodyBudget();
    // No callbacks into a half-destroyed subclass.
    mSocket->setDelegate(nullptr);
    if (mDraining)
        --gDraining;
}

void PLSession::disposeLater()
{
    if (mDisposed)
        return;
    mDisposed = true;
    mSocket->setDelegate(nullptr);
    mSocket->disconnect();
    for (PLHTTPProxySession *exchange : findChildren<PLHTTPProxySession *>())
        exchange->setDelegate(nullptr);
    if (mHTTPProxyTimer)
        mHTTPProxyTimer->stop();
    // Its line is closed: nobody waits on it any more.
    mPendingRequests.clear();
    deleteLater();
}

// Hears a draining session's line in place of the session (whose
// subclass would report it): what comes, and its end.
class PLSessionDrainDelegate : public AsyncSocketDelegate
{
public:
    explicit PLSessionDrainDelegate(PLSession &session) : mSession(session) {}
    void onSocketDidReadData(AsyncSocket *socket, const QByteArray &data, long) override
    {
        mSession.drainDataReceived(socket, data);
    }
    void onSocketWillDisconnectWithError(AsyncSocket *socket, const std::optional<AsyncSocketError> &) override
    {
        mSession.drainLineEnding(socket);
    }
    void onSocketDidDisconnect(AsyncSocket *) override { mSession.endDrain(false); }

private:
    PLSession &mSession;
};

int PLSession::drainingCount() { return gDraining; }

void PLSession::disposeAfterWriting(int maxWaitMs)
{
    if (mDisposed || mDraining)
        return;
    const bool tunnel = mProxyModeValue == HTTPTunnel;
    if (tunnel ? !isHTTPProxyPacketProcess() : !mSocket->isConnected()) {
        disposeLater();
        return;
    }
    mDraining = true;
    ++gDraining;
    // Owned by the application meanwhile: gone with it should it end first.
    setParent(QCoreApplication::instance());
    // One bound for the whole drain, however many exchanges it takes. A
    // precise timer: a coarse one (Qt's default from 2 s on) may fire a
    // twentieth of the bound late.
    QTimer::singleShot(maxWaitMs, Qt::PreciseTimer, this, [this] { endDrain(true); });
    stopTunnelPoll(); // no more polls: only the exchanges under way may end
    if (tunnel)
        return; // httpProxySessionDidFinish() ends it with the last exchange
    flushGatheredLines(); // the drain delegate hears no write end
    mDrainDelegate = std::make_unique<PLSessionDrainDelegate>(*this);
    mSocket->setDelegate(mDrainDelegate.get());
    if (!mKeepsLines) {
        mSocket->disconnectAfterWriting();
        return;
    }
    // The line stays open for what the server answers. A proxy or a relay
    // may close the whole line at the end of our stream, before the answers
    // to our last lines come back: there the drain waits for them.
    mSocket->drainWrites(mDrainEnd == DrainEnd::Answers && isDirectLine());
    if (mDrainEnd == DrainEnd::ServersClose) {
        // Nothing more of the line is handled: frames waiting are dropped.
        mReader.clear();
        mSliceQueued = false;
        ++mReceiveGeneration;
        releaseBodyBudget();
    }
    // Frames waiting re-arm the read once handled.
    if (!mSliceQueued)
        armRead(-1);
    endDrainOnceConfirmed();
}

void PLSession::drainDataReceived(AsyncSocket *socket, const QByteArray &data)
{
    if (mDisposed || !mKeepsLines)
        return;
    if (mDrainEnd == DrainEnd::Answers) {
        PLSession::onSocketDidReadData(socket, data, 0);
        return;
    }
    // Read and dropped: nothing of a line that is left reaches the
    // application, but its end must be seen.
    if (socket->isConnected())
        armRead(-1);
}

void PLSession::drainLineEnding(AsyncSocket *socket)
{
    if (mDisposed || !mKeepsLines)
        return;
    if (mDrainEnd == DrainEnd::Answers) {
        // The answers that came before the end count.
        const QByteArray unread = socket->unreadData();
        if (mSliceQueued || !unread.isEmpty()) {
            mSliceQueued = false;
            mReader.append(unread);
            const bool whole = std::exchange(mWholeBacklog, true);
            QPointer<PLSession> self(this);
            packetProcess();
            if (!self)
                return;
            mWholeBacklog = whole;
        }
    } else if (socket->peerEndedCleanly() && isDirectLine()) {
        // The server chose to end its stream after reading all its system
        // had taken of ours: it read every line in that.
        mKeptLines.readUpTo(socket->bytesAcknowledgedByPeer());
    }
    mDrainSentBytes = socket->bytesSentBySystem();
    // What the system did not send never leaves, then.
    if (!mKeptLines.isEmpty())
        socket->discardUnsentOnClose();
}

void PLSession::endDrainOnceConfirmed()
{
    if (!mDraining || mDisposed || mProxyModeValue == HTTPTunnel || !mKeptLines.isEmpty() || mDrainEndQueued)
        return;
    mDrainEndQueued = true;
    // Not from within the handler that confirmed the last line.
    QMetaObject::invokeMethod(
        this,
        [this] {
            mDrainEndQueued = false;
            if (mKeptLines.isEmpty())
                endDrain(false);
        },
        Qt::QueuedConnection);
}

void PLSession::endDrain(bool timedOut)
{
    if (mDisposed)
        return;
    mDrainTimedOut = timedOut;
    if (mProxyModeValue != HTTPTunnel && mKeepsLines) {
        QPointer<PLSession> self(this);
        // The answers already read count: the frames waiting are handled.
        if (timedOut && mDrainEnd == DrainEnd::Answers)
            handleWaitingFrames({});
        if (!self || mDisposed)
            return;
        const bool open = !mSocket->isDisconnected();
        const bool allConfirmed = mKeptLines.isEmpty();
        tellUnconfirmedLines(open || !mDrainSentBytes ? mSocket->bytesSentBySystem() : *mDrainSentBytes);
        if (open) {
            mSocket->setDelegate(nullptr);
            // What the system has not sent never leaves: the line is reset.
            if (allConfirmed)
                mSocket->disconnect();
            else
                mSocket->closeDiscardingUnsent();
        }
    } else if (mProxyModeValue == HTTPTunnel && timedOut) {
        // The exchange under way may yet reach the server; what waits never leaves.
        for (const TunnelLine &line : std::as_const(mTunnelInFlight))
            mLinesMayNotHaveArrived.append(line.line);
        for (const TunnelLine &line : std::as_const(mTunnelQueue))
            mLinesNeverSent.append(line.line);
    }
    emit drained();
    disposeLater();
}

void PLSession::tellUnconfirmedLines(qint64 sentBytes)
{
    const PLKeptLines::Sorted sorted = mKeptLines.takeUnconfirmed(sentBytes);
    mLinesMayNotHaveArrived += sorted.mayNotHaveArrived;
    mLinesNeverSent += sorted.neverLeft;
}

void PLSession::forgetKeptLines()
{
    mKeptLines.clear();
    mToldKeptLinesFull = false;
}

quint32 PLSession::tid()
{
    if (mTid == 0xFFFFFFFFu) {
        mTid = 6;
        return 5;
    }
    return mTid++;
}

void PLSession::setHostAddress(const QString &host, int portNo)
{
    mMyHostAddress = host;
    mMyPortNo = portNo;
}

bool PLSession::isConnected() const { return mSocket->isConnected(); }

bool PLSession::isLineOpen() const
{
    if (mProxyModeValue == HTTPTunnel)
        return !mDisposed && !mMyHostAddress.isEmpty() && !mTunnelLost;
    return mSocket->isConnected();
}

bool PLSession::connect()
{
    PL_GUARD_FLAG(!mDisposed, false);
    PL_GUARD_FLAG(mSocket->isDisconnected(), false);
    if (mProxyModeValue == HTTPTunnel)
        return startTunnel();
    forgetKeptLines();
    // What the last connection left untold was told with its end.
    mLinesNeverSent.clear();
    mLinesMayNotHaveArrived.clear();
    mLineEnded = false;
    const QString host = isPRSMode() ? mPRSHostValue : mMyHostAddress;
    const int port = isPRSMode() ? mPRSPortNoValue : mMyPortNo;
    AsyncSocketError error = AsyncSocketError::socketError(AsyncSocketError::CFSocketError);
    bool started = false;
    if (port > 0 && port <= 0xFFFF && !host.isEmpty())
        started = mSocket->connectToHost(host, quint16(port), PLEndpoints::current().connectTimeout, &error);
    else
        error.description = QStringLiteral("no host or port to connect to");
    if (!started) {
        reportConnectionFailed(error);
        return false;
    }
    return true;
}

void PLSession::reportConnectionFailed(const AsyncSocketError &error)
{
    NotificationCenter::defaultCenter().post(QString::fromLatin1(notifications::kSessionConnectionFailed), this,
                                             {{QString::fromLatin1(notifications::kErrorClass),
                                               QVariant::fromValue(error)}});
}

bool PLSession::startTunnel()
{
    // Every line goes as a POST through the user's proxy: there is no socket
    // to open, so the protocol starts now (once this call has returned, as
    // with a socket that connected).
    if (mMyHostAddress.isEmpty() || mMyPortNo <= 0 || mMyPortNo > 0xFFFF || mProxyServerIPValue.isEmpty()) {
        AsyncSocketError error = AsyncSocketError::other(QStringLiteral("PLHTTPProxySessionErrorDomain"), 1,
                                                         QStringLiteral("no server or proxy for the tunnel"));
        reportConnectionFailed(error);
        return false;
    }
    const quint64 generation = ++mTunnelGeneration;
    mTunnelLost = mTunnelFetchWanted = mTunnelLeaving = false;
    mLinesNeverSent.clear();
    mLinesMayNotHaveArrived.clear();
    mTunnelFramedLines.clear();
    mTunnelSignOutLine.clear();
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (!mDisposed && generation == mTunnelGeneration)
                onSocketDidConnectToHost(mSocket, mMyHostAddress, quint16(mMyPortNo));
        },
        Qt::QueuedConnection);
    return true;
}

bool PLSession::disconnect()
{
    ++mTunnelGeneration; // a tunnel start still queued does not happen
    mTid = 1;
    mSocket->disconnect();
    mGatheredLines.clear();
    mLastSentPacket.clear();
    if (mHTTPProxyTimer) {
        mHTTPProxyTimer->stop();
        mHTTPProxyTimer->deleteLater();
        mHTTPProxyTimer = nullptr;
    }
    dropTunnelExchanges();
    mTunnelLost = mTunnelFetchWanted = mTunnelLeaving = false;
    mLinesNeverSent.clear();
    mLinesMayNotHaveArrived.clear();
    mTunnelFramedLines.clear();
    mTunnelSignOutLine.clear();
    mTunnelRequestBound = -1;
    forgetKeptLines();
    mLineEnded = false;
    mMyHostAddress.clear();
    mMyPortNo = 0;
    resetReceiveState();
    return true;
}

void PLSession::setBodyBudget(PLBodyBudget *budget, qint64 ownAllowance)
{
    releaseBodyBudget();
    mBodyBudget = budget;
    mBodyAllowance = ownAllowance;
}

void PLSession::releaseBodyBudget()
{
    if (mBodyBudget)
        mBodyBudget->give(mBodyBudgetHeld);
    mBodyBudgetHeld = 0;
}

void PLSession::resetReceiveState()
{
    mReader.clear();
    mSliceQueued = false;
    ++mReceiveGeneration;
    releaseBodyBudget();
    mBodyLength = 0;
    // A new connection starts its own count.
    mIgnoredLines.clear();
    mIgnoredLinesNow = 0;
    mLoggedIgnoredLines = 0;
    mPendingRequests.clear();
    mRelayAnswered = false;
}

void PLSession::armRead(double timeout)
{
    // One read at a time: the loop re-arms after every chunk.
    if (!mSocket->hasPendingRead())
        mSocket->readDataWithTimeout(timeout, 0);
}

bool PLSession::sendPacket(PLSendPacket &packet)
{
    // A session that drains, or whose line the server ended, sends nothing more.
    if (mDraining || mLineEnded)
        return false;
    const QString line = packet.packetString();
    PL_GUARD_OBJECT(!line.isNull(), false);
    if (mProxyModeValue == HTTPTunnel) {
        if (!postThroughTunnel(line))
            return false;
    } else {
        PL_GUARD_FLAG(isConnected(), false);
        if (!writeLine(line))
            return false;
        armRead(kReplyTimeout);
        mLastSentPacket = line;
    }
    mPendingRequests.add(packet.tID(), packet.command(), now());
    return true;
}

bool PLSession::sendPacketString(const QString &line)
{
    if (mDraining || mLineEnded)
        return false;
    PL_GUARD_OBJECT(!line.isNull(), false);
    if (mProxyModeValue == HTTPTunnel) {
        if (!postThroughTunnel(line))
            return false;
        mPendingRequests.addLine(line, now());
        return true;
    }
    // A line sent while the connection is still opening waits in the write
    // queue and leaves once it is open: the owner tells a relay where to
    // connect on (RCON) right after connect(). Only a closed socket refuses.
    PL_GUARD_FLAG(!mSocket->isDisconnected(), false);
    if (!writeLine(line))
        return false;
    armRead(kReplyTimeout);
    mLastSentPacket = line;
    mPendingRequests.addLine(line, now());
    return true;
}

bool PLSession::writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    if (mKeepsLines) {
        if (mKeptLines.isFull()) {
            // Once a line: a sender may go on trying every line.
            if (!std::exchange(mToldKeptLinesFull, true))
                plLog(QStringLiteral("%1 lines sent and none answered: no more are sent on this line")
                          .arg(mKeptLines.size()));
            return false;
        }
        mKeptLines.written(bytes);
    }
    if (!mGathersLines) {
        mSocket->writeData(bytes, -1, 0);
        return true;
    }
    mGatheredLines += bytes;
    if (!mSocket->hasPendingWrite())
        flushGatheredLines();
    return true;
}

void PLSession::flushGatheredLines()
{
    if (!mGatheredLines.isEmpty())
        mSocket->writeData(std::exchange(mGatheredLines, QByteArray()), -1, 0);
}

void PLSession::onSocketDidWriteDataWithTag(AsyncSocket *, long) { flushGatheredLines(); }

bool PLSession::sendPacketBin(PLSendPacket &packet)
{
    const QByteArray data = packet.data();
    PL_GUARD_OBJECT(!data.isNull(), false);
    if (mProxyModeValue == HTTPTunnel && QThread::currentThread() == thread())
        return postThroughTunnel(QString::fromUtf8(data));
    // From another thread the socket itself checks, on its own thread, that
    // it is open.
    if (QThread::currentThread() == thread())
        PL_GUARD_FLAG(isConnected(), false);
    return mSocket->writeFile(data, kFileWriteTimeout, 0);
}

bool PLSession::postThroughTunnel(const QString &line)
{
    // A tunnel that failed carries nothing more (but the sign-out, see
    // reopenTunnelToLeave()); nothing follows the sign-out.
    PL_GUARD_FLAG(!mTunnelLost, false);
    if (mTunnelLeaving)
        return false;
    // An empty line is the poll: it rides with no line.
    if (line.isEmpty()) {
        fetchThroughTunnel();
        return true;
    }
    mLastSentPacket = line;
    mTunnelQueue.append({line, line.toUtf8().size()});
    startTunnelExchange();
    return true;
}

void PLSession::startTunnelExchange()
{
    // One exchange at a time, the lines sent meanwhile waiting in order:
    // through a proxy, exchanges on connections of their own may reach the
    // tunnel server in any order (and their replies come back in any
    // order), and a tunnel server may serve a ticket's exchanges one after
    // another, so that posts made at once would wait there and run out of
    // time (an exchange's time runs from its start).
    if (mTunnelLost || mTunnelExchange || mTunnelQueue.isEmpty())
        return;
    // The lines that wait go together, in order, as they would go on a
    // socket, while the request stays within the bound (lower once the
    // tunnel server refused a larger request); the first goes whatever its
    // size.
    const qsizetype batch = PLEndpoints::current().tunnelBatch;
    const qsizetype bound = mTunnelRequestBound < 0 ? batch : std::min<qsizetype>(batch, mTunnelRequestBound);
    QList<TunnelLine> lines{mTunnelQueue.takeFirst()};
    qsizetype bytes = lines.first().bytes;
    if (bound > 0 && !mTunnelQueue.isEmpty()) {
        // The header is the same for every body but for its length's digits.
        const qsizetype header = tunnelRequestSize(0) - 1;
        const auto requestSize = [header](qsizetype body) {
            qsizetype digits = 1;
            for (qsizetype n = body; n >= 10; n /= 10)
                ++digits;
            return header + digits + body;
        };
        while (!mTunnelQueue.isEmpty() && requestSize(bytes + mTunnelQueue.first().bytes) <= bound) {
            bytes += mTunnelQueue.first().bytes;
            lines.append(mTunnelQueue.takeFirst());
        }
    }
    startTunnelExchange(std::move(lines));
}

qsizetype PLSession::tunnelRequestSize(qsizetype bodyBytes) const
{
    const PLEndpoints endpoints = PLEndpoints::current();
    return PLHTTPProxySession::requestSize(endpoints.tunnelHost, endpoints.tunnelPort, tunnelTarget(), mHTTPProxyTicket,
                                           bodyBytes);
}

void PLSession::startTunnelExchange(QList<TunnelLine> lines)
{
    // Never null: an empty body is the poll.
    QString body = QStringLiteral("");
    for (const TunnelLine &line : std::as_const(lines))
        body += line.line;
    auto *exchange = new PLHTTPProxySession(mProxyServerIPValue, mProxyServerPortNoValue, mHTTPProxyTicket, this);
    exchange->setDelegate(this);
    exchange->setTicket(mHTTPProxyTicket);
    exchange->setPacketString(body, tunnelTarget());
    mTunnelExchange = exchange;
    mTunnelInFlight = std::move(lines);
    // Every exchange brings what the server has queued: a fetch asked for
    // until now is this one.
    mTunnelFetchWanted = false;
    exchange->postPacketAndNotifyBackground();
}

QString PLSession::tunnelTarget() const { return QStringLiteral("%1:%2").arg(mMyHostAddress).arg(mMyPortNo); }

void PLSession::leaveTunnel(const QString &signOutLine)
{
    stopTunnelPoll();
    if (mProxyModeValue != HTTPTunnel || mTunnelLeaving)
        return;
    mTunnelLeaving = true;
    mTunnelFetchWanted = false;
    mTunnelSignOutLine = signOutLine;
    mTunnelSignOutRetried = false;
    // From the sign-out on, the lists tell what of the last lines did not
    // surely arrive (what went before was told already).
    mLinesNeverSent.clear();
    mLinesMayNotHaveArrived.clear();
    // A poll under way carries no line whose order the last lines must keep:
    // they go now rather than after its hold. It is left to end on its own
    // (its reply, like any after the sign-out, is not framed).
    if (mTunnelExchange && mTunnelInFlight.isEmpty()) {
        mTunnelExchange = nullptr;
        startTunnelExchange();
    }
}

bool PLSession::reopenTunnelToLeave()
{
    if (mProxyModeValue != HTTPTunnel || !mTunnelLost || mDisposed)
        return false;
    // What the loss left was told with it.
    mTunnelLost = false;
    mLinesNeverSent.clear();
    mLinesMayNotHaveArrived.clear();
    return true;
}

bool PLSession::endLine()
{
    if (mProxyModeValue == HTTPTunnel)
        return endTunnel();
    // The end may come with the line's close, its last frames handled then.
    if (mDisposed || mDraining || mLineEnded || !mKeepsLines || mSocket->isDisconnected())
        return false;
    mLineEnded = true;
    tellUnconfirmedLines(mSocket->bytesSentBySystem());
    return true;
}

bool PLSession::endTunnel()
{
    if (mProxyModeValue != HTTPTunnel || mTunnelLost || mDisposed)
        return false;
    // In the order sent: the reply framed last answered the exchange before
    // the one under way.
    QList<TunnelLine> carried = std::exchange(mTunnelFramedLines, {});
    if (mTunnelExchange)
        carried += mTunnelInFlight;
    stopTunnel(carried, true);
    return true;
}

void PLSession::httpProxySessionDidFinish(PLHTTPProxySession *exchange, const QString &failure)
{
    exchange->setDelegate(nullptr);
    exchange->deleteLater();
    // A poll set aside at the sign-out: nothing of it is wanted.
    if (exchange != mTunnelExchange)
        return;
    mTunnelExchange = nullptr;
    QList<TunnelLine> lines = std::exchange(mTunnelInFlight, {});
    if (failure.isEmpty()) {
        tunnelReplyReceived(exchange->replyBody(), std::move(lines));
    } else if (exchange->replyStatus() == 413 && !lines.isEmpty()) {
        tunnelRequestTooLarge(std::move(lines));
    } else if (mTunnelLeaving || mDraining) {
        tunnelExchangeFailedWhileLeaving(lines, exchange->reachedProxy());
    } else {
        loseTunnel(failure, lines, exchange->reachedProxy());
    }
}

void PLSession::tunnelExchangeFailedWhileLeaving(const QList<TunnelLine> &lines, bool reachedProxy)
{
    // After the sign-out no reply is read, so the failure costs only this
    // exchange's lines, which may or may not have reached the server (none
    // did when the proxy could not be reached): the lines after them (LOUT)
    // still go. The sign-out itself goes once more.
    for (const TunnelLine &line : lines) {
        if (!mTunnelSignOutRetried && !mTunnelSignOutLine.isEmpty() && line.line == mTunnelSignOutLine) {
            mTunnelSignOutRetried = true;
            plLog(QStringLiteral("the sign-out's tunnel exchange failed: it goes once more"));
            mTunnelQueue.append(line);
            continue;
        }
        (reachedProxy ? mLinesMayNotHaveArrived : mLinesNeverSent).append(line.line);
    }
    resumeTunnel();
}

void PLSession::tunnelRequestTooLarge(QList<TunnelLine> lines)
{
    // 413: the tunnel server (or the proxy) took none of the request.
    if (lines.size() > 1) {
        // The lines go again, in order, fewer to a request: half this one's
        // size at most from now on, one line a request if need be.
        qsizetype bytes = 0;
        for (const TunnelLine &line : std::as_const(lines))
            bytes += line.bytes;
        mTunnelRequestBound = std::max<qsizetype>(1, tunnelRequestSize(bytes) / 2);
        plLog(QStringLiteral("the tunnel refused a request of %1 lines as too large: they go again, at most %2 "
                             "bytes a request")
                  .arg(lines.size())
                  .arg(mTunnelRequestBound));
        mTunnelQueue = lines + mTunnelQueue;
        resumeTunnel();
        return;
    }
    // One line the tunnel cannot carry: it never left, and the line goes on.
    const QString line = lines.first().line;
    plLog(QStringLiteral("the tunnel refused a line of %1 bytes as too large: it is not sent").arg(lines.first().bytes));
    QPointer<PLSession> self(this);
    if (mTunnelLeaving || mDraining)
        mLinesNeverSent.append(line);
    else
        tunnelLineRefused(line);
    if (self && !mDisposed)
        resumeTunnel();
}

void PLSession::resumeTunnel()
{
    startTunnelExchange();
    if (mDraining)
        finishDrainingTunnel();
    else if (mTunnelFetchWanted)
        fetchThroughTunnel();
}

void PLSession::tunnelReplyReceived(const QByteArray &body, QList<TunnelLine> lines)
{
    QPointer<PLSession> self(this);
    startTunnelExchange();
    if (!self || mDisposed || mTunnelLost)
        return;
    // After the sign-out the server has nothing more for this line.
    if (!mTunnelLeaving) {
        mTunnelFramedLines = std::move(lines);
        dataReceived(body);
    }
    if (!self || mDisposed || mTunnelLost)
        return;
    if (mDraining)
        finishDrainingTunnel();
    else if (mTunnelFetchWanted)
        fetchThroughTunnel();
}

void PLSession::finishDrainingTunnel()
{
    if (!isHTTPProxyPacketProcess())
        endDrain(false);
}

void PLSession::fetchThroughTunnel()
{
    if (mProxyModeValue != HTTPTunnel || mTunnelLost || mTunnelLeaving)
        return;
    // A reply whose frames wait for their turn, or are being handled (a
    // reply that comes meanwhile is framed by the same pass), is still being
    // framed: one poll goes once all are handled.
    if (isHTTPProxyPacketProcess() || mSliceQueued || mInPacketProcess) {
        mTunnelFetchWanted = true;
        return;
    }
    postTunnelPoll();
}

void PLSession::postTunnelPoll()
{
    // A poll never rides with lines: they fetch as much.
    mTunnelFetchWanted = false;
    startTunnelExchange(QList<TunnelLine>());
}

void PLSession::loseTunnel(const QString &failure, const QList<TunnelLine> &inFlight, bool reachedProxy)
{
    if (mTunnelLost)
        return;
    stopTunnel(inFlight, reachedProxy);
    // The replies framed before the loss are handled before it is reported.
    QPointer<PLSession> self(this);
    handleWaitingFrames({});
    if (!self || mDisposed)
        return;
    tunnelLost(AsyncSocketError::other(QStringLiteral("PLHTTPProxySessionErrorDomain"), 1, failure));
}

void PLSession::stopTunnel(const QList<TunnelLine> &inFlight, bool reachedProxy)
{
    mTunnelLost = true;
    mTunnelFetchWanted = false;
    stopTunnelPoll();
    // The failed exchange's lines may or may not have reached the server
    // (a proxy may answer 502, or cut the reply, after the tunnel server
    // passed them on); none did when the proxy could not be reached. They
    // are not sent again, and the owner can tell.
    mLinesNeverSent.clear();
    mLinesMayNotHaveArrived.clear();
    for (const TunnelLine &line : inFlight)
        (reachedProxy ? mLinesMayNotHaveArrived : mLinesNeverSent).append(line.line);
    // The lines that wait would reach the server after a gap: they are
    // dropped, and the owner can tell which never left.
    for (const TunnelLine &waiting : std::as_const(mTunnelQueue))
        mLinesNeverSent.append(waiting.line);
    dropTunnelExchanges();
}

void PLSession::tunnelLost(const AsyncSocketError &error) { reportConnectionFailed(error); }

void PLSession::dropTunnelExchanges()
{
    for (PLHTTPProxySession *exchange : findChildren<PLHTTPProxySession *>()) {
        exchange->setDelegate(nullptr);
        exchange->deleteLater();
    }
    mTunnelExchange = nullptr;
    mTunnelInFlight.clear();
    mTunnelQueue.clear();
}

void PLSession::stopTunnelPoll()
{
    if (mHTTPProxyTimer)
        mHTTPProxyTimer->stop();
}

void PLSession::pollHTTPProxy()
{
    // Only an idle tunnel polls: an exchange under way or waiting fetches as
    // much, and no poll goes ahead of a line that waits. A reply still being
    // framed holds nothing back: a handler that lets the event loop run (a
    // window that waits for the user) must not stop the line.
    if (mProxyModeValue != HTTPTunnel || mTunnelLost || mTunnelLeaving || isHTTPProxyPacketProcess())
        return;
    postTunnelPoll();
}

void PLSession::setProxyMode(int mode, const QString &serverIP, int portNo, const QString &userID,
                             const QString &password)
{
    PL_GUARD_FLAG(mode >= NoProxy && mode <= Socks5);
    if (mode == Socks5) {
        PL_GUARD_OBJECT(!userID.isEmpty());
        PL_GUARD_OBJECT(!password.isEmpty());
    }
    if (mode == HTTPTunnel && !mHTTPProxyTimer) {
        mHTTPProxyTimer = new QTimer(this);
        mHTTPProxyTimer->setInterval(kHTTPProxyPollMs);
        QObject::connect(mHTTPProxyTimer, &QTimer::timeout, this, &PLSession::pollHTTPProxy);
        mHTTPProxyTimer->start();
    }
    mProxyModeValue = mode;
    mProxyServerIPValue = serverIP;
    mProxyServerPortNoValue = portNo;
    mProxyServerUserID = userID;
    mProxyServerPassword = password;
}

void PLSession::setPRSModeWithInfo(const QVariantMap &info)
{
    const QVariant host = info.value(QStringLiteral("host"));
    const QVariant port = info.value(QStringLiteral("portNo"));
    PL_GUARD_OBJECT(host.isValid() && !host.toString().isEmpty());
    PL_GUARD_OBJECT(port.isValid());
    mPRSHostValue = host.toString();
    mPRSPortNoValue = port.toInt();
    mPRSMode = true;
}

bool PLSession::remoteConnect()
{
    PL_GUARD_OBJECT(!mMyHostAddress.isNull(), false);
    const QByteArray line = PLRawLines::rconLine(qint32(tid()), mMyHostAddress, mMyPortNo);
    PL_GUARD_OBJECT(!line.isNull(), false);
    return sendPacketString(QString::fromUtf8(line));
}

bool PLSession::onSocketWillConnect(AsyncSocket *socket)
{
    AsyncSocketProxy proxy;
    proxy.host = mProxyServerIPValue;
    proxy.port = quint16(mProxyServerPortNoValue);
    switch (mProxyModeValue) {
    case HTTPTunnel: proxy.type = AsyncSocketProxy::Type::HttpsConnect; break;
    case Socks4: proxy.type = AsyncSocketProxy::Type::Socks4; break;
    case Socks5:
        proxy.type = AsyncSocketProxy::Type::Socks5;
        proxy.user = mProxyServerUserID;
        proxy.password = mProxyServerPassword;
        break;
    default: break;
    }
    socket->setProxy(proxy);
    return true;
}

void PLSession::onSocketDidReadData(AsyncSocket *socket, const QByteArray &data, long)
{
    QPointer<PLSession> self(this);
    dataReceived(data);
    if (!self || mDisposed)
        return;
    // Frames waiting for their turn: more is read once they are handled.
    if (socket->isConnected() && !mSliceQueued)
        armRead(-1);
}

void PLSession::onSocketWillDisconnectWithError(AsyncSocket *socket, const std::optional<AsyncSocketError> &)
{
    // What came before the end is handled before the end is reported: the
    // frames waiting for their turn, and what the connection held meanwhile.
    QPointer<PLSession> self(this);
    handleWaitingFrames(socket->unreadData());
    if (!self)
        return;
    // The lines not confirmed by then are told by the subclass that reports
    // the loss; what the socket still held (and the lines gathered for it)
    // never left.
    if (mKeepsLines)
        tellUnconfirmedLines(socket->bytesSentBySystem());
    resetReceiveState();
    mGatheredLines.clear(); // as the socket drops what it had queued
}

void PLSession::onSocketDidDisconnect(AsyncSocket *)
{
    resetReceiveState();
    mGatheredLines.clear();
    forgetKeptLines();
}

void PLSession::adoptSocket(AsyncSocket *socket)
{
    if (!socket || socket == mSocket)
        return;
    mSocket->setDelegate(nullptr);
    mSocket->disconnect();
    mSocket->deleteLater();
    mSocket = socket;
    mSocket->setParent(this);
    mSocket->setDelegate(this);
}

void PLSession::registerProcessMethod(const QString &command, Handler handler)
{
    mProcessMethodsDict.insert(command, std::make_shared<const Handler>(std::move(handler)));
    mLastDispatch = {};
}

void PLSession::registerThreadProcessMethod(const QString &command, Handler handler)
{
    mThreadProcessMethodsDict.insert(command, std::make_shared<const Handler>(std::move(handler)));
    mLastDispatch = {};
}

} // namespace parley
