/*
 * A single-threaded HTTP server on the loopback address for tests. Each accepted socket's bytes go
 * to readFrom, which buffers them per socket until a whole request is present: the headers plus a
 * body of Content-Length bytes. It then records the request under the lock and replies. Redirects
 * are checked first, then trickled paths, then the answer table, and any other path gets a 404.
 * Every reply except a trickle closes the connection. Only the recorded list and the trickle count
 * are guarded by the mutex; the answer, redirect and trickle tables are read without it.
 */
#include "RawHttpServer.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace parley::test {

// Returns the first matching header; a name sent twice gives only its first value.
QByteArray ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return QByteArray();
}

// Counts repeats: two "Content-Length" lines give 2, however their names are cased.
int ReceivedRequest::headerCount(const QByteArray &name) const
{
    int count = 0;
    for (const auto &entry : headers)
        count += entry.first.compare(name, Qt::CaseInsensitive) == 0;
    return count;
}

RawHttpServer::RawHttpServer() : mServer(new QTcpServer(this))
{
    // Port 0 lets the kernel choose; port() reads back the number it picked.
    mServer->listen(QHostAddress::LocalHost, 0);
    connect(mServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = mServer->nextPendingConnection()) {
            // readyRead feeds readFrom, a closed socket deletes itself later, and its buffer is
            // dropped when it is destroyed, so mPending never keeps a deleted socket as a key.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, this, [this, socket] { mPending.remove(socket); });
        }
    });
}

RawHttpServer::~RawHttpServer() = default;

void RawHttpServer::redirect(const QByteArray &path, const QString &location)
{
    mRedirects.insert(path, location.toUtf8());
}

void RawHttpServer::trickle(const QByteArray &path) { mTrickles.append(path); }

int RawHttpServer::tricklesInFlight() const
{
    QMutexLocker lock(&mLock);
    return mTricklesInFlight;
}

quint16 RawHttpServer::port() const { return mServer->serverPort(); }

QString RawHttpServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void RawHttpServer::answer(const QByteArray &path, const QByteArray &body, const QByteArray &extraHeaders)
{
    mAnswers.insert(path, {body, extraHeaders});
}

QList<ReceivedRequest> RawHttpServer::received() const
{
    QMutexLocker lock(&mLock);
    return mReceived;
}

qsizetype RawHttpServer::receivedCount() const
{
    QMutexLocker lock(&mLock);
    return mReceived.size();
}

void RawHttpServer::readFrom(QTcpSocket *socket)
{
    // operator[] creates an empty buffer on a socket's first read.
    QByteArray &buffer = mPending[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        // Headers not complete yet: keep the bytes and wait for the next readyRead.
        if (headerEnd < 0)
            return;
        // Split on '\n'; trimmed() removes the '\r' left at the end of each line.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        ReceivedRequest request;
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines with no colon, or one at position 0, are dropped.
            if (colon > 0)
                request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
        }
        // A missing Content-Length reads as 0. If the blank line starts at index 100 and the
        // length is 5, the body is bytes 104 to 108 and the buffer needs at least 109 bytes.
        const qsizetype length = request.header("Content-Length").toLongLong();
        // Nothing parsed is kept, so the headers are parsed again when more bytes arrive.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        {
            QMutexLocker lock(&mLock);
            mReceived.append(request);
        }
        // A redirect wins over a trickle or an answer for the same path.
        if (mRedirects.contains(request.path)) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + mRedirects.value(request.path)
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (mTrickles.contains(request.path)) {
            // The very large declared length keeps the client reading. The timer is the socket's
            // child, so it stops dripping when the socket goes, and the count falls when the
            // socket is destroyed.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1000000000\r\n\r\n");
            {
                QMutexLocker lock(&mLock);
                ++mTricklesInFlight;
            }
            auto *drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            drip->start(100);
            connect(socket, &QObject::destroyed, this, [this] {
                QMutexLocker lock(&mLock);
                --mTricklesInFlight;
            });
            return;
        }
        const auto found = mAnswers.constFind(request.path);
        // An unknown path gets a 404 with an empty body and no extra headers.
        const QByteArray status = found == mAnswers.constEnd() ? "404 Not Found" : "200 OK";
        const QByteArray body = found == mAnswers.constEnd() ? QByteArray() : found.value().first;
        const QByteArray extra = found == mAnswers.constEnd() ? QByteArray() : found.value().second;
        // Extra headers are inserted verbatim, so each line in them must end in "\r\n".
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain; charset=utf-8\r\n" + extra
                      + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n"
                      + body);
        socket->disconnectFromHost();
        return;
    }
}

} // namespace parley::test
