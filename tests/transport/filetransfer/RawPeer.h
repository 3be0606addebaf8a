#pragma once

// The test's own hostile peer: a plain TCP connection that writes whatever the
// test says and collects the lines it gets back.

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <QTcpSocket>

namespace parley::test {

class RawPeer
{
public:
    RawPeer();
    // From `from` (another loopback address, say) when given.
    bool connectTo(int port, const QString &from = QString());
    void send(const QByteArray &bytes);
    // Waits for a received line that starts with the prefix; answers it
    // (empty when none came before the time-out or the connection's close).
    QString waitForLine(const QString &prefix, int timeoutMs = 5000);
    bool waitForClose(int timeoutMs = 5000);
    // Waits until at least `count` lines have come.
    bool waitForLineCount(qsizetype count, int timeoutMs = 5000);
    const QStringList &lines() const { return mLines; }
    bool isOpen() const { return mSocket.state() == QAbstractSocket::ConnectedState; }
    // How long after the connection was begun its close was seen; -1 while
    // it has not closed.
    qint64 closedAfterMs() const { return mClosedAfterMs; }

private:
    void collect();

    // Before the socket, whose end may still report its close.
    QElapsedTimer mSinceConnecting;
    qint64 mClosedAfterMs = -1;
    QTcpSocket mSocket;
    QByteArray mBuffer;
    QStringList mLines;
};

} // namespace parley::test
