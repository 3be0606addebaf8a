/*
 * Runs one tunnel exchange as a chain of signals on the calling thread.
 * postPacketAndNotifyBackground() builds the request and starts attempt(), which opens a fresh
 * socket to the proxy under the connect time-out. onConnected() writes the request and rearms the
 * timer with the tunnel time-out. Reply bytes go through onReadyRead() into mReply, and mSent
 * decides whether a socket error or time-out retries or ends the exchange. Every path ends in
 * finish(), which runs once and tells the delegate.
 */
#include "PLHTTPProxySession.h"

#include "Log.h"
#include "Utils/PLEndpoints.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>

namespace parley {

PLHTTPProxySession::PLHTTPProxySession(const QString &host, int portNo, const QString &ticket, QObject *parent)
    : QObject(parent), mHostName(host), mPortNo(portNo), mTicket(ticket)
{
    mTimer.setSingleShot(true);
    // Until the connection is made, a time-out only costs one attempt; once the request may have
    // left, it ends the exchange.
    connect(&mTimer, &QTimer::timeout, this, [this] {
        if (mSent)
            finish(QStringLiteral("no complete reply in time"));
        else
            attemptFailed();
    });
}

PLHTTPProxySession::~PLHTTPProxySession()
{
    // The socket is a child deleted after this body, so its signals are cut to keep them from
    // reaching a half-destroyed session.
    if (mSocket)
        mSocket->disconnect(this);
}

bool PLHTTPProxySession::setPacketString(const QString &packet, const QString &target)
{
    PL_GUARD_OBJECT(!packet.isNull(), false);
    PL_GUARD_OBJECT(!target.isNull(), false);
    mPacket = packet;
    mTarget = target;
    return true;
}

// Content-Length counts UTF-8 bytes, not characters; a packet of "ab" gives "Content-Length: 2".
QByteArray PLHTTPProxySession::requestBytes(const QString &tunnelHost, quint16 tunnelPort, const QString &target,
                                            const QString &ticket, const QString &packet)
{
    const QByteArray body = packet.toUtf8();
    QByteArray request;
    request += "POST http://" + tunnelHost.toUtf8() + ':' + QByteArray::number(tunnelPort) + "/ HTTP/1.1\r\n";
    request += "Target: " + target.toUtf8() + "\r\n";
    request += "Proxy-Connection: Keep-Alive\r\n";
    request += "Connection: Keep-Alive\r\n";
    request += "Pragma: no-cache\r\n";
    request += "Ticket: " + ticket.toUtf8() + "\r\n";
    request += "Host: " + tunnelHost.toUtf8() + "\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n";
    request += body;
    return request;
}

qsizetype PLHTTPProxySession::requestSize(const QString &tunnelHost, quint16 tunnelPort, const QString &target,
                                          const QString &ticket, qsizetype bodyBytes)
{
    // The header with "Content-Length: 0", its one digit replaced.
    const qsizetype emptyRequest = requestBytes(tunnelHost, tunnelPort, target, ticket, QString()).size();
    // For a body of 1234 bytes: the empty request's size, minus the digit "0", plus four digits,
    // plus 1234.
    return emptyRequest - 1 + QByteArray::number(bodyBytes).size() + bodyBytes;
}

void PLHTTPProxySession::postPacketAndNotifyBackground()
{
    if (mHostName.isEmpty()) {
        plLogNil(__FILE__, __LINE__);
        finish(QStringLiteral("no proxy host"));
        return;
    }
    // Only null is refused here; an empty packet is the poll and is sent.
    if (mTarget.isNull() || mTicket.isNull() || mPacket.isNull()) {
        plLogNil(__FILE__, __LINE__);
        finish(QStringLiteral("nothing to send"));
        return;
    }
    const PLEndpoints endpoints = PLEndpoints::current();
    mRequest = requestBytes(endpoints.tunnelHost, endpoints.tunnelPort, mTarget, mTicket, mPacket);
    mMaxAttempts = endpoints.tunnelAttempts;
    mAttempts = 0;
    attempt();
}

void PLHTTPProxySession::attempt()
{
    ++mAttempts;
    // The last attempt's socket is disconnected before its abort, so its error cannot re-enter
    // attemptFailed(); deleteLater covers a call from inside one of its signals.
    if (mSocket) {
        mSocket->disconnect(this);
        mSocket->abort();
        mSocket->deleteLater();
    }
    mSocket = new QTcpSocket(this);
    mSocket->setProxy(QNetworkProxy::NoProxy);
    connect(mSocket, &QTcpSocket::connected, this, &PLHTTPProxySession::onConnected);
    connect(mSocket, &QTcpSocket::readyRead, this, &PLHTTPProxySession::onReadyRead);
    connect(mSocket, &QTcpSocket::errorOccurred, this, &PLHTTPProxySession::onSocketEnded);
    mTimer.start(int(PLEndpoints::current().connectTimeout * 1000));
    mSocket->connectToHost(mHostName, quint16(mPortNo));
}

void PLHTTPProxySession::attemptFailed()
{
    if (mSocket && mSocket->error() == QAbstractSocket::HostNotFoundError) {
        plLog(QStringLiteral("aHost = %1").arg(mHostName));
        plLog(QStringLiteral("invalid host"));
    }
    plLog(QStringLiteral("mHost = %1").arg(mHostName));
    plLog(QStringLiteral("portNo = %1").arg(mPortNo));
    // mAttempts is counted when an attempt starts; with three allowed, the third failure ends the
    // exchange reporting 3 attempts.
    if (mAttempts < mMaxAttempts) {
        attempt();
        return;
    }
    finish(QStringLiteral("proxy %1:%2 unreachable after %3 attempts").arg(mHostName).arg(mPortNo).arg(mAttempts));
}

void PLHTTPProxySession::onConnected()
{
    // Set at the connection, before any byte is written, so from here on a failure ends the
    // exchange instead of retrying.
    mSent = true;
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    mSocket->write(mRequest);
    // The new time-out covers the whole reply.
    mTimer.start(int(PLEndpoints::current().tunnelTimeout * 1000));
}

void PLHTTPProxySession::onReadyRead()
{
    const bool hadHeader = mReply.hasHeader();
    const PLHTTPTunnelReply::Status status = mReply.feed(mSocket->readAll());
    if (!hadHeader && mReply.hasHeader()) {
        // The first reply that carries a ticket gives it to the session.
        const QString ticket = mReply.headerValue(QStringLiteral("Ticket"));
        if (mTicket == QLatin1String("0") && !ticket.isEmpty()) {
            mTicket = ticket;
            // The delegate may delete the session in this call; if so, no member may be touched
            // afterwards.
            QPointer<PLHTTPProxySession> self(this);
            if (mDelegate)
                mDelegate->setHTTPProxyTicket(ticket);
            if (!self)
                return;
        }
    }
    // Any other status means more bytes are awaited.
    if (status == PLHTTPTunnelReply::Status::Complete)
        finish({});
    else if (status == PLHTTPTunnelReply::Status::Error)
        finish(mReply.error());
}

void PLHTTPProxySession::onSocketEnded()
{
    // This also runs when the far end closes, so it is not always a failure.
    if (!mSent) {
        attemptFailed();
        return;
    }
    // Unread bytes are fed first so that mReply judges the whole reply; that feeding may already
    // have finished the exchange.
    if (mSocket->bytesAvailable() > 0)
        onReadyRead();
    if (mFinished)
        return;
    const PLHTTPTunnelReply::Status status = mReply.finish();
    finish(status == PLHTTPTunnelReply::Status::Complete ? QString() : mReply.error());
}

void PLHTTPProxySession::finish(const QString &failure)
{
    // The timer, readyRead and the socket's error can all lead here; only the first call counts.
    if (mFinished)
        return;
    mFinished = true;
    mTimer.stop();
    if (mSocket) {
        mSocket->disconnect(this);
        mSocket->abort();
        mSocket->deleteLater();
        mSocket = nullptr;
    }
    mFailure = failure;
    if (!failure.isEmpty())
        plLog(QStringLiteral("tunnel exchange failed: %1").arg(failure));
    // The delegate is told last, once mFinished and mFailure are set, so replyBody() already
    // answers inside the callback.
    if (mDelegate)
        mDelegate->httpProxySessionDidFinish(this, failure);
}

} // namespace parley
