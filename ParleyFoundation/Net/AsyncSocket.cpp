// AsyncSocket: connecting (directly or through a proxy), closing, queries.
#include "AsyncSocket.h"

#include "AsyncSocketInternal.h"
#include "Log.h"
#include "PLDescriptorHeadroom.h"
#include "PLSocks4Handshake.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace parley {

using asyncsocket::qtError;
using asyncsocket::toMilliseconds;

namespace {

// How much the connection may hold for us before TCP pushes back.
constexpr qint64 kReadBufferLimit = 1024 * 1024;
// What the socket itself buffers of a native stream, whose bytes are read
// from the connection directly (see readBlock()); the kernel's buffer holds
// the rest.
constexpr qint64 kNativeReadBuffer = 16 * 1024;

// Wraps a SOCKS failure in an "other" error of its own domain. A refused reply passes the proxy's
// own code; a malformed reply or a proxy that closed early passes 0.
AsyncSocketError socksError(int code, const QString &text)
{
    return AsyncSocketError::other(QStringLiteral("SOCKSErrorDomain"), code, text);
}

} // namespace


// Maps each code to fixed text. The error's number is the enum value itself, and its domain is
// kAsyncSocketErrorDomain.
AsyncSocketError AsyncSocketError::socketError(Code code)
{
    QString text;
    switch (code) {
    case CFSocketError: text = QStringLiteral("General CFSocket error"); break;
    case CanceledError: text = QStringLiteral("Connection canceled"); break;
    case ConnectTimeoutError: text = QStringLiteral("Attempt to connect to host timed out"); break;
    case ReadMaxedOutError: text = QStringLiteral("Read operation reached set maximum length"); break;
    case ReadTimeoutError: text = QStringLiteral("Read operation timed out"); break;
    case WriteTimeoutError: text = QStringLiteral("Write operation timed out"); break;
    }
    return {QString::fromLatin1(kAsyncSocketErrorDomain), int(code), text};
}

// The default when the delegate does not take the accepted socket. The child is created without a
// parent, so it is scheduled for deletion here instead.
void AsyncSocketDelegate::onSocketDidAcceptNewSocket(AsyncSocket *, AsyncSocket *newSocket)
{
    newSocket->deleteLater();
}

// Built once on first use and shared by every caller. The explicit length matters for ZeroData,
// which must hold one NUL byte; the literal alone would make an empty array.
const QByteArray &AsyncSocket::CRLFData()
{
    static const QByteArray data("\r\n", 2);
    return data;
}
const QByteArray &AsyncSocket::CRData()
{
    static const QByteArray data("\r", 1);
    return data;
}
const QByteArray &AsyncSocket::LFData()
{
    static const QByteArray data("\n", 1);
    return data;
}
const QByteArray &AsyncSocket::ZeroData()
{
    static const QByteArray data("\0", 1);
    return data;
}

// All three timers are single-shot and are restarted for each request or connect. If the connect
// timer fires before didOpen() stops it, the attempt closes with ConnectTimeoutError.
AsyncSocket::AsyncSocket(AsyncSocketDelegate *delegate, long userData, QObject *parent)
    : QObject(parent), mDelegate(delegate), mUserData(userData), mReadBufferLimit(kReadBufferLimit)
{
    for (QTimer *timer : {&mReadTimer, &mWriteTimer, &mConnectTimer})
        timer->setSingleShot(true);
    connect(&mReadTimer, &QTimer::timeout, this, &AsyncSocket::doReadTimeout);
    connect(&mWriteTimer, &QTimer::timeout, this, &AsyncSocket::doWriteTimeout);
    connect(&mConnectTimer, &QTimer::timeout, this, [this] {
        closeWithError(AsyncSocketError::socketError(AsyncSocketError::ConnectTimeoutError));
    });
}

// The delegate is cleared first, so close() sends no onSocketDidDisconnect to an owner that may
// already be destroyed.
AsyncSocket::~AsyncSocket()
{
    mDelegate = nullptr;
    close();
}

