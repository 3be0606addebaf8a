// The receive path of PLSession: framing, decoding and dispatch.
#include "PLSession.h"

#include "Log.h"
#include "PLBodyBudget.h"
#include "Packet/PLRecvPacket.h"
#include "Packet/PLRecvPacketBuilder.h"

#include <QPointer>
#include <QThread>

#include <optional>

namespace parley {

void PLSession::dataReceived(const QByteArray &bytes)
{
    if (bytes.isEmpty() || mDisposed)
        return;
    mChunkArrived = now();
    mReader.append(bytes);
    packetProcess();
}

void PLSession::queueSlice()
{
    if (mSliceQueued)
        return;
    mSliceQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, generation = mReceiveGeneration] {
            if (!mSliceQueued || generation != mReceiveGeneration)
                return;
            mSliceQueued = false;
            // A session on its way out reports nothing more; a draining
            // one still counts the answers to its last lines.
            if (mDisposed || (mDraining && !handlesLinesWhileDraining()))
                return;
            QPointer<PLSession> self(this);
            packetProcess();
            if (!self || mSliceQueued || mDisposed)
                return;
            // All waiting frames handled: the connection is read again, and
            // the tunnel fetches what they asked for.
            if (mSocket->isConnected())
                armRead(-1);
            else if (mTunnelFetchWanted)
                fetchThroughTunnel();
        },
        Qt::QueuedConnection);
}

void PLSession::handleWaitingFrames(const QByteArray &more)
{
    if (!mSliceQueued || mDisposed)
        return;
    mSliceQueued = false;
    if (!more.isEmpty())
        mReader.append(more);
    const bool whole = std::exchange(mWholeBacklog, true);
    QPointer<PLSession> self(this);
    packetProcess();
    if (self)
        mWholeBacklog = whole;
}

void PLSession::notifyWhenBodyReceivedWithLength(qint64 length)
{
    mBodyLength = length;
    if (mBodyBudget && length > mBodyAllowance && length <= PLFrameReader::kMaxBodyLength) {
        if (!mBodyBudget->take(length)) {
            protocolError(QStringLiteral("a body of %1 bytes is more than the connections sharing its budget may "
                                         "hold now")
                              .arg(length));
            return;
        }
        mBodyBudgetHeld = length;
    }
    if (!mReader.expectBody(length) && !mInPacketProcess)
        packetProcess(); // reports the error now rather than with the next bytes
}

void PLSession::packetProcess()
{
    // A handler that feeds more bytes only appends them; the running loop
    // frames them.
    if (mInPacketProcess)
        return;
    mInPacketProcess = true;
    QPointer<PLSession> self(this);
    const Clock::time_point sliceStart = now();
    int framed = 0;
    bool more = true;
    while (more) {
        // The rest of a long block waits for its turn: the body a line
        // announced stays the next bytes, whenever they are framed.
        if (framed > 0 && !mWholeBacklog && mReader.bufferedBytes() > 0
            && (framed >= mFramesPerSlice || (framed >= kFramesBeforeSliceTime && now() - sliceStart >= kSliceTime))) {
            queueSlice();
            break;
        }
        ++framed;
        // Once a connection has had its share of logged lines that change
        // nothing, what framing and handling a frame logs is held until it is
        // known whether the frame changed anything.
        std::optional<PLScopedLogBuffer> hold(std::in_place, mLoggedIgnoredLines >= kLoggedIgnoredLines);
        mFrameChangedNothing = false;
        PLFrameReader::Frame frame = mReader.next();
        switch (frame.status) {
        case PLFrameReader::Status::Line:
            headerReceived(frame.line);
            break;
        case PLFrameReader::Status::Body:
            mBodyLength = 0;
            releaseBodyBudget(); // handed over now
            if (!frame.body.isNull())
                bodyReceived(frame.body);
            else
                bodyBytesReceived(frame.bodyView, frame.block);
            break;
        case PLFrameReader::Status::Dropped:
            lineChangedNothing(); // not UTF-8
            break;
        case PLFrameReader::Status::NeedMore:
            mInPacketProcess = false;
            return; // nothing framed, nothing to settle
        case PLFrameReader::Status::ProtocolError:
            mInPacketProcess = false;
            hold.reset();
            protocolError(frame.error);
            return;
        }
        if (!self)
            return;
        if (!settleFrame(*hold)) {
            mInPacketProcess = false;
            hold.reset(); // what this last frame logged goes first
            protocolError(tooManyIgnoredLines());
            return;
        }
        if (mDisposed)
            more = false;
    }
    mInPacketProcess = false;
}

bool PLSession::settleFrame(PLScopedLogBuffer &hold)
{
    if (!mFrameChangedNothing && !hold.sawFailure()) {
        mLastProgress = mChunkArrived;
    } else if (mLoggedIgnoredLines < kLoggedIgnoredLines) {
        ++mLoggedIgnoredLines;
    } else {
        hold.drop();
        if (mLoggedIgnoredLines == kLoggedIgnoredLines) {
            ++mLoggedIgnoredLines;
            plLog(QStringLiteral("lines that change nothing: no more are logged on this connection"));
        }
    }
    return mIgnoredLinesNow < kMaxIgnoredLines;
}

