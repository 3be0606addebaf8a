#pragma once

// The user's HTTP proxy where only plain HTTP gets through: CONNECT is
// refused (403), a POST to an absolute address is passed on to that address
// and its reply passed back. Every request is recorded, the connections
// open at once are counted, and the next poll (an empty POST), or the next
// POST that carries lines, can be answered by the proxy itself with an
// error, as a proxy that restarts does, or the next poll swallowed (never
// passed on nor answered). A proxy that serves its
// connections in parallel, one of them slowly, passes the next line on late.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <utility>

namespace facade::test {

class PlainHttpProxy
{
public:
    struct Request {
        QByteArray method;
        QByteArray target; // the "Target" header
        QByteArray body;
    };

    PlainHttpProxy()
    {
        mServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&mServer, &QTcpServer::newConnection, &mServer, [this] {
            while (QTcpSocket *client = mServer.nextPendingConnection()) {
                mostOpen = std::max(mostOpen, ++open);
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] { serve(client); });
                QObject::connect(client, &QTcpSocket::disconnected, client, [this, client] {
                    --open;
                    client->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return mServer.serverPort(); }
    // The next poll gets this status line from the proxy (say "503 Service Unavailable").
    void failNextPoll(const QByteArray &status) { mFailNextPoll = status; }
    // The same for the next POST that carries lines: they are not passed on.
    void failNextLine(const QByteArray &status) { mFailNextLine = status; }
    // The next poll to that target ("host:port") is swallowed: the proxy
    // keeps its connection open and never answers.
    void swallowNextPollTo(const QByteArray &target) { mSwallowNextPollTo = target; }
    // The next POST that carries a line is passed on late: once a request
    // that came after it has been passed on and answered, or after
    // `fallbackMs` when none comes.
    void passNextLineOnLate(int fallbackMs) { mLateLineFallbackMs = fallbackMs; }

    QList<Request> requests;
    // Client connections open now, and the most open at once.
    int open = 0;
    int mostOpen = 0;
    // The index in `requests` of the poll that was failed, and of the one
    // swallowed; -1 before.
    qsizetype failedPoll = -1;
    qsizetype swallowedPoll = -1;
    // The same for the POST with lines that was failed.
    qsizetype failedLine = -1;

private:
    void serve(QTcpSocket *client)
    {
        QByteArray buffer = client->property("buffer").toByteArray() + client->readAll();
        client->setProperty("buffer", buffer);
        if (client->property("upstream").isValid())
            return; // one request per connection
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request{requestLine.value(0), {}, {}};
        qsizetype length = 0;
        for (const QByteArray &line : lines) {
            if (line.startsWith("Target:"))
                request.target = line.mid(7).trimmed();
            if (line.startsWith("Content-Length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        requests.append(request);
        client->setProperty("upstream", true);
        const QUrl url(QString::fromLatin1(requestLine.value(1)));
        if (request.method != "POST" || url.scheme() != QLatin1String("http")) {
            client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        QByteArray &failNext = request.body.isEmpty() ? mFailNextPoll : mFailNextLine;
        if (!failNext.isEmpty()) {
            (request.body.isEmpty() ? failedPoll : failedLine) = requests.size() - 1;
            client->write("HTTP/1.1 " + std::exchange(failNext, QByteArray())
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        if (request.body.isEmpty() && !mSwallowNextPollTo.isEmpty() && request.target == mSwallowNextPollTo) {
            swallowedPoll = requests.size() - 1;
            mSwallowNextPollTo.clear();
            return;
        }
        auto *upstream = new QTcpSocket(client);
        QObject::connect(upstream, &QTcpSocket::connected, upstream, [upstream, buffer] { upstream->write(buffer); });
        QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
        const QString host = url.host();
        const auto passOn = [upstream = QPointer<QTcpSocket>(upstream), host, port = quint16(url.port(80))] {
            if (upstream)
                upstream->connectToHost(host, port);
        };
        if (mLateLineFallbackMs > 0 && !request.body.isEmpty()) {
            mLateLine = passOn;
            QTimer::singleShot(std::exchange(mLateLineFallbackMs, 0), &mServer, [this] { passLateLineOn(); });
            return;
        }
        if (mLateLine)
            QObject::connect(upstream, &QTcpSocket::disconnected, &mServer, [this] { passLateLineOn(); });
        passOn();
    }

    void passLateLineOn()
    {
        if (const std::function<void()> passOn = std::exchange(mLateLine, {}))
            passOn();
    }

    QTcpServer mServer;
    QByteArray mFailNextPoll;
    QByteArray mFailNextLine;
    QByteArray mSwallowNextPollTo;
    int mLateLineFallbackMs = 0;
    // Passes the line held back on.
    std::function<void()> mLateLine;
};

} // namespace facade::test