bool AsyncSocket::canSafelySetDelegate() const { return mReads.isIdle() && mWrites.isIdle(); }

bool AsyncSocket::isDisconnected() const { return !mSocket && !mServer4 && !mServer6; }

// Throws before touching any state, so a socket that is connected or listening is left as it was;
// otherwise any requests queued from before are dropped, and a fresh QTcpSocket is attached before
// the delegate is asked.
bool AsyncSocket::connectToHost(const QString &host, quint16 port, double timeout, AsyncSocketError *error)
{
    if (!mDelegate)
        throw AsyncSocketException("Attempting to connect without a delegate. Set a delegate first.");
    if (!isDisconnected())
        throw AsyncSocketException("Attempting to connect while connected or accepting connections. Disconnect first.");
    emptyQueues();
    attach(new QTcpSocket(this));

    // The delegate may delete this socket inside onSocketWillConnect(). The guard returns false at
    // once, without touching any member.
    QPointer<AsyncSocket> self(this);
    const bool go = mDelegate->onSocketWillConnect(this);
    if (!self)
        return false;
    if (!go) {
        // mStarted is still false here, so this close reports nothing to the delegate; the caller
        // learns of the cancel only through `error`.
        close();
        if (error)
            *error = AsyncSocketError::socketError(AsyncSocketError::CanceledError);
        return false;
    }

    // The target is kept because SOCKS4 connects to the proxy first and needs the target later for
    // its request.
    mTargetHost = host;
    mTargetPort = port;
    const AsyncSocketProxy &p = mProxy;
    // SOCKS4 is our own short handshake over a plain connection.
    setNativeStream(p.type == AsyncSocketProxy::Type::None || p.type == AsyncSocketProxy::Type::Socks4);
    switch (p.type) {
    case AsyncSocketProxy::Type::None:
        mSocket->setProxy(QNetworkProxy::NoProxy);
        mSocket->connectToHost(host, port);
        break;
    case AsyncSocketProxy::Type::HttpsConnect:
        mSocket->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, p.host, p.port, p.user, p.password));
        mSocket->connectToHost(host, port);
        break;
    case AsyncSocketProxy::Type::Socks5:
        mSocket->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, p.host, p.port, p.user, p.password));
        mSocket->connectToHost(host, port);
        break;
    case AsyncSocketProxy::Type::Socks4:
        // Our own short handshake once the proxy has answered the TCP connect.
        mSocket->setProxy(QNetworkProxy::NoProxy);
        mSocket->connectToHost(p.host, p.port);
        break;
    }
    // A negative timeout starts no timer, so the attempt waits as long as the socket does.
    if (timeout >= 0)
        mConnectTimer.start(toMilliseconds(timeout));
    // From here on, close() and closeWithError() report to the delegate.
    mStarted = true;
    return true;
}

// Resets the per-connection counts. `disconnected` is routed to onSocketError() as well, so an
// orderly peer close takes the same path as a failure.
void AsyncSocket::attach(QTcpSocket *socket)
{
    mSocket = socket;
    mSocket->setParent(this);
    mBytesTaken = 0;
    mPeerEndedCleanly = false;
    applyReadBufferSize();
    connect(mSocket, &QTcpSocket::connected, this, &AsyncSocket::onConnected);
    connect(mSocket, &QTcpSocket::readyRead, this, &AsyncSocket::onReadyRead);
    connect(mSocket, &QTcpSocket::bytesWritten, this, &AsyncSocket::onBytesWritten);
    connect(mSocket, &QTcpSocket::errorOccurred, this, &AsyncSocket::onSocketError);
    connect(mSocket, &QTcpSocket::disconnected, this, &AsyncSocket::onSocketError);
}

void AsyncSocket::setReadBufferLimit(qint64 bytes)
{
    mReadBufferLimit = bytes;
    applyReadBufferSize();
}