void PLSession::lineChangedNothing()
{
    mFrameChangedNothing = true;
    mIgnoredLinesNow = mIgnoredLines.add(now());
    // Outside the receive loop (a handler run on its own) the limit acts now;
    // inside it, once the frame's log is settled.
    if (!mInPacketProcess && mIgnoredLinesNow >= kMaxIgnoredLines)
        protocolError(tooManyIgnoredLines());
}

QString PLSession::tooManyIgnoredLines() const
{
    return QStringLiteral("%1 lines that changed nothing in %2 s")
        .arg(mIgnoredLinesNow)
        .arg(kIgnoredLinesWindow.count());
}

bool PLSession::takeRelayAnswer()
{
    if (!isPRSMode() || mRelayAnswered)
        return false;
    mRelayAnswered = true;
    return true;
}

void PLSession::protocolError(const QString &why)
{
    plLog(QStringLiteral("protocol error: %1; closing the connection").arg(why));
    const AsyncSocketError error = AsyncSocketError::other(QStringLiteral("PLSessionErrorDomain"), 1, why);
    resetReceiveState();
    // The frames that waited when the line ended: it is closing already.
    if (mWholeBacklog)
        return;
    if (!mSocket->isDisconnected()) {
        mSocket->closeWithError(error);
        return;
    }
    // Tunnel mode without an open socket: report it the same way.
    QPointer<PLSession> self(this);
    onSocketWillDisconnectWithError(mSocket, error);
    if (self)
        onSocketDidDisconnect(mSocket);
}

void PLSession::headerReceived(const QString &line)
{
    PL_GUARD_OBJECT(!line.isNull());
    // Taken out while in use: a line handled within a handler gets its own.
    std::unique_ptr<PLRecvPacket> packet = PLRecvPacketBuilder::setPacketString(line, std::move(mSparePacket));
    if (!packet) {
        plLog(QStringLiteral("last sending packet = %1").arg(mLastSentPacket));
        return lineChangedNothing();
    }
    if (!packet->isValid()) {
        invalidPacketReceived(*packet);
        keepSparePacket(std::move(packet));
        return;
    }
    bool quick = false;
    SharedHandler shared;
    const QString &command = packet->command();
    // The cached word holds its buffer, so the same buffer and length is the
    // same word.
    if (mLastDispatch.handler && command.constData() == mLastDispatch.command.constData()
        && command.size() == mLastDispatch.command.size()) {
        shared = mLastDispatch.handler;
        quick = mLastDispatch.quick;
    } else {
        shared = sharedHandlerFor(command, &quick);
        mLastDispatch = {command, shared, quick};
    }
    if (!shared || !*shared) {
        plLog(QStringLiteral("selector not found"));
        return lineChangedNothing();
    }
    const Handler &handler = *shared;
    QPointer<PLSession> self(this);
    // Lines are read on the session's own thread (the main thread, in the
    // program): call the handler straight away. A line fed from another
    // thread is handled on the session's, where its timers and socket are.
    if (quick || thread() == QThread::currentThread()) {
        PL_LOG_EXCEPTIONS(handler(*packet));
    } else {
        PLRecvPacket *raw = packet.get();
        QMetaObject::invokeMethod(this, [&] { PL_LOG_EXCEPTIONS(handler(*raw)); }, Qt::BlockingQueuedConnection);
    }
    if (self)
        keepSparePacket(std::move(packet));
}

void PLSession::invalidPacketReceived(const PLRecvPacket &) { lineChangedNothing(); }

void PLSession::keepSparePacket(std::unique_ptr<PLRecvPacket> packet)
{
    if (packet->isReusable() && !mSparePacket)
        mSparePacket = std::move(packet);
}

void PLSession::bodyReceived(const QByteArray &)
{
    plLog(QStringLiteral("body did not processed"));
}

void PLSession::bodyBytesReceived(QByteArrayView body, const QByteArray &) { bodyReceived(body.toByteArray()); }

PLSession::Handler PLSession::findProcessMethod(const PLRecvPacket &packet, bool *quickResponse) const
{
    const SharedHandler handler = sharedHandlerFor(packet.command(), quickResponse);
    return handler ? *handler : Handler();
}

PLSession::SharedHandler PLSession::sharedHandlerFor(const QString &command, bool *quickResponse) const
{
    if (auto it = mThreadProcessMethodsDict.constFind(command); it != mThreadProcessMethodsDict.cend()) {
        if (quickResponse)
            *quickResponse = true;
        return *it;
    }
    if (quickResponse)
        *quickResponse = false;
    if (auto it = mProcessMethodsDict.constFind(command); it != mProcessMethodsDict.cend())
        return *it;
    return mProcessMethodsDict.value(QStringLiteral("default"));
}

} // namespace parley
