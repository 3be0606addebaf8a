// The tests' forward HTTP proxy (tests/common/ThreadedHttpProxy): requests
// of one client pass through it side by side, CONNECT is refused, and the
// POST chosen to be dropped never reaches its address.
#include "RawHttpServer.h"
#include "TestSupport.h"
#include "ThreadedHttpProxy.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <memory>

using parley::test::RawHttpServer;
using parley::test::ThreadedHttpProxy;

namespace {

// One request through the proxy on a connection of its own; the reply
// gathers in `reply` and `ended` says the proxy closed the connection.
struct ProxyClient {
    ProxyClient(quint16 proxyPort, const QByteArray &request)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { reply += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { ended = true; });
        QObject::connect(&socket, &QTcpSocket::connected, &socket, [this, request] { socket.write(request); });
        socket.connectToHost(QStringLiteral("127.0.0.1"), proxyPort);
    }
    QTcpSocket socket;
    QByteArray reply;
    bool ended = false;
};

QByteArray proxiedPost(quint16 serverPort, const QByteArray &body)
{
    return "POST http://127.0.0.1:" + QByteArray::number(serverPort) + "/line HTTP/1.1\r\nTarget: 127.0.0.1:1\r\n"
         + "Ticket: 7\r\nProxy-Connection: Keep-Alive\r\nContent-Length: " + QByteArray::number(body.size())
         + "\r\n\r\n" + body;
}

} // namespace

// Two requests that each wait out the proxy's delay are in it at once: both
// came before either was answered, and together they take about one delay.
TEST(ThreadedHttpProxy, PassesRequestsOnSideBySide)
{
    RawHttpServer server;
    server.answer("/line", "ok");
    ThreadedHttpProxy proxy;
    ASSERT_TRUE(proxy.start());
    constexpr int kDelayMs = 2000;
    proxy.setDelay(std::chrono::milliseconds(kDelayMs));
    QElapsedTimer clock;
    clock.start();
    ProxyClient first(proxy.port(), proxiedPost(server.port(), "first"));
    ProxyClient second(proxy.port(), proxiedPost(server.port(), "second"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return first.ended && second.ended; }, 30000));
    const qint64 elapsed = clock.elapsed();
    EXPECT_TRUE(first.reply.startsWith("HTTP/1.1 200 OK") && first.reply.endsWith("\r\n\r\nok")) << first.reply.data();
    EXPECT_TRUE(second.reply.startsWith("HTTP/1.1 200 OK") && second.reply.endsWith("\r\n\r\nok"));

    const QList<ThreadedHttpProxy::Request> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_LT(std::max(requests[0].came, requests[1].came), std::min(requests[0].answered, requests[1].answered))
        << "one request waited for the other";
    EXPECT_GE(elapsed, kDelayMs);
    EXPECT_LT(elapsed, 2 * kDelayMs);
    for (const ThreadedHttpProxy::Request &request : requests) {
        EXPECT_EQ(request.status, 200);
        EXPECT_TRUE(request.passedOn);
        EXPECT_EQ(request.target, "127.0.0.1:1");
        EXPECT_EQ(request.ticket, "7");
    }
    // Passed on in origin form, without the hop's own header.
    ASSERT_EQ(server.receivedCount(), 2);
    EXPECT_EQ(server.received()[0].path, "/line");
    EXPECT_EQ(server.received()[0].headerCount("Proxy-Connection"), 0);
    EXPECT_EQ(server.received()[0].header("Ticket"), "7");
    EXPECT_EQ(proxy.mostOpenConnections(), 2);
}

// The POST chosen is read and never passed on: cut (closed with no reply) or
// answered 502 by the proxy; those before and after it pass. A poll (an
// empty POST) carries no line and is not counted.
TEST(ThreadedHttpProxy, NeverPassesTheDroppedPostOn)
{
    using Drop = ThreadedHttpProxy::Drop;
    struct Case {
        const char *name;
        std::function<void(ThreadedHttpProxy &, Drop)> choose;
        Drop how;
    } const cases[] = {
        {"by text, cut", [](ThreadedHttpProxy &p, Drop how) { p.dropNextContaining("CMSG", how); }, Drop::Cut},
        {"by text, 502", [](ThreadedHttpProxy &p, Drop how) { p.dropNextContaining("CMSG", how); }, Drop::BadGateway},
        {"second line, cut", [](ThreadedHttpProxy &p, Drop how) { p.dropNthLine(2, how); }, Drop::Cut},
        {"second line, 502", [](ThreadedHttpProxy &p, Drop how) { p.dropNthLine(2, how); }, Drop::BadGateway},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpServer server;
        server.answer("/line", "ok");
        ThreadedHttpProxy proxy;
        ASSERT_TRUE(proxy.start());
        c.choose(proxy, c.how);
        QList<QByteArray> replies;
        // One after another, so that the count is the order sent.
        for (const QByteArray &body : {QByteArray("STAT 1"), QByteArray(), QByteArray("CMSG 2 bob"), QByteArray("PING 3")}) {
            ProxyClient client(proxy.port(), proxiedPost(server.port(), body));
            ASSERT_TRUE(parley::test::waitUntil([&] { return client.ended; }, 10000));
            replies.append(client.reply);
        }
        EXPECT_TRUE(replies[2].isEmpty() == (c.how == Drop::Cut)) << replies[2].data();
        EXPECT_EQ(replies[2].startsWith("HTTP/1.1 502 "), c.how == Drop::BadGateway) << replies[2].data();
        EXPECT_TRUE(replies[3].startsWith("HTTP/1.1 200 OK"));
        QList<QByteArray> passed;
        for (const parley::test::ReceivedRequest &request : server.received())
            passed.append(request.body);
        EXPECT_EQ(passed, (QList<QByteArray>{"STAT 1", "", "PING 3"}));
        const QList<ThreadedHttpProxy::Request> requests = proxy.requests();
        ASSERT_EQ(requests.size(), 4);
        EXPECT_TRUE(requests[2].dropped);
        EXPECT_FALSE(requests[2].passedOn);
        EXPECT_EQ(requests[2].status, c.how == Drop::Cut ? 0 : 502);
        EXPECT_TRUE(requests[2].isAnswered());
        EXPECT_EQ(std::count_if(requests.cbegin(), requests.cend(), [](const auto &r) { return r.dropped; }), 1);
    }
}

