#pragma once

// The tests' fake server, always on 127.0.0.1 with a port chosen by the
// kernel. It takes every connection and keeps what each one sends, as bytes
// and as CR LF lines; the test answers, closes and counts them. A handler,
// when given, sees a connection after each of its reads and may answer,
// close or do nothing there (a proxy or a tunnel that follows a script).
// Tests of a single client talk to the latest connection through write(),
// closeClient() and received(); a stand-in switchboard or relay with many
// rooms reads each connection's lines in its handler and counts those open.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <functional>
#include <memory>

namespace parley::test {

class FakeServer
{
public:
    struct Connection
    {
        QPointer<QTcpSocket> socket;
        // Every byte this connection has sent; a handler may take from it.
        QByteArray received;
        int stage = 0; // free for the handler

        QStringList lines() const { return completeLines(received); }
        // The complete lines not taken before (without CR LF), for a handler
        // that answers line by line.
        QList<QByteArray> takeLines()
        {
            QList<QByteArray> result;
            qsizetype end;
            while ((end = received.indexOf('\n', taken)) >= 0) {
                QByteArray line = received.mid(taken, end - taken);
                if (line.endsWith('\r'))
                    line.chop(1);
                result.append(line);
                taken = end + 1;
            }
            return result;
        }
        bool isOpen() const { return socket && socket->state() == QAbstractSocket::ConnectedState; }
        void write(const QByteArray &bytes)
        {
            if (socket)
                socket->write(bytes);
        }
        void close()
        {
            if (socket)
                socket->disconnectFromHost();
        }

    private:
        qsizetype taken = 0; // where takeLines() goes on
    };
    using Handler = std::function<void(Connection &)>;

    explicit FakeServer(Handler handler = {}) : mHandler(std::move(handler))
    {
        mServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = mServer.nextPendingConnection()) {
                auto connection = std::make_shared<Connection>();
                connection->socket = socket;
                mConnections.append(connection);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] {
                    const QByteArray bytes = connection->socket->readAll();
                    connection->received += bytes;
                    mReceived += bytes;
                    if (mHandler)
                        mHandler(*connection);
                });
            }
        });
    }
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    quint16 port() const { return mServer.serverPort(); }
    // Takes no more connections; those taken stay open.
    void stopListening() { mServer.close(); }

    // Every connection taken so far, in the order they came.
    const QList<std::shared_ptr<Connection>> &connections() const { return mConnections; }
    qsizetype connectionCount() const { return mConnections.size(); }
    // How many connections are still up, by the state this side has seen.
    int openCount() const
    {
        return int(std::count_if(mConnections.cbegin(), mConnections.cend(),
                                 [](const std::shared_ptr<Connection> &c) { return c->isOpen(); }));
    }
    // What the connection at `index` has sent; empty while there is none.
    QByteArray receivedOn(qsizetype index) const
    {
        return index < mConnections.size() ? mConnections[index]->received : QByteArray();
    }

    // Whether a client has connected (the latest connection's socket lives).
    bool hasClient() const { return !mConnections.isEmpty() && mConnections.last()->socket; }
    // Writes to the latest connection; nothing while there is none.
    void write(const QByteArray &bytes)
    {
        if (!mConnections.isEmpty())
            mConnections.last()->write(bytes);
    }
    // Closes the latest connection from this side.
    void closeClient()
    {
        if (!mConnections.isEmpty())
            mConnections.last()->close();
    }

    // Every byte any connection has sent since the last clear(), in the order
    // it came, and the complete lines among them (without CR LF).
    QByteArray received() const { return mReceived; }
    QStringList lines() const { return completeLines(mReceived); }
    void clear() { mReceived.clear(); }

    // The lines that end with LF (a CR before it dropped); a last line still
    // without its LF is left out.
    static QStringList completeLines(const QByteArray &bytes)
    {
        QStringList result;
        const QList<QByteArray> parts = bytes.split('\n');
        for (qsizetype i = 0; i + 1 < parts.size(); ++i)
            result.append(QString::fromUtf8(parts[i]).remove(QLatin1Char('\r')));
        return result;
    }

private:
    // Before the server, whose sockets' last reads may still reach them.
    Handler mHandler;
    QList<std::shared_ptr<Connection>> mConnections;
    QByteArray mReceived;
    QTcpServer mServer;
};

} // namespace parley::test
