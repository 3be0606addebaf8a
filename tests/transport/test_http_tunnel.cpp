// The HTTP tunnel: the reply reader in memory, the exact request bytes at a
// raw socket posing as the proxy, tickets, the poll and the bounded retries.
#include "FakeServer.h"
#include "HTTPInterface/PLHTTPProxySession.h"
#include "HTTPInterface/PLHTTPTunnelReply.h"
#include "LogCapture.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Sessions/PLDPSession.h"
#include "TestSession.h"
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <utility>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;
using Status = PLHTTPTunnelReply::Status;

TEST(PLHTTPTunnelReply, ReadsRepliesHoweverTheyArrive)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        bool endOfStream;
        Status status;
        QByteArray body;
    };
    const Case cases[] = {
        {"header and body together", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc"}, false, Status::Complete, "abc"},
        {"body in several reads",
         {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nab", "cd", "ef"},
         false,
         Status::Complete,
         "abcdef"},
        {"header split across reads", {"HTTP/1.1 200 OK\r\nConte", "nt-Length: 2\r\n\r", "\nxy"}, false, Status::Complete, "xy"},
        {"empty body", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, false, Status::Complete, ""},
        {"bytes past the length are not ours", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nxyz"}, false, Status::Complete, "xy"},
        {"no length: read to the end", {"HTTP/1.0 200 OK\r\nX: y\r\n\r\nabc", "def"}, true, Status::Complete, "abcdef"},
        {"cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"}, true, Status::Error, ""},
        {"ended before the header", {"HTTP/1.1 200 OK\r\n"}, true, Status::Error, ""},
        {"proxy refusal is not data", {"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 2\r\n\r\nno"}, false, Status::Error, ""},
        {"negative length", {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"}, false, Status::Error, ""},
        {"length not a number", {"HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n"}, false, Status::Error, ""},
        {"length over 16 MiB", {"HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n"}, false, Status::Error, ""},
        {"header of one line only", {"HTTP/1.1 200 OK\r\n\r\n"}, false, Status::Error, ""},
        {"header over 64 KiB", {"HTTP/1.1 200 OK\r\nX: " + QByteArray(64 * 1024, 'a')}, false, Status::Error, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PLHTTPTunnelReply reply;
        Status status = Status::NeedMore;
        for (const QByteArray &chunk : c.chunks)
            status = reply.feed(chunk);
        if (c.endOfStream)
            status = reply.finish();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(reply.body(), c.body);
    }
}

TEST(PLHTTPTunnelReply, ParsesHeaderFields)
{
    int code = 0;
    const auto fields = PLHTTPTunnelReply::parseHeader(
        "HTTP/1.1 200 OK\r\nTicket: \t T-1 \r\nDate: 12:00:00\r\nno colon here\r\nContent-Length:5\r\n\r\n", &code);
    ASSERT_TRUE(fields.has_value());
    EXPECT_EQ(code, 200);
    EXPECT_EQ(fields->value("Ticket"), QStringLiteral("T-1"));
    EXPECT_EQ(fields->value("Content-Length"), QStringLiteral("5"));
    // Two colons: not a field.
    EXPECT_FALSE(fields->contains("Date"));
    EXPECT_EQ(fields->size(), 2);
    EXPECT_FALSE(PLHTTPTunnelReply::parseHeader("HTTP/1.1 200 OK\r\n").has_value());
    EXPECT_FALSE(PLHTTPTunnelReply::parseHeader("HTTP/1.1 200 OK\r\nX: \xff\r\n").has_value());
}

TEST(PLHTTPProxySession, RequestBytesAreExact)
{
    struct Case
    {
        QString packet;
        QByteArray expected;
    };
    const Case cases[] = {
        {QStringLiteral("PING 3\r\n"),
         "POST http://tunnel.example:8080/ HTTP/1.1\r\nTarget: ns.example:7001\r\nProxy-Connection: Keep-Alive\r\n"
         "Connection: Keep-Alive\r\nPragma: no-cache\r\nTicket: T9\r\nHost: tunnel.example\r\nContent-Length: 8\r\n\r\nPING 3\r\n"},
        // The poll: nothing after the empty line.
        {QString(QLatin1String("")),
         "POST http://tunnel.example:8080/ HTTP/1.1\r\nTarget: ns.example:7001\r\nProxy-Connection: Keep-Alive\r\n"
         "Connection: Keep-Alive\r\nPragma: no-cache\r\nTicket: T9\r\nHost: tunnel.example\r\nContent-Length: 0\r\n\r\n"},
        // Bytes, not characters.
        {QString::fromUtf8("MESG 1 \xc3\xa9\xe2\x82\xac\r\n"),
         "POST http://tunnel.example:8080/ HTTP/1.1\r\nTarget: ns.example:7001\r\nProxy-Connection: Keep-Alive\r\n"
         "Connection: Keep-Alive\r\nPragma: no-cache\r\nTicket: T9\r\nHost: tunnel.example\r\nContent-Length: 14\r\n\r\n"
         "MESG 1 \xc3\xa9\xe2\x82\xac\r\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PLHTTPProxySession::requestBytes(QStringLiteral("tunnel.example"), 8080, QStringLiteral("ns.example:7001"),
                                                   QStringLiteral("T9"), c.packet),
                  c.expected);
    }
}

namespace {

// Whether the connection's request is whole and not taken yet; takes it
// (its stage becomes 1) and gives its body.
bool takeRequest(FakeServer::Connection &c, QByteArray *body = nullptr)
{
    const qsizetype headerEnd = c.received.indexOf("\r\n\r\n");
    if (headerEnd < 0 || c.stage != 0)
        return false;
    const qsizetype lengthAt = c.received.indexOf("Content-Length: ");
    const qsizetype lengthEnd = c.received.indexOf("\r\n", lengthAt);
    const int length = c.received.mid(lengthAt + 16, lengthEnd - lengthAt - 16).toInt();
    if (c.received.size() < headerEnd + 4 + length)
        return false;
    c.stage = 1;
    if (body)
        *body = c.received.mid(headerEnd + 4, length);
    return true;
}

// A raw socket posing as the user's HTTP proxy: it records each request and
// answers with the next canned reply, one connection per exchange.
struct TunnelProxy
{
    QList<QByteArray> replies;
    FakeServer peer{[this](FakeServer::Connection &c) {
        if (!takeRequest(c))
            return;
        if (!replies.isEmpty() && !holdReplies)
            c.socket->write(replies.takeFirst());
    }};
    bool holdReplies = false;
};

// The tunnel server the sessions reach through the proxy.
void useTunnelServer()
{
    PLEndpoints endpoints;
    endpoints.tunnelHost = QStringLiteral("tunnel.example");
    endpoints.tunnelPort = 80;
    PLEndpoints::setCurrent(endpoints);
}

// A session through the proxy on `proxyPort` that may outlive the test's
// scope (a drained session disposes of itself).
QPointer<TestSession> tunnelSessionThrough(quint16 proxyPort)
{
    useTunnelServer();
    QPointer<TestSession> session = new TestSession;
    session->setHostAddress(QStringLiteral("ns.example"), 7001);
    session->setProxyMode(PLSession::HTTPTunnel, QStringLiteral("127.0.0.1"), proxyPort, {}, {});
    return session;
}

// The same for the notification server's session, which signs out.
QPointer<PLDPSession> dpSessionThrough(quint16 proxyPort)
{
    useTunnelServer();
    QPointer<PLDPSession> session = new PLDPSession(QStringLiteral("ns.example"), 7001);
    session->setProxyMode(PLSession::HTTPTunnel, QStringLiteral("127.0.0.1"), proxyPort, {}, {});
    return session;
}

struct TunnelSession
{
    TunnelProxy proxy;
    TestSession session;
    TunnelSession()
    {
        useTunnelServer();
        session.setHostAddress(QStringLiteral("ns.example"), 7001);
        session.setProxyMode(PLSession::HTTPTunnel, QStringLiteral("127.0.0.1"), proxy.peer.port(), {}, {});
    }
    ~TunnelSession() { PLEndpoints::setCurrent(PLEndpoints()); }
};

QByteArray reply(const QByteArray &body, const QByteArray &ticket = {})
{
    QByteArray r = "HTTP/1.1 200 OK\r\n";
    if (!ticket.isEmpty())
        r += "Ticket: " + ticket + "\r\n";
    return r + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

} // namespace

TEST(PLHTTPProxySession, CommandsTravelAsPostsAndRepliesAreDispatched)
{
    TunnelSession t;
    t.proxy.replies = {reply("PING 9\r\n", "TK-1"), reply("PONG 10\r\n", "TK-2"), reply("")};
    ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 1\r\n")));
    EXPECT_TRUE(t.session.isHTTPProxyPacketProcess());
    // Nothing went through a socket of the session's own.
    EXPECT_FALSE(t.session.mySocket()->isConnected());
    ASSERT_TRUE(waitUntil([&] { return t.session.handled.contains("PING 9"); }));
    EXPECT_EQ(t.proxy.peer.receivedOn(0),
              "POST http://tunnel.example:80/ HTTP/1.1\r\nTarget: ns.example:7001\r\nProxy-Connection: Keep-Alive\r\n"
              "Connection: Keep-Alive\r\nPragma: no-cache\r\nTicket: 0\r\nHost: tunnel.example\r\nContent-Length: 8\r\n\r\n"
              "PING 1\r\n");
    EXPECT_EQ(t.session.httpProxyTicket(), QStringLiteral("TK-1"));
    ASSERT_TRUE(waitUntil([&] { return !t.session.isHTTPProxyPacketProcess(); }));

    // The adopted ticket travels from now on; a later, different one is ignored.
    ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 2\r\n")));
    ASSERT_TRUE(waitUntil([&] { return t.session.handled.contains("PONG-quick 10"); }));
    EXPECT_TRUE(t.proxy.peer.receivedOn(1).contains("\r\nTicket: TK-1\r\n"));
    EXPECT_EQ(t.session.httpProxyTicket(), QStringLiteral("TK-1"));
}

TEST(PLHTTPProxySession, PollSendsAnEmptyPostOnlyWhenNoneIsInFlight)
{
    TunnelSession t;
    t.proxy.holdReplies = true;
    t.proxy.replies = {reply("")};
    ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 1\r\n")));
    ASSERT_TRUE(waitUntil([&] { return t.proxy.peer.connections().size() == 1 && t.proxy.peer.connections()[0]->stage == 1; }));
    t.session.pollHTTPProxy();
    QCoreApplication::processEvents();
    EXPECT_EQ(t.proxy.peer.connections().size(), 1);

    t.proxy.peer.connections()[0]->socket->write(t.proxy.replies.takeFirst());
    ASSERT_TRUE(waitUntil([&] { return !t.session.isHTTPProxyPacketProcess(); }));
    t.session.pollHTTPProxy();
    ASSERT_TRUE(waitUntil([&] { return t.proxy.peer.connections().size() == 2 && t.proxy.peer.connections()[1]->stage == 1; }));
    EXPECT_TRUE(t.proxy.peer.receivedOn(1).endsWith("Content-Length: 0\r\n\r\n"));
}

// A list that comes in many replies asks for its rest once per line: one
// poll goes at a time, once the exchange under way has ended and every line
// of its reply is handled, however many lines asked and however many slices
// the reply is handled in.
TEST(PLHTTPProxySession, LinesThatWantTheRestFetchItWithOnePollAtATime)
{
    for (const int perSlice : {256, 7}) {
        SCOPED_TRACE(perSlice);
        TunnelSession t;
        t.session.setFramesPerSlice(perSlice);
        // Only the lines' fetches poll here, however slow the machine.
        t.session.stopTunnelPoll();
        t.proxy.holdReplies = true;
        ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("LIST 1\r\n")));
        ASSERT_TRUE(waitUntil([&] { return t.proxy.peer.connections().size() == 1 && t.proxy.peer.connections()[0]->stage == 1; }));
        // 200 lines of the reply each want the rest.
        QByteArray lines;
        for (int i = 0; i < 200; ++i)
            lines += "PING " + QByteArray::number(100 + i) + "\r\n";
        qsizetype handledWhenPolled = -1;
        t.session.onHandle = [&](PLRecvPacket &) {
            if (handledWhenPolled < 0 && t.session.isHTTPProxyPacketProcess())
                handledWhenPolled = t.session.handled.size();
            t.session.fetchThroughTunnel();
        };
        t.proxy.peer.connections()[0]->socket->write(reply(lines));
        ASSERT_TRUE(waitUntil([&] { return t.proxy.peer.connections().size() >= 2 && t.proxy.peer.connections()[1]->stage == 1; }));
        EXPECT_EQ(t.session.handled.size(), 200);
        // No line of the reply was handled with the poll already under way.
        EXPECT_EQ(handledWhenPolled, -1);
        EXPECT_TRUE(t.proxy.peer.receivedOn(1).endsWith("Content-Length: 0\r\n\r\n"));
        // That poll's reply brings the rest: the last line asks for nothing, and
        // a command sent after it is the next connection (no other poll came between).
        t.session.onHandle = {};
        t.proxy.peer.connections()[1]->socket->write(reply("PING 300\r\n"));
        ASSERT_TRUE(waitUntil([&] { return t.session.handled.contains(QStringLiteral("PING 300")); }));
        ASSERT_TRUE(waitUntil([&] { return !t.session.isHTTPProxyPacketProcess(); }));
        ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 2\r\n")));
        ASSERT_TRUE(waitUntil([&] { return t.proxy.peer.connections().size() >= 3 && t.proxy.peer.connections()[2]->stage == 1; }));
        EXPECT_EQ(t.proxy.peer.connections().size(), 3);
        EXPECT_TRUE(t.proxy.peer.receivedOn(2).endsWith("\r\n\r\nPING 2\r\n"));
    }
}

// With tunnel.batch 0, a burst of lines goes one exchange a line, the
// others waiting in order: through a proxy, exchanges on connections of their own may reach
// the server in any order, and a tunnel server may serve a ticket's
// exchanges one after another, so that posts made at once would wait there
// and run out of time. A line waits without an exchange (its time-out has
// not started), and no poll goes while lines wait.
TEST(PLHTTPProxySession, ABurstGoesOneExchangeAtATimeInOrder)
{
    TunnelSession t;
    // One line per POST, for a tunnel server that takes one command a POST.
    PLEndpoints endpoints = PLEndpoints::current();
    endpoints.tunnelBatch = 0;
    PLEndpoints::setCurrent(endpoints);
    t.proxy.holdReplies = true;
    const int lines = 10;
    for (int i = 1; i <= lines; ++i)
        ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING %1\r\n").arg(i)));
    EXPECT_EQ(t.session.tunnelQueueLength(), lines - 1);
    for (int n = 0; n < lines; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(waitUntil([&] { return t.proxy.peer.connections().size() > n && t.proxy.peer.connections()[n]->stage == 1; }));
        // Neither the poll nor a fetch goes ahead of the lines that wait.
        if (n < lines - 1) {
            t.session.pollHTTPProxy();
            t.session.fetchThroughTunnel();
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(t.proxy.peer.connections().size(), n + 1);
        EXPECT_EQ(t.session.tunnelQueueLength(), lines - 1 - n);
        t.proxy.peer.connections()[n]->socket->write(reply("PONG " + QByteArray::number(101 + n) + "\r\n", n == 0 ? "TK-1" : ""));
    }
    ASSERT_TRUE(waitUntil([&] { return t.session.handled.contains(QStringLiteral("PONG-quick %1").arg(100 + lines)); }));
    QStringList answers;
    for (const QString &line : std::as_const(t.session.handled))
        if (line.startsWith(QLatin1String("PONG")))
            answers << line;
    QStringList expected;
    for (int i = 1; i <= lines; ++i)
        expected << QStringLiteral("PONG-quick %1").arg(100 + i);
    EXPECT_EQ(answers, expected);
    // Each line went once, in order, with the ticket once it was given.
    for (int i = 1; i <= lines; ++i) {
        SCOPED_TRACE(i);
        const QByteArray request = t.proxy.peer.receivedOn(i - 1);
        EXPECT_TRUE(request.endsWith("\r\n\r\nPING " + QByteArray::number(i) + "\r\n")) << request.constData();
        if (i > 1) {
            EXPECT_TRUE(request.contains("\r\nTicket: TK-1\r\n")) << request.constData();
        }
    }
    // The fetch asked for while lines waited went with them: no poll followed.
    ASSERT_TRUE(waitUntil([&] { return !t.session.isHTTPProxyPacketProcess(); }));
    EXPECT_EQ(t.proxy.peer.connections().size(), lines);
}

namespace {

// The whole request of an exchange and its body, at the proxy.
struct Posted {
    QByteArray request;
    QByteArray body;
};

Posted postedOn(TunnelProxy &proxy, qsizetype n)
{
    const QByteArray request = proxy.peer.receivedOn(n);
    return {request, request.mid(request.indexOf("\r\n\r\n") + 4)};
}

// Waits for the n-th exchange (from 0) to be whole at the proxy.
bool exchangeArrived(TunnelProxy &proxy, qsizetype n)
{
    return waitUntil([&] {
        const auto c = proxy.peer.connections();
        return c.size() > n && c[n]->stage == 1;
    });
}

} // namespace

// The lines sent while an exchange is under way wait, and the next exchange
// carries every one of them in one POST, in order and each whole (a memo's
// line with its body), while the whole request, its header included, stays
// within tunnel.batch; a longer line goes alone, and 0 sends one line a POST.
// Content-Length counts the whole body. Neither the poll nor a fetch asked
// for meanwhile takes an exchange of its own.
TEST(PLHTTPProxySession, TheLinesThatWaitGoTogetherInOnePostWithinTheBound)
{
    const QByteArray first = "PING 1\r\n";
    const QByteArray memo = "CMSG 3 N 20\r\n" + QByteArray(20, 'm');
    const QList<QByteArray> waiting{"PING 2\r\n", memo, "MESG 4 " + QByteArray(600, 'x') + "\r\n", "PING 5\r\n"};
    // The request of a body of that many bytes, as the second exchange goes
    // (with the ticket the first reply gave).
    const auto requestSize = [](qsizetype bodyBytes) {
        return PLHTTPProxySession::requestSize(QStringLiteral("tunnel.example"), 80, QStringLiteral("ns.example:7001"),
                                               QStringLiteral("TK-1"), bodyBytes);
    };
    const qint64 twoFit = requestSize(waiting[0].size() + waiting[1].size());
    struct Case {
        const char *name;
        qint64 batch;
        QList<QByteArray> bodies; // of the exchanges after the first
    };
    const Case cases[] = {
        {"the default bound", PLEndpoints::kDefaultTunnelBatch, {waiting[0] + waiting[1] + waiting[2] + waiting[3]}},
        {"a bound that two lines meet exactly, the long line alone",
         twoFit,
         {waiting[0] + waiting[1], waiting[2], waiting[3]}},
        {"a byte less: the second line waits for the next", twoFit - 1,
         {waiting[0], waiting[1], waiting[2], waiting[3]}},
        {"0: one line a POST", 0, {waiting[0], waiting[1], waiting[2], waiting[3]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TunnelSession t;
        PLEndpoints endpoints = PLEndpoints::current();
        endpoints.tunnelBatch = c.batch;
        PLEndpoints::setCurrent(endpoints);
        t.session.stopTunnelPoll();
        t.proxy.holdReplies = true;
        ASSERT_TRUE(t.session.sendPacketString(QString::fromLatin1(first)));
        ASSERT_TRUE(exchangeArrived(t.proxy, 0));
        for (const QByteArray &line : waiting)
            ASSERT_TRUE(t.session.sendPacketString(QString::fromLatin1(line)));
        EXPECT_EQ(t.session.tunnelQueueLength(), waiting.size());
        t.session.pollHTTPProxy();
        t.session.fetchThroughTunnel();
        QCoreApplication::processEvents();
        EXPECT_EQ(t.proxy.peer.connections().size(), 1);
        t.proxy.peer.connections()[0]->socket->write(reply("", "TK-1"));
        for (qsizetype n = 0; n < c.bodies.size(); ++n) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(exchangeArrived(t.proxy, n + 1));
            const Posted posted = postedOn(t.proxy, n + 1);
            EXPECT_EQ(posted.body, c.bodies[n]);
            EXPECT_TRUE(posted.request.contains("\r\nContent-Length: " + QByteArray::number(c.bodies[n].size()) + "\r\n"));
            EXPECT_EQ(posted.request.size(), requestSize(posted.body.size()));
            // Within the bound, unless one line alone is longer.
            if (c.batch > 0 && !waiting.contains(posted.body)) {
                EXPECT_LE(posted.request.size(), c.batch);
            }
            t.proxy.peer.connections()[n + 1]->socket->write(reply(""));
        }
        ASSERT_TRUE(waitUntil([&] { return !t.session.isHTTPProxyPacketProcess(); }));
        // No poll came between, nor after: the fetch asked for went with the lines.
        EXPECT_EQ(t.proxy.peer.connections().size(), 1 + c.bodies.size());
    }
    PLEndpoints::setCurrent(PLEndpoints());
}

// The sign-out's LOUT never waits behind the poll: the tunnel server holds
// a poll until it has something (1.5 s), so LOUT, with the lines that wait,
// goes at once on an exchange of its own beside it, and the session goes
// once that exchange has ended, whatever the poll does. Behind an exchange
// that carries lines LOUT waits, and follows them in the next exchange.
// Nothing a reply brings after the sign-out is handled.
TEST(PLHTTPProxySession, TheSignOutGoesBesideAHeldPollAndAfterAnExchangeThatCarriesLines)
{
    struct Case {
        const char *name;
        bool pollUnderWay; // else a line's exchange
    };
    for (const Case c : {Case{"a poll under way", true}, Case{"a line's exchange under way", false}}) {
        SCOPED_TRACE(c.name);
        TunnelProxy proxy;
        proxy.holdReplies = true;
        QPointer<TestSession> session = tunnelSessionThrough(proxy.peer.port());
        session->stopTunnelPoll();
        if (c.pollUnderWay)
            session->pollHTTPProxy();
        else
            ASSERT_TRUE(session->sendPacketString(QStringLiteral("PING 1\r\n")));
        ASSERT_TRUE(exchangeArrived(proxy, 0));
        EXPECT_EQ(postedOn(proxy, 0).body, c.pollUnderWay ? QByteArray() : QByteArray("PING 1\r\n"));
        // A line sent meanwhile waits; then the sign-out.
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("PING 2\r\n")));
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("LOUT 3\r\n")));
        session->leaveTunnel();
        EXPECT_FALSE(session->sendPacketString(QStringLiteral("PING 4\r\n"))) << "nothing follows the sign-out";
        session->disposeAfterWriting(30000);
        ASSERT_TRUE(session->isDraining());
        bool drained = false;
        QObject::connect(session, &PLSession::drained, [&] { drained = true; });
        if (c.pollUnderWay) {
            // Beside the poll, which is still held.
            ASSERT_TRUE(exchangeArrived(proxy, 1));
            EXPECT_TRUE(proxy.peer.connections()[0]->isOpen());
        } else {
            QCoreApplication::processEvents();
            EXPECT_EQ(proxy.peer.connections().size(), 1) << "LOUT waits for the line's exchange";
            proxy.peer.connections()[0]->socket->write(reply("PING 91\r\n"));
            ASSERT_TRUE(exchangeArrived(proxy, 1));
        }
        EXPECT_EQ(postedOn(proxy, 1).body, QByteArray("PING 2\r\nLOUT 3\r\n"));
        ASSERT_TRUE(session);
        EXPECT_FALSE(drained);
        proxy.peer.connections()[1]->socket->write(reply("PING 92\r\n"));
        ASSERT_TRUE(waitUntil([&] { return !session; }));
        EXPECT_TRUE(drained);
        EXPECT_EQ(proxy.peer.connections().size(), 2);
        PLEndpoints::setCurrent(PLEndpoints());
    }
}