// The POST chosen to have its reply cut is passed on (its address has it),
// and of the reply only the status line comes back before the end. A body
// over the limit is refused with 413 by the proxy itself and never passed
// on; smaller ones, and polls, pass.
TEST(ThreadedHttpProxy, CutsTheChosenReplyAndRefusesBodiesOverTheLimit)
{
    RawHttpServer server;
    server.answer("/line", "ok");
    ThreadedHttpProxy proxy;
    ASSERT_TRUE(proxy.start());
    proxy.dropNextContaining("CMSG", ThreadedHttpProxy::Drop::CutReply);
    const auto send = [&](const QByteArray &body) {
        ProxyClient client(proxy.port(), proxiedPost(server.port(), body));
        EXPECT_TRUE(parley::test::waitUntil([&] { return client.ended; }, 10000));
        return client.reply;
    };
    EXPECT_EQ(send("CMSG 2 bob"), QByteArray("HTTP/1.1 200 OK\r\n"));
    proxy.setBodyLimit(8);
    EXPECT_TRUE(send("CMSG 3 bob").startsWith("HTTP/1.1 413 "));
    EXPECT_TRUE(send("STAT 4").startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(send(QByteArray()).startsWith("HTTP/1.1 200 OK"));
    QList<QByteArray> passed;
    for (const parley::test::ReceivedRequest &request : server.received())
        passed.append(request.body);
    EXPECT_EQ(passed, (QList<QByteArray>{"CMSG 2 bob", "STAT 4", ""}));
    const QList<ThreadedHttpProxy::Request> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_TRUE(requests[0].dropped);
    EXPECT_TRUE(requests[0].passedOn);
    EXPECT_EQ(requests[1].status, 413);
    EXPECT_FALSE(requests[1].passedOn);
}

// A plain-HTTP proxy: CONNECT gets 403 and opens nothing.
TEST(ThreadedHttpProxy, RefusesConnect)
{
    RawHttpServer server;
    ThreadedHttpProxy proxy;
    ASSERT_TRUE(proxy.start());
    ProxyClient client(proxy.port(), "CONNECT 127.0.0.1:" + QByteArray::number(server.port()) + " HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(parley::test::waitUntil([&] { return client.ended; }, 10000));
    EXPECT_TRUE(client.reply.startsWith("HTTP/1.1 403 ")) << client.reply.data();
    EXPECT_EQ(server.receivedCount(), 0);
    ASSERT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(proxy.requests()[0].status, 403);
    EXPECT_FALSE(proxy.requests()[0].passedOn);
}

// Stopping ends every thread at once, also one waiting out a long delay and
// one whose address has not answered yet; the proxy can start again.
TEST(ThreadedHttpProxy, StopsWithRequestsInFlight)
{
    RawHttpServer server;
    server.trickle("/line");
    ThreadedHttpProxy proxy;
    ASSERT_TRUE(proxy.start());
    ProxyClient held(proxy.port(), proxiedPost(server.port(), "held"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return server.receivedCount() == 1; }, 10000));
    proxy.setDelay(std::chrono::minutes(10));
    ProxyClient waiting(proxy.port(), proxiedPost(server.port(), "waiting"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return proxy.requests().size() == 2; }, 10000));
    QElapsedTimer clock;
    clock.start();
    proxy.stop();
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(proxy.port(), 0);
    EXPECT_EQ(proxy.openConnections(), 0);
    EXPECT_TRUE(parley::test::waitUntil([&] { return held.ended && waiting.ended; }, 10000));
    ASSERT_TRUE(proxy.start());
    EXPECT_NE(proxy.port(), 0);
}
