// AsyncSocket: listening on IPv4 and IPv6 and accepting connections.
#include "AsyncSocket.h"

#include "Log.h"
#include "Trace.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace parley {

namespace {
// Delay before an accept that failed is retried.
constexpr int kAcceptRetryMs = 1000;
} // namespace

bool AsyncSocket::acceptOnInterface(const QString &interface, quint16 port, AsyncSocketError *error)
{
    if (!mDelegate)
        throw AsyncSocketException("Attempting to accept without a delegate. Set a delegate first.");
    if (!isDisconnected())
        throw AsyncSocketException("Attempting to accept while connected or accepting connections. Disconnect first.");
    emptyQueues();

    // At most one address per family is kept: the wildcard, loopback, or the first IPv4 and first
    // IPv6 address the interface resolves to.
    std::optional<QHostAddress> address4, address6;
    if (interface.isEmpty()) {
        address4 = QHostAddress(QHostAddress::AnyIPv4);
        address6 = QHostAddress(QHostAddress::AnyIPv6);
    } else if (interface == QLatin1String("localhost") || interface == QLatin1String("loopback")) {
        address4 = QHostAddress(QHostAddress::LocalHost);
        address6 = QHostAddress(QHostAddress::LocalHostIPv6);
    } else {
        QList<QHostAddress> found;
        QHostAddress literal;
        if (literal.setAddress(interface)) {
            found.append(literal);
        } else {
            // The lookup waits for its answer; a failed lookup reports the resolver's error code
            // and text.
            const QHostInfo info = QHostInfo::fromName(interface);
            if (info.error() != QHostInfo::NoError) {
                if (error)
                    *error = AsyncSocketError::other(QStringLiteral("kCFStreamErrorDomainNetDB"), int(info.error()),
                                                     info.errorString());
                return false;
            }
            found = info.addresses();
        }
        for (const QHostAddress &a : found) {
            if (!address4 && a.protocol() == QAbstractSocket::IPv4Protocol)
                address4 = a;
            if (!address6 && a.protocol() == QAbstractSocket::IPv6Protocol)
                address6 = a;
        }
        // A name that resolves to no usable address fails without setting `error`.
        if (!address4 && !address6)
            return false;
    }

    // Deletes any server that did start listening, so a half-done listen leaves the socket
    // disconnected (isDisconnected() true).
    const auto fail = [&] {
        delete mServer4;
        delete mServer6;
        mServer4 = mServer6 = nullptr;
        if (error)
            *error = AsyncSocketError::socketError(AsyncSocketError::CFSocketError);
        return false;
    };
    const auto listenOn = [this](const QHostAddress &address, quint16 onPort) {
        auto *server = new QTcpServer(this);
        connect(server, &QTcpServer::newConnection, this, [this, server] { acceptPending(server); });
        // A failed accept (no descriptor left: EMFILE, ENFILE) pauses the
        // server for good; it takes connections again a moment later.
        connect(server, &QTcpServer::acceptError, this, [server](QAbstractSocket::SocketError) {
            plLog(QStringLiteral("cannot accept a connection on port %1: %2; trying again in %3 ms")
                      .arg(server->serverPort())
                      .arg(server->errorString())
                      .arg(kAcceptRetryMs));
            // The retry timer is parented to the server, so it is dropped if the server goes away
            // first.
            QTimer::singleShot(kAcceptRetryMs, server, [server] { server->resumeAccepting(); });
        });
        if (!server->listen(address, onPort)) {
            // A step: the caller reports the failure (and what it did instead).
            plTrace(QStringLiteral("AsyncSocket %1 cannot listen on %2 port %3: %4")
                      .arg(quintptr(this), 0, 16)
                      .arg(address.toString())
                      .arg(onPort)
                      .arg(server->errorString()));
            delete server;
            return static_cast<QTcpServer *>(nullptr);
        }
        return server;
    };
    // Worked example: asked for port 0, IPv4 gets, say, 52000, and IPv6 is asked for 52000 too; if
    // IPv6 cannot take that port, the whole listen fails. With no IPv4 address, IPv6 uses the port
    // as requested.
    quint16 port6 = port;
    if (address4) {
        mServer4 = listenOn(*address4, port);
        if (!mServer4)
            return fail();
        // Both families listen on the one port the system chose.
        port6 = mServer4->serverPort();
    }
    if (address6) {
        mServer6 = listenOn(*address6, port6);
        if (!mServer6)
            return fail();
    }
    // Marks the listener started, so close() reports onSocketDidDisconnect.
    mStarted = true;
    return true;
}

void AsyncSocket::acceptPending(QTcpServer *server)
{
    // Drains every queued connection in one pass. Each becomes a parentless child on a native
    // stream, already started, whose owner is whoever the delegate gives it to.
    while (QTcpSocket *connection = server->nextPendingConnection()) {
        auto *child = new AsyncSocket(mDelegate);
        child->attach(connection);
        child->mStarted = true;
        child->setNativeStream(true);
        QPointer<AsyncSocket> guard(child);
        QPointer<AsyncSocket> self(this);
        if (mDelegate)
            mDelegate->onSocketDidAcceptNewSocket(this, child);
        // Opening is deferred to the event loop, so the delegate can configure the child first. It
        // is skipped if the delegate deleted the child in its callback.
        if (guard)
            QMetaObject::invokeMethod(child, &AsyncSocket::finishAccept, Qt::QueuedConnection);
        // Stops the loop if the delegate deleted this listener.
        if (!self)
            return;
    }
}

void AsyncSocket::finishAccept()
{
    // Returns if the child has been closed or opened in the meantime. Without a delegate the
    // connection is accepted as is.
    if (!mSocket || mOpen)
        return;
    QPointer<AsyncSocket> self(this);
    const bool go = !mDelegate || mDelegate->onSocketWillConnect(this);
    if (!self)
        return;
    if (!go) {
        close();
        return;
    }
    didOpen();
}

} // namespace parley
