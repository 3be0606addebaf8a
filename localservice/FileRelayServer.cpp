/*
 * Pairs the two ends of a relayed transfer on local TCP connections, then hands their descriptors
 * to RelaySplice. Each new socket first sits in mFirstLines until its first CR LF line arrives,
 * which must be FRIN (downloader) or ATHC (uploader) naming a cookie from issueCookie. Half-joined
 * pairs wait in mWaiting under that cookie, and tryJoin completes a pair once both sides are
 * present. A cookie must be issued before either side connects, and a join removes it from
 * mIssued, so the next line naming it is cut off.
 */
#include "FileRelayServer.h"

#include "RelaySplice.h"
#include "WireCheck.h"
#include "WireText.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <unistd.h>

namespace localservice {

namespace {
// Caps what Qt buffers for each accepted socket at 1 MiB (1024 * 1024 bytes).
constexpr qint64 kReadBuffer = 1024 * 1024;
} // namespace

FileRelayServer::FileRelayServer(QObject *parent) : QObject(parent), mServer(new QTcpServer(this))
{
    connect(mServer, &QTcpServer::newConnection, this, &FileRelayServer::acceptPending);
}

FileRelayServer::~FileRelayServer() = default;

bool FileRelayServer::listen(quint16 port, QString *error)
{
    if (mServer->listen(QHostAddress::LocalHost, port))
        return true;
    if (error)
        *error = QStringLiteral("file relay: %1").arg(mServer->errorString());
    return false;
}

quint16 FileRelayServer::port() const { return mServer->serverPort(); }

QString FileRelayServer::host() const { return QStringLiteral("127.0.0.1"); }

QString FileRelayServer::issueCookie()
{
    QString cookie;
    // Two 64-bit draws are written in unpadded hex, so a cookie runs up to 32 digits; the loop
    // draws again if the result is already outstanding.
    do {
        const quint64 a = QRandomGenerator::system()->generate64();
        const quint64 b = QRandomGenerator::system()->generate64();
        cookie = QString::number(a, 16) + QString::number(b, 16);
    } while (mIssued.contains(cookie));
    mIssued.insert(cookie);
    return cookie;
}

void FileRelayServer::acceptPending()
{
    while (QTcpSocket *socket = mServer->nextPendingConnection()) {
        socket->setParent(this);
        socket->setReadBufferSize(kReadBuffer);
        // An entry here marks a socket still awaiting its first line; readFirstLine ignores
        // sockets without one.
        mFirstLines.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFirstLine(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A socket closed mid-line is deleted later, and this drops its key so no stale pointer
        // remains.
        connect(socket, &QObject::destroyed, this, [this, socket] { mFirstLines.remove(socket); });
    }
}

void FileRelayServer::readFirstLine(QTcpSocket *socket)
{
    auto it = mFirstLines.find(socket);
    if (it == mFirstLines.end())
        return;
    it.value() += socket->readAll();
    const qsizetype end = it.value().indexOf("\r\n");
    // Without CR LF, up to kMaxFirstLine bytes are kept; a 1025th byte cuts the connection.
    if (end < 0) {
        if (it.value().size() > kMaxFirstLine)
            socket->abort();
        return;
    }
    if (end > kMaxFirstLine) {
        socket->abort();
        return;
    }
    // Bytes after the line are kept to pass on to the other side; readyRead is detached so later
    // bytes stay in the socket until tryJoin reads them.
    const QByteArray line = it.value().left(end + 2);
    const QByteArray rest = it.value().mid(end + 2);
    mFirstLines.erase(it);
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);

    // The first line must be a well-formed FRIN or relay ATHC; anything else
    // cuts the connection.
    const QString text = QString::fromUtf8(line.chopped(2));
    const QStringList textFields = wireSplit(text);
    QString why = lineFault(text, textFields, fileRelayShapes());
    if (why.isEmpty() && !fileRelayShapes().contains(textFields[0]))
        why = QStringLiteral("not FRIN or ATHC");
    if (!why.isEmpty()) {
        logRefusal("file relay", why, text);
        socket->abort();
        return;
    }
    // The cookie is the fourth space-separated field of FRIN and the sixth of ATHC.
    const QList<QByteArray> fields = line.chopped(2).split(' ');
    const bool isFRIN = fields[0] == "FRIN";
    const QString cookie = QString::fromUtf8(isFRIN ? fields[3] : fields[5]);
    if (!mIssued.contains(cookie)) {
        socket->abort();
        return;
    }
    // A second downloader or uploader for the same cookie is cut off, and the first one keeps its
    // place.
    Waiting &waiting = mWaiting[cookie];
    if (isFRIN) {
        if (waiting.downloader) {
            socket->abort();
            return;
        }
        ++mAnnounced;
        waiting.downloader = socket;
        waiting.downloaderRest = rest;
        waiting.peerID = QString::fromUtf8(fields[2]);
    } else {
        if (waiting.uploader) {
            socket->abort();
            return;
        }
        waiting.uploader = socket;
        waiting.athcLine = line;
        waiting.uploaderRest = rest;
    }
    tryJoin(cookie);
}

void FileRelayServer::tryJoin(const QString &cookie)
{
    Waiting &waiting = mWaiting[cookie];
    if (!waiting.downloader || !waiting.uploader)
        return;
    // The cookie is spent even if the peer check below fails.
    const Waiting pair = mWaiting.take(cookie);
    mIssued.remove(cookie);
    // The uploader must be the peer the downloader named.
    const QList<QByteArray> athc = pair.athcLine.trimmed().split(' ');
    // The third ATHC field, or an empty string if there is none, must equal the peerID from FRIN.
    if (QString::fromUtf8(athc.value(2)) != pair.peerID) {
        pair.downloader->abort();
        pair.uploader->abort();
        return;
    }
    ++mJoinedPairs;
    // From here on the kernel passes the bytes between the two (the relay
    // would only copy them through its memory): the descriptors go to the
    // pair, with what was read off them already, and the sockets let go.
    const QByteArray toDown = pair.athcLine + pair.uploaderRest + pair.uploader->readAll();
    const QByteArray toUp = pair.downloaderRest + pair.downloader->readAll();
    // The duplicated descriptors keep both TCP connections open after abort closes the sockets'
    // own descriptors.
    const int down = ::dup(int(pair.downloader->socketDescriptor()));
    const int up = ::dup(int(pair.uploader->socketDescriptor()));
    for (QTcpSocket *socket : {pair.downloader.data(), pair.uploader.data()}) {
        disconnect(socket, nullptr, this, nullptr);
        socket->abort();
    }
    // If either dup fails, the one that succeeded is closed; both sockets are already aborted, so
    // the pair is dropped.
    if (down < 0 || up < 0) {
        for (const int fd : {down, up}) {
            if (fd >= 0)
                ::close(fd);
        }
        return;
    }
    // A mRateToDownloader of 0 passes bytes to the downloader as fast as it takes them.
    new RelaySplice(down, up, toDown, toUp, this, mRateToDownloader);
}

} // namespace localservice