void AsyncSocket::setNativeStream(bool on)
{
    mNativeStream = on;
    applyReadBufferSize();
}

// Worked example: a native stream with the 1 MB default gets a 16 KB socket buffer; with a limit
// of 8 KB it gets 8 KB. A stream through an HTTPS or SOCKS5 proxy gets the full limit, because its
// bytes cannot be read past the proxy engine.
void AsyncSocket::applyReadBufferSize()
{
    // On a plain connection the socket buffers little: the bytes behind its
    // buffer are read from the connection straight (readBlock()).
    if (mSocket)
        mSocket->setReadBufferSize(mNativeStream ? std::min(kNativeReadBuffer, mReadBufferLimit) : mReadBufferLimit);
}

// For every type except SOCKS4, Qt's connected signal means the target is reachable (Qt's proxy
// engine has already done its own handshake), so the socket opens now. For SOCKS4 only the proxy
// has answered.
void AsyncSocket::onConnected()
{
    if (mProxy.type != AsyncSocketProxy::Type::Socks4) {
        didOpen();
        return;
    }
    QHostAddress literal;
    // A literal IPv4 target needs no lookup; a name or an IPv6 literal goes to the resolver.
    if (literal.setAddress(mTargetHost) && literal.protocol() == QAbstractSocket::IPv4Protocol) {
        startSocks4(literal.toIPv4Address());
        return;
    }
    // SOCKS4 carries only an IPv4 address: resolve the target ourselves.
    mHandshake = Handshake::Socks4Resolving;
    // The lookup id is kept so close() can abort the lookup and a stale answer can be recognised.
    mLookupID = QHostInfo::lookupHost(mTargetHost, this, &AsyncSocket::onSocks4Lookup);
}

void AsyncSocket::onSocks4Lookup(const QHostInfo &info)
{
    // Drops an answer from a lookup that close() aborted or that a newer connect replaced.
    if (mHandshake != Handshake::Socks4Resolving || info.lookupId() != mLookupID)
        return;
    mLookupID = -1;
    // Takes the first IPv4 address. A name with only IPv6 addresses fails with "no IPv4 address"
    // even though the lookup itself succeeded.
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            startSocks4(address.toIPv4Address());
            return;
        }
    }
    closeWithError(AsyncSocketError::other(QStringLiteral("NetDBErrorDomain"), int(info.error()),
                                           info.error() == QHostInfo::NoError ? QStringLiteral("no IPv4 address")
                                                                              : info.errorString()));
}

void AsyncSocket::startSocks4(quint32 ipv4)
{
    // The state is set before the request is sent, so onReadyRead() sends the proxy's bytes to the
    // handshake. The immediate read attempt returns at once unless the whole reply is already
    // buffered.
    mHandshake = Handshake::Socks4Reply;
    mSocket->write(PLSocks4Handshake::request(ipv4, mTargetPort, mProxy.user.toUtf8()));
    readSocks4Reply();
}

void AsyncSocket::readSocks4Reply()
{
    // Waits until the whole fixed-length reply is buffered. Reading exactly that length leaves any
    // bytes after the reply in the socket for the normal reads.
    if (mSocket->bytesAvailable() < PLSocks4Handshake::kReplyLength)
        return;
    const QByteArray head = mSocket->read(PLSocks4Handshake::kReplyLength);
    const PLSocks4Handshake::Reply reply = PLSocks4Handshake::parseReply(head);
    switch (reply.status) {
    case PLSocks4Handshake::Reply::Granted:
        mHandshake = Handshake::None;
        didOpen();
        return;
    case PLSocks4Handshake::Reply::Refused:
        closeWithError(socksError(reply.code, QStringLiteral("SOCKS4 request rejected (%1)").arg(reply.code)));
        return;
    case PLSocks4Handshake::Reply::Malformed:
    // NeedMore is treated as malformed because the full reply length is already in hand at this
    // point.
    case PLSocks4Handshake::Reply::NeedMore:
        closeWithError(socksError(0, QStringLiteral("malformed SOCKS4 reply")));
        return;
    }
}