// What the replies bring once the sign-out has gone is not handled: the
// server has nothing more for a line that signed out.
TEST(PLHTTPProxySession, NothingARepliesBringsAfterTheSignOutIsHandled)
{
    TunnelSession t;
    t.session.stopTunnelPoll();
    t.proxy.holdReplies = true;
    t.session.pollHTTPProxy();
    ASSERT_TRUE(exchangeArrived(t.proxy, 0));
    ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("LOUT 1\r\n")));
    t.session.leaveTunnel();
    ASSERT_TRUE(exchangeArrived(t.proxy, 1));
    // The poll's reply, then LOUT's.
    t.proxy.peer.connections()[0]->socket->write(reply("PING 90\r\n", "TK-1"));
    t.proxy.peer.connections()[1]->socket->write(reply("PING 91\r\n"));
    // Both exchanges ended (each closes its connection when it does).
    ASSERT_TRUE(waitUntil([&] {
        const auto c = t.proxy.peer.connections();
        return !c[0]->isOpen() && !c[1]->isOpen() && !t.session.isHTTPProxyPacketProcess();
    }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(t.session.handled.isEmpty()) << t.session.handled.join(QLatin1Char(',')).toStdString();
}

namespace {

// The user's proxy in front of a tunnel server that serves exchanges in
// parallel and answers out of order: the first command exchange after the
// ticket is answered late, after any exchange that comes while it waits (or
// after a moment, when none comes). Each request's lines are noted with the
// number of replies that had gone out when it came.
struct OutOfOrderProxy
{
    struct Arrival {
        QByteArray lines;
        int repliesBefore = 0;
    };
    static constexpr int kHoldMs = 300;

    QObject context;
    QList<Arrival> arrivals;
    int repliesSent = 0;
    bool holdNext = false;
    FakeServer::Connection *held = nullptr;
    FakeServer peer{[this](FakeServer::Connection &c) {
        QByteArray line;
        if (!takeRequest(c, &line))
            return;
        arrivals.append({line, repliesSent});
        if (holdNext && !line.isEmpty()) {
            holdNext = false;
            held = &c;
            QTimer::singleShot(kHoldMs, &context, [this] { answerHeld(); });
            return;
        }
        answer(c);
        answerHeld();
    }};

    void answerHeld()
    {
        if (FakeServer::Connection *c = std::exchange(held, nullptr))
            answer(*c);
    }
    // "PONG tid" for each line with a tid, an empty reply for the poll; the
    // first reply gives the ticket.
    void answer(FakeServer::Connection &c)
    {
        QByteArray answers;
        for (const QByteArray &line : c.received.mid(c.received.indexOf("\r\n\r\n") + 4).split('\n')) {
            const QByteArray tid = line.trimmed().split(' ').value(1);
            if (!tid.isEmpty())
                answers += "PONG " + tid + "\r\n";
        }
        c.write(reply(answers, repliesSent == 0 ? "TK-1" : ""));
        ++repliesSent;
    }
};

} // namespace

// Lines sent in a row (the sign-in's status, the profile flags, the status
// the user then chose) reach the server in the order they were sent, even
// through a proxy and tunnel that serve exchanges in parallel and answer
// them out of order: an exchange starts only once the one before it has its
// reply (the lines sent meanwhile go together in the next).
TEST(PLHTTPProxySession, LinesReachTheServerInTheOrderSentThroughAProxyThatAnswersOutOfOrder)
{
    OutOfOrderProxy proxy;
    PLEndpoints endpoints;
    endpoints.tunnelHost = QStringLiteral("tunnel.example");
    PLEndpoints::setCurrent(endpoints);
    TestSession session;
    session.setHostAddress(QStringLiteral("ns.example"), 7001);
    session.setProxyMode(PLSession::HTTPTunnel, QStringLiteral("127.0.0.1"), proxy.peer.port(), {}, {});
    // The ticket first.
    ASSERT_TRUE(session.sendPacketString(QStringLiteral("PING 5\r\n")));
    ASSERT_TRUE(waitUntil([&] { return session.handled.contains(QStringLiteral("PONG-quick 5")); }));
    ASSERT_TRUE(waitUntil([&] { return !session.isHTTPProxyPacketProcess(); }));

    proxy.holdNext = true;
    const QList<QByteArray> lines{"ONST 6 1 0 0 0", "CPRM 7 0", "ONST 8 2 0 0 0"};
    for (const QByteArray &line : lines)
        ASSERT_TRUE(session.sendPacketString(QString::fromLatin1(line + "\r\n")));
    ASSERT_TRUE(waitUntil([&] { return session.handled.contains(QStringLiteral("PONG-quick 8")); }));
    // The first line alone; the two that waited for its reply together.
    ASSERT_EQ(proxy.arrivals.size(), 3);
    EXPECT_EQ(proxy.arrivals[1].lines, lines[0] + "\r\n");
    EXPECT_EQ(proxy.arrivals[2].lines, lines[1] + "\r\n" + lines[2] + "\r\n");
    // Each exchange came once every exchange before it had its reply.
    for (qsizetype i = 0; i < proxy.arrivals.size(); ++i)
        EXPECT_EQ(proxy.arrivals[i].repliesBefore, i) << i;
    EXPECT_EQ(session.handled.mid(session.handled.size() - 3),
              (QStringList{QStringLiteral("PONG-quick 6"), QStringLiteral("PONG-quick 7"), QStringLiteral("PONG-quick 8")}));
    PLEndpoints::setCurrent(PLEndpoints());
}

// A handler that lets the event loop run while its reply is framed (a window
// that waits for the user) holds nothing of the tunnel: that exchange has
// given its place back, so the 4-second poll goes on and a line sent
// meanwhile goes out; what they bring is framed once the handler returns,
// after the rest of the reply, and no reply is framed twice.
TEST(PLHTTPProxySession, AHandlerThatLetsTheEventLoopRunHoldsNothingOfTheTunnel)
{
    TunnelSession t;
    t.proxy.replies = {reply("PING 1\r\nPING 2\r\n", "TK-1"), reply("PING 3\r\n"), reply("PING 4\r\n")};
    bool polled = false;
    bool lineWent = false;
    t.session.onHandle = [&](PLRecvPacket &packet) {
        if (packet.tID() != 1)
            return;
        const auto exchanges = [&](qsizetype n) {
            return waitUntil([&] {
                const auto c = t.proxy.peer.connections();
                return c.size() >= n && c[n - 1]->stage == 1;
            });
        };
        t.session.pollHTTPProxy(); // the poll's timer, while the user thinks
        polled = exchanges(2);
        t.session.sendPacketString(QStringLiteral("PING 9\r\n"));
        lineWent = exchanges(3);
        // Both replies are in before the handler returns.
        waitUntil([&] { return t.proxy.replies.isEmpty() && !t.session.isHTTPProxyPacketProcess(); });
    };
    ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 0\r\n")));
    ASSERT_TRUE(waitUntil([&] { return t.session.handled.contains(QStringLiteral("PING 4")); }));
    EXPECT_TRUE(polled);
    EXPECT_TRUE(lineWent);
    EXPECT_TRUE(t.proxy.peer.receivedOn(1).endsWith("Content-Length: 0\r\n\r\n"));
    EXPECT_TRUE(t.proxy.peer.receivedOn(2).endsWith("\r\n\r\nPING 9\r\n"));
    EXPECT_EQ(t.session.handled, (QStringList{QStringLiteral("PING 1"), QStringLiteral("PING 2"), QStringLiteral("PING 3"),
                                              QStringLiteral("PING 4")}));
}

// A session drained after its sign-out still sends the lines that wait,
// then goes.
TEST(PLHTTPProxySession, LinesWaitingWhenTheSessionDrainsStillGo)
{
    TunnelProxy proxy;
    proxy.holdReplies = true;
    QPointer<TestSession> session = tunnelSessionThrough(proxy.peer.port());
    ASSERT_TRUE(session->sendPacketString(QStringLiteral("PING 1\r\n")));
    ASSERT_TRUE(session->sendPacketString(QStringLiteral("LOUT 2\r\n")));
    session->disposeAfterWriting(30000);
    ASSERT_TRUE(session->isDraining());
    ASSERT_TRUE(waitUntil([&] { return proxy.peer.connections().size() == 1 && proxy.peer.connections()[0]->stage == 1; }));
    // The sign-out waits for its turn.
    QCoreApplication::processEvents();
    EXPECT_EQ(proxy.peer.connections().size(), 1);
    EXPECT_TRUE(proxy.peer.receivedOn(0).endsWith("\r\n\r\nPING 1\r\n"));
    proxy.peer.connections()[0]->socket->write(reply(""));
    ASSERT_TRUE(waitUntil([&] { return proxy.peer.connections().size() == 2 && proxy.peer.connections()[1]->stage == 1; }));
    EXPECT_TRUE(proxy.peer.receivedOn(1).endsWith("\r\n\r\nLOUT 2\r\n"));
    ASSERT_TRUE(session);
    proxy.peer.connections()[1]->socket->write(reply(""));
    ASSERT_TRUE(waitUntil([&] { return !session; }));
    EXPECT_EQ(proxy.peer.connections().size(), 2);
    PLEndpoints::setCurrent(PLEndpoints());
}

// An exchange that fails loses the tunnel: a reply the proxy answers itself
// (a restart: 503), one cut short, one that never comes (its time-out).
// Reported once, the lines that waited behind it are dropped, and nothing
// more goes through it (a sign-out would only fail again) until the session
// connects anew.
TEST(PLHTTPProxySession, AFailedExchangeLosesTheTunnelOnceAndNothingMoreGoesThroughIt)
{
    struct Case {
        const char *name;
        QByteArray answer; // written to the exchange, which is then closed
        bool close;
    };
    const Case cases[] = {
        {"503 from the proxy", "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n", false},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nPING 3", true},
        {"no reply in time", {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TunnelSession t;
        PLEndpoints endpoints = PLEndpoints::current();
        endpoints.tunnelTimeout = 1;
        PLEndpoints::setCurrent(endpoints);
        t.proxy.holdReplies = true;
        int failures = 0;
        const auto token = NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(notifications::kSessionConnectionFailed), &t.session,
            [&](const Notification &) { ++failures; });
        t.proxy.replies = {reply("", "TK-1")};
        ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 0\r\n")));
        ASSERT_TRUE(waitUntil([&] { return t.proxy.peer.connections().size() == 1 && t.proxy.peer.connections()[0]->stage == 1; }));
        t.proxy.peer.connections()[0]->socket->write(t.proxy.replies.takeFirst());
        ASSERT_TRUE(waitUntil([&] { return !t.session.isHTTPProxyPacketProcess(); }));
        ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 1\r\n")));
        ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 2\r\n")));
        ASSERT_TRUE(waitUntil([&] { return t.proxy.peer.connections().size() == 2 && t.proxy.peer.connections()[1]->stage == 1; }));
        if (!c.answer.isEmpty())
            t.proxy.peer.connections()[1]->socket->write(c.answer);
        if (c.close)
            t.proxy.peer.connections()[1]->socket->disconnectFromHost();
        ASSERT_TRUE(waitUntil([&] { return failures > 0; }));
        EXPECT_TRUE(t.session.isTunnelLost());
        EXPECT_EQ(failures, 1);
        // The line that waited never left; the failed exchange's may have.
        EXPECT_EQ(t.session.linesNeverSent(), QList<QString>{QStringLiteral("PING 2\r\n")});
        EXPECT_EQ(t.session.linesMayNotHaveArrived(), QList<QString>{QStringLiteral("PING 1\r\n")});
        EXPECT_FALSE(t.session.isHTTPProxyPacketProcess());
        EXPECT_FALSE(t.session.isLineOpen());
        EXPECT_FALSE(t.session.handled.contains(QStringLiteral("PING 3")));
        // The line that waited never went; no more lines, and no poll.
        EXPECT_FALSE(t.session.sendPacketString(QStringLiteral("LOUT 3\r\n")));
        t.session.pollHTTPProxy();
        t.session.fetchThroughTunnel();
        QCoreApplication::processEvents();
        EXPECT_EQ(t.proxy.peer.connections().size(), 2);
        NotificationCenter::defaultCenter().removeObserver(token);

        // Connected anew, the session posts again.
        t.session.disconnect();
        t.session.setHostAddress(QStringLiteral("ns.example"), 7001);
        ASSERT_TRUE(t.session.connect());
        EXPECT_TRUE(t.session.linesNeverSent().isEmpty());
        EXPECT_TRUE(t.session.linesMayNotHaveArrived().isEmpty());
        EXPECT_FALSE(t.session.isTunnelLost());
        EXPECT_TRUE(t.session.isLineOpen());
        ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 4\r\n")));
        ASSERT_TRUE(waitUntil([&] { return t.proxy.peer.connections().size() == 3 && t.proxy.peer.connections()[2]->stage == 1; }));
    }
}

// Through the tunnel LOUT is an exchange like any other: logging out stops
// the polls but lets the exchange run, and a session dropped then goes once
// the exchange has ended, not before.
TEST(PLHTTPProxySession, LogoutLetsTheLOUTExchangeEnd)
{
    TunnelProxy proxy;
    proxy.holdReplies = true;
    proxy.replies = {reply("")};
    QPointer<PLDPSession> session = dpSessionThrough(proxy.peer.port());
    ASSERT_TRUE(session->canSignOut());
    ASSERT_TRUE(session->logout());
    session->disposeAfterWriting(10000);
    ASSERT_TRUE(session->isDraining());
    bool drained = false;
    QObject::connect(session, &PLSession::drained, [&] { drained = true; });
    ASSERT_TRUE(waitUntil([&] { return proxy.peer.connections().size() == 1 && proxy.peer.connections()[0]->stage == 1; }));
    EXPECT_TRUE(proxy.peer.receivedOn(0).endsWith("\r\n\r\nLOUT 1\r\n"));
    // The exchange is still on: the session waits for it, and polls nothing.
    session->pollHTTPProxy();
    QCoreApplication::processEvents();
    EXPECT_EQ(proxy.peer.connections().size(), 1);
    EXPECT_FALSE(drained);
    ASSERT_TRUE(session);
    proxy.peer.connections()[0]->socket->write(proxy.replies.takeFirst());
    ASSERT_TRUE(waitUntil([&] { return !session; }));
    EXPECT_TRUE(drained);
    EXPECT_EQ(proxy.peer.connections().size(), 1);
    PLEndpoints::setCurrent(PLEndpoints());
}

TEST(PLHTTPProxySession, UnreachableProxyIsRetriedABoundedNumberOfTimes)
{
    LogCapture log;
    quint16 closedPort = 0;
    {
        FakeServer reserved;
        closedPort = reserved.port();
    }
    PLEndpoints endpoints;
    endpoints.tunnelHost = QStringLiteral("tunnel.example");
    endpoints.tunnelAttempts = 3;
    PLEndpoints::setCurrent(endpoints);
    TestSession session;
    session.setHostAddress(QStringLiteral("ns.example"), 7001);
    session.setProxyMode(PLSession::HTTPTunnel, QStringLiteral("127.0.0.1"), closedPort, {}, {});
    bool failed = false;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(notifications::kSessionConnectionFailed), &session, [&](const Notification &) { failed = true; });
    ASSERT_TRUE(session.sendPacketString(QStringLiteral("PING 1\r\n")));
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(log.count(QStringLiteral("mHost = 127.0.0.1")), 3);
    EXPECT_EQ(log.count(QStringLiteral("portNo = %1").arg(closedPort)), 3);
    EXPECT_FALSE(session.isHTTPProxyPacketProcess());
    PLEndpoints::setCurrent(PLEndpoints());
}

namespace {

QByteArray refusedAsTooLarge()
{
    return "HTTP/1.1 413 Request Entity Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace

// A request the tunnel server refuses as too large (413) took nothing: its
// lines go again, in order, in requests of at most half its size from then
// on, and the line is kept. A line refused alone never leaves: it is told
// (tunnelLineRefused) and the lines after it go on.
TEST(PLHTTPProxySession, ARequestRefusedAsTooLargeGoesAgainFewerToARequest)
{
    TunnelSession t;
    t.session.stopTunnelPoll();
    t.proxy.holdReplies = true;
    int failures = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(notifications::kSessionConnectionFailed), &t.session, [&](const Notification &) { ++failures; });
    QList<QByteArray> lines;
    for (int i = 1; i <= 5; ++i)
        lines << "PING " + QByteArray::number(i) + " " + QByteArray(1000, char('a' + i)) + "\r\n";
    ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 0\r\n")));
    ASSERT_TRUE(exchangeArrived(t.proxy, 0));
    for (const QByteArray &line : lines)
        ASSERT_TRUE(t.session.sendPacketString(QString::fromLatin1(line)));
    t.proxy.peer.connections()[0]->socket->write(reply("", "TK-1"));
    ASSERT_TRUE(exchangeArrived(t.proxy, 1));
    EXPECT_EQ(postedOn(t.proxy, 1).body, lines[0] + lines[1] + lines[2] + lines[3] + lines[4]);
    const qsizetype refusedSize = postedOn(t.proxy, 1).request.size();
    t.proxy.peer.connections()[1]->socket->write(refusedAsTooLarge());
    // Half the size: two of the five lines a request, in order.
    const QList<QByteArray> again{lines[0] + lines[1], lines[2] + lines[3], lines[4]};
    for (qsizetype n = 0; n < again.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(exchangeArrived(t.proxy, n + 2));
        const Posted posted = postedOn(t.proxy, n + 2);
        EXPECT_EQ(posted.body, again[n]);
        EXPECT_LE(posted.request.size(), refusedSize / 2);
        t.proxy.peer.connections()[n + 2]->socket->write(reply(""));
    }
    ASSERT_TRUE(waitUntil([&] { return !t.session.isHTTPProxyPacketProcess(); }));
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(t.session.isTunnelLost());
    EXPECT_TRUE(t.session.refusedLines.isEmpty());

    // One line alone refused: it is told, and the line goes on.
    ASSERT_TRUE(t.session.sendPacketString(QString::fromLatin1(lines[0] + lines[1])));
    ASSERT_TRUE(exchangeArrived(t.proxy, 5));
    ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 9\r\n")));
    t.proxy.peer.connections()[5]->socket->write(refusedAsTooLarge());
    ASSERT_TRUE(exchangeArrived(t.proxy, 6));
    EXPECT_EQ(postedOn(t.proxy, 6).body, QByteArray("PING 9\r\n"));
    EXPECT_EQ(t.session.refusedLines, QStringList{QString::fromLatin1(lines[0] + lines[1])});
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(t.session.isLineOpen());
    NotificationCenter::defaultCenter().removeObserver(token);
}

// After the sign-out no reply is read, so a failed exchange costs only its
// own lines (they may or may not have arrived): the lines after it, LOUT
// among them, still go, and the drain ends with them. At the drain's bound,
// the exchange under way may yet arrive and the lines that wait never left.
TEST(PLHTTPProxySession, AfterTheSignOutAFailedExchangeCostsOnlyItsLines)
{
    struct Case {
        const char *name;
        QByteArray answer; // to the first exchange; empty: none before the bound
        QList<QString> mayNotHaveArrived, neverSent;
        int exchanges;
        bool timedOut;
    };
    const Case cases[] = {
        {"502 from the proxy", "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", {QStringLiteral("PING 1\r\n")}, {},
         2, false},
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\nPING", {QStringLiteral("PING 1\r\n")}, {}, 2, false},
        {"nothing before the drain's bound", {}, {QStringLiteral("PING 1\r\n")},
         {QStringLiteral("PING 2\r\n"), QStringLiteral("LOUT 3\r\n")}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TunnelProxy proxy;
        proxy.holdReplies = true;
        QPointer<TestSession> session = tunnelSessionThrough(proxy.peer.port());
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("PING 1\r\n")));
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("PING 2\r\n")));
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("LOUT 3\r\n")));
        session->leaveTunnel();
        session->disposeAfterWriting(c.timedOut ? 500 : 30000);
        ASSERT_TRUE(session->isDraining());
        DrainReport told;
        watchDrain(session, told);
        ASSERT_TRUE(exchangeArrived(proxy, 0));
        if (!c.answer.isEmpty()) {
            proxy.peer.connections()[0]->socket->write(c.answer);
            proxy.peer.connections()[0]->socket->disconnectFromHost();
            ASSERT_TRUE(exchangeArrived(proxy, 1));
            EXPECT_TRUE(proxy.peer.receivedOn(1).endsWith("\r\n\r\nPING 2\r\nLOUT 3\r\n"));
            proxy.peer.connections()[1]->socket->write(reply(""));
        }
        ASSERT_TRUE(waitUntil([&] { return told.drained; }));
        EXPECT_EQ(told.mayNot, c.mayNotHaveArrived);
        EXPECT_EQ(told.never, c.neverSent);
        EXPECT_EQ(told.timedOut, c.timedOut);
        ASSERT_TRUE(waitUntil([&] { return !session; }));
        EXPECT_EQ(proxy.peer.connections().size(), c.exchanges);
    }
    PLEndpoints::setCurrent(PLEndpoints());
}

