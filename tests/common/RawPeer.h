#pragma once

// The tests' own hostile peer: a plain TCP connection to a client's port that
// writes whatever the test says and keeps what it gets back, as bytes and as
// CR LF lines. It may come from another loopback address (127.0.x.y), so that
// limits per address can be reached from one machine.

#include "TestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>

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
    }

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
        return isOpen();
    }
    void send(const QByteArray &bytes)
    {
        mSocket.write(bytes);
        mSocket.flush();
    }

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
    // Waits until the client has closed the connection, keeping all it sent.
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
    bool isOpen() const { return mSocket.state() == QAbstractSocket::ConnectedState; }
    // How long after the connection was begun its close was seen; -1 while
    // it has not closed.
    qint64 closedAfterMs() const { return mClosedAfterMs; }

private:
    void collect()
    {
        const QByteArray bytes = mSocket.readAll();
        mReceived += bytes;
        mBuffer += bytes;
        qsizetype end;
        while ((end = mBuffer.indexOf("\r\n")) >= 0) {
            mLines.append(QString::fromUtf8(mBuffer.left(end)));
            mBuffer.remove(0, end + 2);
        }
    }

    // Before the socket, whose end may still report its close.
    QElapsedTimer mSinceConnecting;
    qint64 mClosedAfterMs = -1;
    QTcpSocket mSocket;
    QByteArray mReceived;
    QByteArray mBuffer;
    QStringList mLines;
};

} // namespace parley::test
