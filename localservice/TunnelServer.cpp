/*
 * Accepts HTTP POSTs on the loopback interface and relays each one's body over a TCP connection
 * kept per ticket, answering with what the target sent back. A connection's bytes gather in a
 * socket property until readRequest has a whole request. handle then opens a tunnel or looks one
 * up by its Ticket field, and serve writes the body to the target and passes the POST to hold,
 * which parks it under a timer. The hold timer, the target ending, a newer POST or closeTunnel
 * lead to answerHeld, which replies with the pending bytes; in serial mode it then serves the next
 * queued POST. The idle timer and a finished target lead to closeTunnel, which removes the tunnel
 * from mTunnels.
 */
#include "TunnelServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace localservice {

// Only what handle reads: the first word of the request line, the header fields and the body cut
// to Content-Length.
struct TunnelServer::Request {
    QByteArray method;
    QHash<QByteArray, QString> fields; // names in lower case
    QByteArray body;
};

// One connection to a target, keyed in mTunnels by its ticket and held by std::shared_ptr so that
// closeTunnel can keep it alive past the call that closed it; the lambdas in openTunnel capture a
// raw pointer to it.
struct TunnelServer::Tunnel {
    struct Waiting {
        QPointer<QTcpSocket> client;
        QByteArray body;
    };
    QString ticket;
    QTcpSocket *target = nullptr; // owned by the server object
    QByteArray unsent;            // written once the target's connection is open
    QByteArray pending;           // what the target sent and no reply carried yet
    QPointer<QTcpSocket> held;    // the POST waiting for a reply
    QList<Waiting> waiting;       // serial mode: POSTs waiting for their turn
    // Set by closeTunnel so that answerHeld does not start a queued POST while the tunnel is being
    // torn down.
    bool closing = false;
    QTimer holdTimer;
    QTimer idleTimer;
    // Set when the target disconnects or reports an error; from then on no body is written, and
    // once pending is empty the next POST gets 410.
    bool targetClosed = false;
};

TunnelServer::TunnelServer(QObject *parent) : QObject(parent), mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &TunnelServer::acceptPending);
}

// Cuts the target sockets' connections to this object first, so their signals during teardown do
// not reach lambdas holding raw Tunnel pointers.
TunnelServer::~TunnelServer()
{
    for (const std::shared_ptr<Tunnel> &tunnel : std::as_const(mTunnels))
        if (tunnel->target)
            tunnel->target->disconnect(this);
}

bool TunnelServer::listen(quint16 port, QString *error)
{
    // Bound to LocalHost only; with port 0 the chosen port is read back through port().
    if (mServer->listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = QStringLiteral("tunnel server: %1").arg(mServer->errorString());
    return false;
}

quint16 TunnelServer::port() const { return mServer->serverPort(); }

void TunnelServer::acceptPending()
{
    // Drains every queued connection, since one newConnection signal may stand for several.
    while (QTcpSocket *client = mServer->nextPendingConnection()) {
        // Parenting ties each client to the server's lifetime; deleteLater on disconnect frees it
        // sooner.
        client->setParent(this);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { readRequest(client); });
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    }
}