// A lost tunnel still takes the sign-out: the tunnel server keeps the
// server's line of the ticket whatever became of one exchange, so LOUT goes
// on an exchange of its own (and nothing else does).
TEST(PLHTTPProxySession, ALostTunnelStillTakesTheSignOut)
{
    TunnelProxy proxy;
    proxy.holdReplies = true;
    QPointer<PLDPSession> session = dpSessionThrough(proxy.peer.port());
    ASSERT_TRUE(session->sendPacketString(QStringLiteral("CPRM 1 0\r\n")));
    ASSERT_TRUE(exchangeArrived(proxy, 0));
    proxy.peer.connections()[0]->socket->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return session->isTunnelLost(); }));
    EXPECT_FALSE(session->sendPacketString(QStringLiteral("CPRM 2 0\r\n")));
    ASSERT_TRUE(session->logout());
    session->disposeAfterWriting(10000);
    ASSERT_TRUE(session->isDraining());
    ASSERT_TRUE(exchangeArrived(proxy, 1));
    EXPECT_TRUE(proxy.peer.receivedOn(1).endsWith("\r\n\r\nLOUT 1\r\n"));
    proxy.peer.connections()[1]->socket->write(reply(""));
    ASSERT_TRUE(waitUntil([&] { return !session; }));
    EXPECT_EQ(proxy.peer.connections().size(), 2);
    PLEndpoints::setCurrent(PLEndpoints());
}