void AsyncSocket::didOpen()
{
    // mOpen is set before the delegate is called, so the delegate can queue reads and writes from
    // its callback.
    mOpen = true;
    mConnectTimer.stop();
    QPointer<AsyncSocket> self(this);
    if (mDelegate)
        mDelegate->onSocketDidConnectToHost(this, connectedHost(), connectedPort());
    // The delegate may delete or close the socket in its callback, and so may a completed read.
    // Each step checks again before the next one; queued reads start before queued writes.
    if (!self || !isOpen())
        return;
    maybeDequeueRead();
    if (!self || !isOpen())
        return;
    maybeDequeueWrite();
}

void AsyncSocket::onReadyRead()
{
    // While the SOCKS4 reply is pending, incoming bytes feed the handshake. Bytes left after a
    // granted reply are processed in this same call.
    if (mHandshake == Handshake::Socks4Reply) {
        readSocks4Reply();
        if (mHandshake != Handshake::None || !isOpen())
            return;
    }
    if (isOpen())
        processRead();
}

void AsyncSocket::onSocketError()
{
    if (!mSocket)
        return;
    // Any failure before the SOCKS4 reply, including a clean close by the proxy, is reported as a
    // SOCKS error.
    if (mHandshake != Handshake::None) {
        closeWithError(socksError(0, QStringLiteral("SOCKS4 proxy closed or failed before its reply: %1")
                                         .arg(mSocket->errorString())));
        return;
    }
    // The peer ending an open connection is an orderly end, not an error.
    const QAbstractSocket::SocketError error = mSocket->error();
    // The disconnected signal leaves the error as UnknownSocketError, so that error counts as a
    // peer end along with RemoteHostClosedError.
    const bool peerEnded = error == QAbstractSocket::RemoteHostClosedError || error == QAbstractSocket::UnknownSocketError;
    // The socket reads a reset as an end of stream too: the connection
    // tells them apart while our own stream is still open (the peer's end
    // leaves it waiting for ours; a reset closes it).
    if (mOpen && peerEnded && mHeldDescriptor >= 0 && !mWritingEnded) {
        // Only on the held descriptor while our side is unwritten: CLOSE_WAIT means the peer's FIN
        // arrived and the connection still waits for ours. After a reset the state is no longer
        // CLOSE_WAIT, so mPeerEndedCleanly stays false.
        tcp_info info{};
        socklen_t length = sizeof info;
        mPeerEndedCleanly = ::getsockopt(mHeldDescriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
            && info.tcpi_state == TCP_CLOSE_WAIT;
    }
    // An open connection that the peer ended closes with no error (an orderly end); everything
    // else, including a peer end before open, closes with the socket's error.
    if (mOpen && peerEnded)
        closeWithError(std::nullopt);
    else
        closeWithError(qtError(mSocket));
}

// ---- disconnecting ----

void AsyncSocket::disconnectAfterReading()
{
    // Refuses new requests from now on. The close comes once the named queue is idle, possibly at
    // once.
    mNoNewIO = true;
    mDisconnectAfterReads = true;
    maybeScheduleDisconnect();
}

void AsyncSocket::disconnectAfterWriting()
{
    mNoNewIO = true;
    mDisconnectAfterWrites = true;
    maybeScheduleDisconnect();
}

void AsyncSocket::disconnectAfterReadingAndWriting()
{
    mNoNewIO = true;
    mDisconnectAfterReads = true;
    mDisconnectAfterWrites = true;
    maybeScheduleDisconnect();
}

void AsyncSocket::drainWrites(bool endStream)
{
    // In place of a disconnect after writing: the line stays for the reads.
    mNoNewIO = mDisconnectAfterReads = mDisconnectAfterWrites = mDisconnectPending = false;
    mNoNewWrites = true;
    mEndStreamAfterWrites = endStream;
    // The last lines go at once rather than wait until the peer acknowledges
    // those before them: a peer may hold that acknowledgement 40 ms, and the
    // drain waits for what the peer answers.
    setLowDelay(true);
    const int fd = socketDescriptor();
    // The descriptor is duplicated only when PLDescriptorHeadroom reports spare descriptors, and
    // only once per connection; without it the system's counts end with the socket's own
    // descriptor.
    if (mHeldDescriptor < 0 && fd >= 0 && PLDescriptorHeadroom::hasHeadroom())
        mHeldDescriptor = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    maybeEndWriting();
}

void AsyncSocket::discardUnsentOnClose()
{
    // Lingering for no time: the system drops its queue at the close and
    // resets the connection, rather than go on sending for a closed socket.
    const linger abortive{1, 0};
    // Set on both descriptors, because the connection is only torn down when its last descriptor
    // closes.
    for (const int descriptor : {socketDescriptor(), mHeldDescriptor})
        if (descriptor >= 0)
            ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

void AsyncSocket::closeDiscardingUnsent()
{
    discardUnsentOnClose();
    close();
}

// Worked example: after-reads only, with reads idle and writes still busy, schedules the close;
// with both flags, it waits until both queues are idle. A close already scheduled is not scheduled
// twice.
void AsyncSocket::maybeScheduleDisconnect()
{
    const bool readsIdle = mReads.isIdle();
    const bool writesIdle = mWrites.isIdle();
    bool now = false;
    if (mDisconnectAfterReads && mDisconnectAfterWrites)
        now = readsIdle && writesIdle;
    else if (mDisconnectAfterReads)
        now = readsIdle;
    else if (mDisconnectAfterWrites)
        now = writesIdle;
    if (!now || mDisconnectPending)
        return;
    mDisconnectPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Checked again when the queued call runs, because close() or drainWrites() may have
            // cleared the flag in between.
            if (mDisconnectPending)
                close();
        },
        Qt::QueuedConnection);
}

