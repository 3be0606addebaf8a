#pragma once

// The tests' raw peer: a plain TCP connection to a port on 127.0.0.1 that
// writes whatever the test says and keeps everything it gets back. It may
// come from another loopback address (127.0.x.y), so that limits per address
// can be reached from one machine.
//
// What came back is read two ways over the same bytes:
// - in order, as a client speaks: readLine() and readBytes() take the next
//   line or counted body, and pending() is what they have not taken;
// - as a record: received() and lines() hold everything since the start,
//   and waitForLine() finds a line by its prefix wherever it stands.

#include "TestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>
#include <optional>

namespace parley::test {

class RawPeer
{
public:
    RawPeer()
    {
        QObject::connect(&mSocket, &QAbstractSocket::stateChanged, [this](QAbstractSocket::SocketState state) {
            if (state == QAbstractSocket::UnconnectedState && mClosedAfterMs < 0 && mSinceConnecting.isValid())
                mClosedAfterMs = mSinceConnecting.elapsed();
        });
        QObject::connect(&mSocket, &QTcpSocket::readyRead, [this] { collect(); });
    }
    // Connects to the port and waits as connectTo() does; check isConnected().
    explicit RawPeer(int port) : RawPeer() { connectTo(port); }
    RawPeer(const RawPeer &) = delete;
    RawPeer &operator=(const RawPeer &) = delete;

    // Begins the connection (from `from` when given) without waiting for it;
    // false when that address cannot be bound.
    bool startConnecting(int port, const QString &from = QString())
    {
        if (!from.isEmpty() && !mSocket.bind(QHostAddress(from)))
            return false;
        mSinceConnecting.start();
        mSocket.connectToHost(QHostAddress::LocalHost, quint16(port));
        return true;
    }
    // Connects and waits until the connection is up, refused, or closed as
    // soon as taken; answers whether it is up.
    bool connectTo(int port, const QString &from = QString())
    {
        if (!startConnecting(port, from))
            return false;
        waitUntil([&] {
            return mSocket.state() == QAbstractSocket::ConnectedState
                || mSocket.state() == QAbstractSocket::UnconnectedState;
        });
        return isConnected();
    }
    bool isConnected() const { return mSocket.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes)
    {
        mSocket.write(bytes);
        mSocket.flush();
    }
    // Ends this side once what was sent is out.
    void close() { mSocket.disconnectFromHost(); }

    // The next line without its CR LF, or nothing when none came in time or
    // the connection closed first.
    std::optional<QByteArray> readLine()
    {
        if (!waitForUnread([this] { return mReceived.indexOf("\r\n", mReadAt) >= 0; }))
            return std::nullopt;
        const qsizetype end = mReceived.indexOf("\r\n", mReadAt);
        const QByteArray line = mReceived.mid(mReadAt, end - mReadAt);
        mReadAt = end + 2;
        return line;
    }
    // Exactly n bytes, or nothing.
    std::optional<QByteArray> readBytes(qsizetype n)
    {
        if (!waitForUnread([this, n] { return mReceived.size() - mReadAt >= n; }))
            return std::nullopt;
        const QByteArray bytes = mReceived.mid(mReadAt, n);
        mReadAt += n;
        return bytes;
    }
    // Everything received and not taken by readLine() or readBytes() yet.
    QByteArray pending() const { return mReceived.mid(mReadAt); }

    // Waits for a received line that starts with the prefix; answers it
    // (empty when none came before the time-out or the connection's close).
    QString waitForLine(const QString &prefix, int timeoutMs = 5000)
    {
        QString found;
        waitUntil(
            [&] {
                collect();
                for (const QString &line : std::as_const(mLines)) {
                    if (line.startsWith(prefix)) {
                        found = line;
                        return true;
                    }
                }
                // Closed: no line comes any more.
                return mSocket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        return found;
    }
    // Waits until at least `count` lines have come.
    bool waitForLineCount(qsizetype count, int timeoutMs = 5000)
    {
        return waitUntil(
            [&] {
                collect();
                return mLines.size() >= count;
            },
            timeoutMs);
    }
    // Waits until the other side has closed the connection, keeping all it sent.
    bool waitForClose(int timeoutMs = 5000)
    {
        return waitUntil(
            [&] {
                collect();
                return mSocket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
    }

    // Every byte received so far, and the complete lines among them.
    const QByteArray &received()
    {
        collect();
        return mReceived;
    }
    const QStringList &lines()
    {
        collect();
        return mLines;
    }
    // How many separate reads delivered bytes so far.
    int chunks() const { return mChunks; }
    // How long after the connection was begun its close was seen; -1 while
    // it has not closed.
    qint64 closedAfterMs() const { return mClosedAfterMs; }

private:
    void collect()
    {
        const QByteArray bytes = mSocket.readAll();
        if (bytes.isEmpty())
            return;
        ++mChunks;
        mReceived += bytes;
        qsizetype end;
        while ((end = mReceived.indexOf("\r\n", mLineStart)) >= 0) {
            mLines.append(QString::fromUtf8(mReceived.mid(mLineStart, end - mLineStart)));
            mLineStart = end + 2;
        }
    }
    // Waits until `ready` holds for the unread bytes, or the connection is
    // no longer up; answers whether it holds.
    bool waitForUnread(const std::function<bool()> &ready)
    {
        return waitUntil([&] {
            collect();
            return ready() || mSocket.state() != QAbstractSocket::ConnectedState;
        }) && ready();
    }

    // Before the socket, whose end may still report its close.
    QElapsedTimer mSinceConnecting;
    qint64 mClosedAfterMs = -1;
    QByteArray mReceived;
    qsizetype mReadAt = 0;    // where readLine() and readBytes() go on
    qsizetype mLineStart = 0; // where the line not yet complete begins
    QStringList mLines;
    int mChunks = 0;
    QTcpSocket mSocket;
};

} // namespace parley::test
