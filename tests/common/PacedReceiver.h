#pragma once

// The receiving end of an upload, by hand: a connection to the uploader's
// peer port (or a relay) that says what the test says and reads the FILE
// lines and DATA bodies that come back at a set pace, as a receiver on a slow
// line or a slow reader does. What it has not read waits in its system's
// receive buffer (its size may be set) and then at the sender, so the sender
// sees its bytes taken only as fast as they are read.

#include "TestSupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

#include <algorithm>

namespace parley::test {

class PacedReceiver
{
public:
    // `receiveBuffer`: the system's receive buffer for the connection, in
    // bytes (0: the system's own, which grows as it likes).
    bool connectTo(int port, int receiveBuffer = 0)
    {
        if (!mSocket.bind(QHostAddress::LocalHost))
            return false;
        if (receiveBuffer > 0)
            mSocket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, receiveBuffer);
        // Read ahead no more than this: the rest waits in the system.
        mSocket.setReadBufferSize(4096);
        mSocket.connectToHost(QHostAddress::LocalHost, quint16(port));
        return waitUntil([&] { return mSocket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray &bytes)
    {
        mSocket.write(bytes);
        mSocket.flush();
    }
    bool isOpen() const { return mSocket.state() == QAbstractSocket::ConnectedState; }
    // Waits for a line that starts with the prefix, reading at any speed.
    bool waitForLine(const QByteArray &prefix, int timeoutMs = 10000)
    {
        return waitUntil(
            [&] {
                take(mSocket.bytesAvailable());
                return std::any_of(lines.cbegin(), lines.cend(), [&](const QByteArray &l) { return l.startsWith(prefix); });
            },
            timeoutMs);
    }
    // Reads what `bytesPerSecond` allows since the first call (all that was
    // due at once after a pause), `most` bytes in all when given.
    void readAt(int bytesPerSecond, qint64 most = -1)
    {
        if (!mPace.isValid())
            mPace.start();
        qint64 allowed = mPace.elapsed() * bytesPerSecond / 1000 - mTaken;
        if (most >= 0)
            allowed = qMin(allowed, most - mTaken);
        if (allowed > 0)
            take(allowed);
    }
    // Bytes read off the connection so far.
    qint64 taken() const { return mTaken; }

    QList<QByteArray> lines;
    QByteArray file;

private:
    void take(qint64 most)
    {
        const QByteArray bytes = mSocket.read(most);
        mTaken += bytes.size();
        mBuffer += bytes;
        for (;;) {
            if (mBody > 0) {
                const qsizetype n = qMin<qsizetype>(mBody, mBuffer.size());
                if (n == 0)
                    return;
                file += mBuffer.left(n);
                mBuffer.remove(0, n);
                mBody -= n;
                continue;
            }
            const qsizetype end = mBuffer.indexOf("\r\n");
            if (end < 0)
                return;
            const QByteArray line = mBuffer.left(end);
            mBuffer.remove(0, end + 2);
            lines.append(line);
            const QList<QByteArray> fields = line.split(' ');
            if (fields.value(0) == "FILE" && fields.value(2) == "DATA")
                mBody = fields.value(3).toLongLong();
        }
    }

    QTcpSocket mSocket;
    QByteArray mBuffer;
    qint64 mBody = 0;
    qint64 mTaken = 0;
    QElapsedTimer mPace;
};

} // namespace parley::test