// A sign-out whose exchange fails (the proxy answers 502, or cuts it) goes
// once more, alone, within the drain's bound: the tunnel server keeps the
// server's line, and a server that never hears LOUT takes the user for
// present. A line that went with it in the failed exchange is not sent
// again (it may have arrived), and LOUT goes once more only once.
TEST(PLHTTPProxySession, ASignOutWhoseExchangeFailsGoesOnceMore)
{
    const QByteArray badGateway = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
    struct Case {
        const char *name;
        QByteArray secondAnswer; // to LOUT's second exchange
        QList<QString> mayNotHaveArrived;
    };
    const Case cases[] = {
        {"the second exchange answered", reply(""), {QStringLiteral("CPRM 2 0\r\n")}},
        {"the second exchange answered 502 too", badGateway,
         {QStringLiteral("CPRM 2 0\r\n"), QStringLiteral("LOUT 3\r\n")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TunnelProxy proxy;
        proxy.holdReplies = true;
        QPointer<PLDPSession> session = dpSessionThrough(proxy.peer.port());
        // CPRM 2 and LOUT wait for the first exchange, and go together.
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("CPRM 1 0\r\n")));
        ASSERT_TRUE(exchangeArrived(proxy, 0));
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("CPRM 2 0\r\n")));
        session->setMTid(3);
        ASSERT_TRUE(session->logout());
        session->disposeAfterWriting(10000);
        ASSERT_TRUE(session->isDraining());
        DrainReport told;
        watchDrain(session, told);
        proxy.peer.connections()[0]->socket->write(reply(""));
        ASSERT_TRUE(exchangeArrived(proxy, 1));
        EXPECT_TRUE(proxy.peer.receivedOn(1).endsWith("\r\n\r\nCPRM 2 0\r\nLOUT 3\r\n"));
        proxy.peer.connections()[1]->socket->write(badGateway);
        ASSERT_TRUE(exchangeArrived(proxy, 2));
        EXPECT_TRUE(proxy.peer.receivedOn(2).endsWith("\r\n\r\nLOUT 3\r\n"));
        proxy.peer.connections()[2]->socket->write(c.secondAnswer);
        ASSERT_TRUE(waitUntil([&] { return told.drained; }));
        EXPECT_EQ(told.mayNot, c.mayNotHaveArrived);
        EXPECT_TRUE(told.never.isEmpty());
        ASSERT_TRUE(waitUntil([&] { return !session; }));
        EXPECT_EQ(proxy.peer.connections().size(), 3);
    }
    PLEndpoints::setCurrent(PLEndpoints());
}

