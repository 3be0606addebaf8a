/*
 * Drives a plain loopback TCP socket for the hostile-peer tests. connectTo opens it, send writes
 * and flushes, and each wait method polls through collect, which moves every complete CRLF-ended
 * line from the byte buffer into the line list and keeps a partial tail for the next read. Lines
 * are never removed, so each wait sees everything received since connecting. The constructor's
 * watcher records how long after connectTo began the socket first fell back to unconnected.
 */
#include "RawPeer.h"

#include "TestSupport.h"

namespace parley::test {

RawPeer::RawPeer()
{
    QObject::connect(&mSocket, &QAbstractSocket::stateChanged, [this](QAbstractSocket::SocketState state) {
        // The negative check keeps only the first close, and the timer check ignores unconnected
        // states seen before any connectTo started it.
        if (state == QAbstractSocket::UnconnectedState && mClosedAfterMs < 0 && mSinceConnecting.isValid())
            mClosedAfterMs = mSinceConnecting.elapsed();
    });
}

bool RawPeer::connectTo(int port, const QString &from)
{
    // A failed bind returns before the timer starts, so closedAfterMs stays -1.
    if (!from.isEmpty() && !mSocket.bind(QHostAddress(from)))
        return false;
    mSinceConnecting.start();
    mSocket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    // Unconnected again: refused, or closed as soon as taken.
    waitUntil([&] {
        return mSocket.state() == QAbstractSocket::ConnectedState
            || mSocket.state() == QAbstractSocket::UnconnectedState;
    });
    // False both when refused and when the far end closed the connection as soon as it took it.
    return mSocket.state() == QAbstractSocket::ConnectedState;
}

void RawPeer::send(const QByteArray &bytes)
{
    mSocket.write(bytes);
    mSocket.flush();
}

void RawPeer::collect()
{
    mBuffer += mSocket.readAll();
    qsizetype end;
    // With a buffer of "A\r\nB", "A" becomes a line and "B" waits for its ending.
    while ((end = mBuffer.indexOf("\r\n")) >= 0) {
        mLines.append(QString::fromUtf8(mBuffer.left(end)));
        mBuffer.remove(0, end + 2);
    }
}

QString RawPeer::waitForLine(const QString &prefix, int timeoutMs)
{
    QString found;
    waitUntil(
        [&] {
            collect();
            // Earlier lines are scanned again, so two calls with the same prefix answer the same
            // first match.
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

bool RawPeer::waitForLineCount(qsizetype count, int timeoutMs)
{
    return waitUntil(
        [&] {
            collect();
            // The count covers every line since connecting, not only lines new to this call.
            return mLines.size() >= count;
        },
        timeoutMs);
}

bool RawPeer::waitForClose(int timeoutMs)
{
    return waitUntil(
        [&] {
            collect();
            return mSocket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

} // namespace parley::test