void AsyncSocket::closeWithError(const std::optional<AsyncSocketError> &error)
{
    mClosingWithError = true;
    // Unread bytes and the delegate's callback apply only to a started socket; otherwise this is a
    // plain close.
    if (mStarted) {
        // Gathers undelivered bytes in stream order: the current read's partial data first, then
        // the socket's buffer, then bytes still in the connection. Bytes of a pending SOCKS4 reply
        // are not stream data and are skipped.
        mUnread = mReads.takeUnread();
        if (mSocket && mHandshake == Handshake::None) {
            mUnread.append(mSocket->readAll());
            // And what arrived past the socket's small buffer, as far as
            // the socket would have buffered it.
            const qint64 more = std::min(bytesWaitingInConnection(), mReadBufferLimit - qint64(mUnread.size()));
            if (more > 0) {
                const qsizetype had = mUnread.size();
                mUnread.resize(had + qsizetype(more));
                // The array grows to the room asked for, then shrinks to what was actually read.
                mUnread.resize(had + qsizetype(readFromConnection(mUnread.data() + had, more)));
            }
        }
        emptyQueues();
        // The delegate may delete the socket during its callback; in that case close() is skipped,
        // since the destructor closes anyway.
        QPointer<AsyncSocket> self(this);
        if (mDelegate)
            mDelegate->onSocketWillDisconnectWithError(this, error);
        if (!self)
            return;
    }
    close();
}

// mClosingWithError is set only between the start of closeWithError() and the end of close(), so
// other callers get an empty array.
QByteArray AsyncSocket::unreadData() const { return mClosingWithError ? mUnread : QByteArray(); }