// An exchange that never reached the proxy (nothing listens there) sent
// nothing: its lines never left, signed in as after the sign-out, and the
// sign-out, tried once more, never left either.
TEST(PLHTTPProxySession, AnExchangeThatNeverReachedTheProxySentNothing)
{
    quint16 closedPort = 0;
    {
        FakeServer reserved;
        closedPort = reserved.port();
    }
    {
        SCOPED_TRACE("signed in");
        const std::unique_ptr<TestSession> session(tunnelSessionThrough(closedPort));
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("PING 1\r\n")));
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("PING 2\r\n")));
        ASSERT_TRUE(waitUntil([&] { return session->isTunnelLost(); }));
        EXPECT_EQ(session->linesNeverSent(), (QList<QString>{QStringLiteral("PING 1\r\n"), QStringLiteral("PING 2\r\n")}));
        EXPECT_TRUE(session->linesMayNotHaveArrived().isEmpty());
    }
    {
        SCOPED_TRACE("signing out");
        QPointer<PLDPSession> session = dpSessionThrough(closedPort);
        ASSERT_TRUE(session->sendPacketString(QStringLiteral("CPRM 1 0\r\n")));
        session->setMTid(2);
        ASSERT_TRUE(session->logout());
        session->disposeAfterWriting(10000);
        ASSERT_TRUE(session->isDraining());
        DrainReport told;
        watchDrain(session, told);
        ASSERT_TRUE(waitUntil([&] { return told.drained; }));
        EXPECT_EQ(told.never, (QList<QString>{QStringLiteral("CPRM 1 0\r\n"), QStringLiteral("LOUT 2\r\n")}));
        EXPECT_TRUE(told.mayNot.isEmpty());
    }
    PLEndpoints::setCurrent(PLEndpoints());
}