void TunnelServer::readRequest(QTcpSocket *client)
{
    // One request per connection; its bytes gather in a property until whole.
    QByteArray buffer = client->property("request").toByteArray() + client->readAll();
    // After a reply has gone out, further bytes are still read so they are consumed, then dropped.
    if (client->property("answered").toBool())
        return;
    const auto refuse = [client](int code, const QByteArray &reason) {
        client->setProperty("answered", true);
        reply(client, code, reason);
    };
    // The limit covers header and body together: with kMaxRequest at 65536, a 70000-byte buffer is
    // refused before any parsing.
    if (buffer.size() > kMaxRequest)
        return refuse(413, "Request Entity Too Large");
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    // No blank line yet: the partial header is stored and the next readyRead appends to it.
    if (headerEnd < 0) {
        client->setProperty("request", buffer);
        return;
    }
    // Splitting at LF alone leaves a CR at each line's end, which trimmed() removes below.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    Request request;
    // "POST /x HTTP/1.1" gives "POST"; an empty first line gives an empty method and a 405 later.
    request.method = lines.value(0).split(' ').value(0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // A line with no colon, or one at position 0, is skipped; a repeated field keeps its last
        // value.
        if (colon > 0)
            request.fields.insert(line.left(colon).trimmed().toLower(), QString::fromUtf8(line.mid(colon + 1).trimmed()));
    }
    bool ok = true;
    // A missing Content-Length counts as 0, so a header-only request is whole at once.
    const QString lengthText = request.fields.value("content-length", QStringLiteral("0"));
    const qsizetype length = lengthText.toLongLong(&ok);
    if (!ok || length < 0)
        return refuse(400, "Bad Request");
    // Too large by what it declares, however much of it has come yet (the
    // header is within the limit already: compared so that no sum overflows).
    if (length > kMaxRequest - headerEnd - 4)
        return refuse(413, "Request Entity Too Large");
    // The body is incomplete: headerEnd 100, Content-Length 50 and a 140-byte buffer leave 36 body
    // bytes, so it waits.
    if (buffer.size() - headerEnd - 4 < length) {
        client->setProperty("request", buffer);
        return;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    // Clearing the buffer and marking the socket answered before handle means anything more on
    // this connection is ignored.
    client->setProperty("request", QVariant());
    client->setProperty("answered", true);
    handle(client, request);
}

void TunnelServer::handle(QTcpSocket *client, const Request &request)
{
    // Only POST carries lines; every other method gets 405 and the connection closes.
    if (request.method != "POST")
        return reply(client, 405, "Method Not Allowed");
    const QString ticket = request.fields.value("ticket");
    std::shared_ptr<Tunnel> tunnel;
    // An empty or "0" ticket asks for a new tunnel to the host and port in the Target field.
    if (ticket.isEmpty() || ticket == QLatin1String("0")) {
        // A poll before the first line opens nothing.
        if (request.body.isEmpty())
            return reply(client, 200, "OK");
        QString why;
        tunnel = openTunnel(request.fields.value("target"), &why);
        if (!tunnel) {
            // The reason goes to the log only; the client just sees 403.
            std::fprintf(stderr, "tunnel refused: %s\n", qPrintable(why));
            return reply(client, 403, "Forbidden");
        }
    } else {
        // An unknown or already closed ticket gets 404.
        tunnel = mTunnels.value(ticket);
        if (!tunnel)
            return reply(client, 404, "Not Found");
    }
    // Each accepted POST restarts the countdown, so a tunnel closes only after kIdleMs with no
    // POST at all.
    tunnel->idleTimer.start(kIdleMs);
    // In serial mode a held POST means an exchange is under way, so this one queues with its body
    // not yet written, up to kMaxWaiting, beyond which it gets 503.
    if (mSerial && tunnel->held) {
        if (tunnel->waiting.size() >= kMaxWaiting)
            return reply(client, 503, "Service Unavailable");
        tunnel->waiting.append({client, request.body});
        mMostWaiting = std::max(mMostWaiting, int(tunnel->waiting.size()));
        return;
    }
    serve(*tunnel, client, request.body);
}

void TunnelServer::serve(Tunnel &tunnel, QTcpSocket *client, const QByteArray &body)
{
    // The target is gone and nothing is left to deliver, so the tunnel closes; while bytes remain
    // they are delivered first.
    if (tunnel.targetClosed && tunnel.pending.isEmpty()) {
        closeTunnel(tunnel.ticket);
        return reply(client, 410, "Gone");
    }
    if (!body.isEmpty() && !tunnel.targetClosed) {
        // Until the connection opens, bodies gather in unsent and the connected handler writes
        // them in one go, keeping their order.
        if (tunnel.target->state() == QAbstractSocket::ConnectedState)
            tunnel.target->write(body);
        else
            tunnel.unsent += body;
    }
    hold(tunnel, client);
}

std::shared_ptr<TunnelServer::Tunnel> TunnelServer::openTunnel(const QString &target, QString *why)
{
    // lastIndexOf keeps an IPv6 host's own colons in the host, so "::1:6000" splits into "::1" and
    // port 6000.
    const qsizetype colon = target.lastIndexOf(QLatin1Char(':'));
    const QString host = target.left(colon);
    bool ok = false;
    const uint port = target.mid(colon + 1).toUInt(&ok);
    const bool loopback = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    // The host must be localhost or a loopback address and the port one given to setTargetPorts;
    // colon <= 0 refuses a target with no colon or an empty host.
    if (colon <= 0 || !ok || !loopback || !mTargetPorts.contains(quint16(port))) {
        *why = QStringLiteral("target %1 is not one of this service's servers").arg(target);
        return nullptr;
    }
    if (mTunnels.size() >= kMaxTunnels) {
        *why = QStringLiteral("too many tunnels");
        return nullptr;
    }
    auto tunnel = std::make_shared<Tunnel>();
    // Tickets are "T" plus a counter (T1, T2, …), so the client's "0" never matches one.
    tunnel->ticket = QStringLiteral("T%1").arg(mNextTicket++);
    tunnel->target = new QTcpSocket(this);
    tunnel->holdTimer.setSingleShot(true);
    tunnel->idleTimer.setSingleShot(true);
    Tunnel *raw = tunnel.get();
    // The timers are members of the Tunnel, so this connection ends with it, and the raw pointer
    // never outlives it.
    connect(&tunnel->holdTimer, &QTimer::timeout, this, [this, raw] { answerHeld(*raw); });
    // Captures the ticket by value and looks the tunnel up again, so a tunnel already removed
    // makes closeTunnel return at once.
    connect(&tunnel->idleTimer, &QTimer::timeout, this, [this, ticket = tunnel->ticket] { closeTunnel(ticket); });
    connect(tunnel->target, &QTcpSocket::connected, this, [raw] {
        // Flushes the bytes buffered while connecting and leaves unsent empty.
        raw->target->write(std::exchange(raw->unsent, QByteArray()));
    });
    connect(tunnel->target, &QTcpSocket::readyRead, this, [this, raw] {
        raw->pending += raw->target->readAll();
        if (raw->pending.size() > kMaxPending) {
            // A client that never fetches: the line goes.
            raw->pending.clear();
            raw->target->abort();
            return;
        }
        // The first bytes of an answer: the rest of the burst has a moment to follow.
        if (raw->held && raw->holdTimer.remainingTime() > kGatherMs)
            raw->holdTimer.start(kGatherMs);
    });
    // A clean disconnect and an error both end the target; a held POST is answered at once with
    // what is pending rather than waiting out its timer.
    const auto ended = [this, raw] {
        raw->targetClosed = true;
        if (raw->held)
            answerHeld(*raw);
    };
    connect(tunnel->target, &QTcpSocket::disconnected, this, ended);
    connect(tunnel->target, &QTcpSocket::errorOccurred, this, ended);
    // The connection is made asynchronously; bodies sent before it opens wait in unsent.
    tunnel->target->connectToHost(host, quint16(port));
    mTunnels.insert(tunnel->ticket, tunnel);
    return tunnel;
}

void TunnelServer::hold(Tunnel &tunnel, QTcpSocket *client)
{
    // One POST waits at a time: an earlier one is answered now with what
    // came so far, so that the bytes go out in the order of the requests.
    // (In serial mode none waits here: the next is served only then.)
    if (tunnel.held)
        answerHeld(tunnel);
    tunnel.held = client;
    // An empty pending on a live target waits up to kHoldMs (1500 ms) for an answer; otherwise
    // only kGatherMs (30 ms) for the rest of a burst.
    tunnel.holdTimer.start(tunnel.pending.isEmpty() && !tunnel.targetClosed ? kHoldMs : kGatherMs);
}

void TunnelServer::answerHeld(Tunnel &tunnel)
{
    // Stops the timer so it does not fire again before hold restarts it for the next POST.
    tunnel.holdTimer.stop();
    if (QTcpSocket *client = tunnel.held) {
        tunnel.held = nullptr;
        // Every such reply carries the ticket, which is how the opening POST learns it, and takes
        // all of pending, leaving it empty.
        reply(client, 200, "OK", tunnel.ticket, std::exchange(tunnel.pending, QByteArray()));
    }
    // While closing, queued POSTs are answered 410 by closeTunnel instead of being served.
    if (mSerial && !tunnel.closing)
        serveNextWaiting(tunnel);
}

void TunnelServer::serveNextWaiting(Tunnel &tunnel)
{
    // Loops because a queued POST may be skipped, or answered at once by serve with 410, leaving
    // none held; it stops once one is held.
    while (!tunnel.held && !tunnel.waiting.isEmpty() && !tunnel.closing) {
        const Tunnel::Waiting next = tunnel.waiting.takeFirst();
        // A client that gave up waiting: its line is not passed on.
        if (next.client && next.client->state() == QAbstractSocket::ConnectedState)
            serve(tunnel, next.client, next.body);
    }
}

void TunnelServer::closeTunnel(const QString &ticket)
{
    // take removes the entry first, so a second call for the same ticket returns here.
    const std::shared_ptr<Tunnel> tunnel = mTunnels.take(ticket);
    if (!tunnel)
        return;
    tunnel->closing = true;
    // A held POST gets the last bytes with 200 before the waiting ones get 410.
    answerHeld(*tunnel);
    for (const Tunnel::Waiting &waiting : std::exchange(tunnel->waiting, {}))
        if (waiting.client)
            reply(waiting.client, 410, "Gone");
    tunnel->idleTimer.stop();
    // Disconnecting before abort keeps the target's ended handler from running for this tunnel.
    tunnel->target->disconnect(this);
    tunnel->target->abort();
    tunnel->target->deleteLater();
    // Its timers may be what called: the tunnel goes once they have returned.
    QMetaObject::invokeMethod(this, [tunnel] {}, Qt::QueuedConnection);
}

void TunnelServer::reply(QTcpSocket *client, int code, const QByteArray &reason, const QString &ticket,
                         const QByteArray &body)
{
    // Each response ends with Connection: close and a disconnect, one request per connection; code
    // 410 gives "HTTP/1.1 410 Gone".
    QByteArray head = "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\n";
    if (!ticket.isEmpty())
        head += "Ticket: " + ticket.toUtf8() + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    client->write(head + body);
    client->disconnectFromHost();
}

} // namespace localservice