void AsyncSocket::close()
{
    emptyQueues();
    mReads.clear();
    mUnread.clear();
    for (QByteArray &block : mReadBlocks)
        block = QByteArray();
    mSmallReadRun = 0;
    mDisconnectPending = false;
    mConnectTimer.stop();
    if (mLookupID >= 0) {
        QHostInfo::abortHostLookup(mLookupID);
        mLookupID = -1;
    }
    if (mSocket) {
        QTcpSocket *socket = mSocket;
        mSocket = nullptr;
        // The signals are disconnected before abort(), so the abort cannot re-enter
        // onSocketError(). deleteLater() is used because this may run inside the socket's own
        // signal.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    for (QTcpServer **server : {&mServer4, &mServer6}) {
        if (*server) {
            (*server)->disconnect(this);
            (*server)->close();
            (*server)->deleteLater();
            *server = nullptr;
        }
    }
    // The held descriptor is closed after the socket, so an abortive linger set on it applies to
    // the real end of the connection.
    if (mHeldDescriptor >= 0) {
        ::close(mHeldDescriptor);
        mHeldDescriptor = -1;
    }
    mHandshake = Handshake::None;
    // Every flag is reset before onSocketDidDisconnect, so the delegate may connect again from
    // inside that callback.
    const bool wasStarted = mStarted;
    mStarted = mOpen = mNoNewIO = mDisconnectAfterReads = mDisconnectAfterWrites = false;
    mNoNewWrites = mEndStreamAfterWrites = mWritingEnded = false;
    mNativeStream = false;
    mClosingWithError = false;
    if (wasStarted && mDelegate)
        mDelegate->onSocketDidDisconnect(this);
}

void AsyncSocket::setLowDelay(bool on)
{
    // Without a socket this does nothing; the option is not remembered for the next connection.
    if (mSocket)
        mSocket->setSocketOption(QAbstractSocket::LowDelayOption, on ? 1 : 0);
}

// ---- queries ----

bool AsyncSocket::isLowDelay() const
{
    return mSocket && mSocket->socketOption(QAbstractSocket::LowDelayOption).toInt() != 0;
}

bool AsyncSocket::isConnected() const
{
    // Also requires Qt's ConnectedState, which a socket that is still open here may already have
    // left.
    return isOpen() && mSocket->state() == QAbstractSocket::ConnectedState;
}

QString AsyncSocket::connectedHost() const
{
    if (!mSocket)
        return {};
    const QHostAddress peer = mSocket->peerAddress();
    bool mapped = false;
    const QHostAddress v4(peer.toIPv4Address(&mapped));
    return mapped ? v4.toString() : peer.toString();
}

quint16 AsyncSocket::connectedPort() const { return mSocket ? mSocket->peerPort() : 0; }

QString AsyncSocket::localHost() const
{
    // A connection answers with its own endpoint; a listener answers with the IPv4 server first,
    // then the IPv6 server.
    if (mSocket)
        return mSocket->localAddress().toString();
    if (mServer4)
        return mServer4->serverAddress().toString();
    if (mServer6)
        return mServer6->serverAddress().toString();
    return {};
}

quint16 AsyncSocket::localPort() const
{
    if (mSocket)
        return mSocket->localPort();
    if (mServer4)
        return mServer4->serverPort();
    if (mServer6)
        return mServer6->serverPort();
    return 0;
}

quint16 AsyncSocket::localPort4() const
{
    if (mServer4)
        return mServer4->serverPort();
    // With no IPv4 server, this is the connection's port when its local address is IPv4, else 0.
    return mSocket && isIPv4() ? mSocket->localPort() : 0;
}

quint16 AsyncSocket::localPort6() const
{
    if (mServer6)
        return mServer6->serverPort();
    return mSocket && isIPv6() ? mSocket->localPort() : 0;
}

bool AsyncSocket::isIPv4() const
{
    // A listener serving both families answers true to both isIPv4() and isIPv6().
    if (mServer4)
        return true;
    return mSocket && mSocket->localAddress().protocol() == QAbstractSocket::IPv4Protocol;
}

bool AsyncSocket::isIPv6() const
{
    if (mServer6)
        return true;
    return mSocket && mSocket->localAddress().protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace parley