// The server ended the line (a login elsewhere): nothing more goes through
// the tunnel, and what it carried is sorted, in the order sent. The lines of
// the exchange whose reply brought the end may have reached the server
// before it ended the line, or not; so may those of the exchange under way
// (its reply is not waited for); those that waited never left.
TEST(PLHTTPProxySession, TheServersEndOfTheLineSortsWhatTheTunnelCarried)
{
    TunnelSession t;
    t.proxy.holdReplies = true;
    bool ended = false;
    ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 1\r\n")));
    ASSERT_TRUE(exchangeArrived(t.proxy, 0));
    ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 2\r\n")));
    // PING 2 goes once PING 1's reply is in, before that reply is framed:
    // PING 3 waits for it.
    t.session.onHandle = [&](PLRecvPacket &packet) {
        if (packet.tID() == 9) {
            ASSERT_TRUE(t.session.sendPacketString(QStringLiteral("PING 3\r\n")));
            ended = t.session.endTunnel();
        }
    };
    t.proxy.peer.connections()[0]->socket->write(reply("PING 9\r\n"));
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_TRUE(t.session.isTunnelLost());
    EXPECT_FALSE(t.session.isLineOpen());
    EXPECT_EQ(t.session.linesMayNotHaveArrived(),
              (QList<QString>{QStringLiteral("PING 1\r\n"), QStringLiteral("PING 2\r\n")}));
    EXPECT_EQ(t.session.linesNeverSent(), QList<QString>{QStringLiteral("PING 3\r\n")});
    EXPECT_FALSE(t.session.isHTTPProxyPacketProcess());
    // Nothing more goes, and nothing is reported.
    EXPECT_FALSE(t.session.sendPacketString(QStringLiteral("PING 4\r\n")));
    EXPECT_FALSE(t.session.endTunnel());
    QCoreApplication::processEvents();
    EXPECT_EQ(t.proxy.peer.connections().size(), 2);
    EXPECT_FALSE(t.session.handled.contains(QStringLiteral("lost")));
}
