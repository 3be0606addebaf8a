// Connecting through proxies: SOCKS4 (our own handshake), SOCKS5 with user
// and password, and HTTPS CONNECT, each against a small proxy written here,
// with refusals and replies cut short.
#include "FakeServer.h"
#include "Net/PLSocks4Handshake.h"
#include "SocketRecorder.h"
#include "TestSession.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;

namespace {

// Sent in the same write as a granted handshake, so the client must pass on bytes that follow the
// proxy's reply to the first read instead of dropping them. The trailing CRLF is what lets
// connectThrough's single read end on it.
const QByteArray kWelcome = "WELCOME\r\n";

// How a fake proxy answers the handshake.
enum class Answer { Grant, Refuse, CutShort, Garbage };

// Holds what connectThrough observed. connected stays false and received stays empty when
// connectToHost will not start or the handshake fails.
struct Outcome
{
    bool connected = false;
    QByteArray received;
    // Copied from recorder.lastError at the end whether or not the connection succeeded.
    std::optional<AsyncSocketError> error;
};

// Connects through the proxy to 127.0.0.1:4242 (the proxy itself plays the
// target) and reads what arrives after the handshake.
Outcome connectThrough(const AsyncSocketProxy &proxy, const QString &target = QStringLiteral("127.0.0.1"))
{
    // The recorder is the socket's constructor argument and is then given the proxy settings and
    // that socket. Both are locals, so they live exactly as long as this one connection attempt.
    SocketRecorder recorder;
    AsyncSocket socket(&recorder);
    recorder.proxy = proxy;
    recorder.proxyTarget = &socket;
    Outcome outcome;
    // If the connect cannot even start, the outcome reports no connection and leaves error empty,
    // since lastError is not read on this path.
    if (!socket.connectToHost(target, 4242, 5))
        return outcome;
    // Waiting for either event means a refused or cut-short handshake ends the wait through
    // didDisconnect instead of running out the wait's time.
    waitUntil([&] { return recorder.events.contains("didConnect") || recorder.events.contains("didDisconnect"); });
    outcome.connected = recorder.events.contains("didConnect");
    if (outcome.connected) {
        // kWelcome ends in CRLF, so this one read takes the whole greeting even when it arrived
        // glued to the proxy's reply.
        socket.readDataToData(AsyncSocket::CRLFData(), 5, 1);
        waitUntil([&] { return !recorder.reads.isEmpty() || recorder.events.contains("didDisconnect"); });
        outcome.received = recorder.received;
    }
    outcome.error = recorder.lastError;
    return outcome;
}

} // namespace

// The request is version 4, command 1, a big-endian port, a big-endian IPv4 address, the user id
// and a closing zero. For 0x7F000001, port 0x1092 and "bob" that is 8 + 3 + 1 = 12 bytes. With no
// user it is 8 + 1 = 9.
TEST(PLSocks4Handshake, RequestAndReply)
{
    EXPECT_EQ(PLSocks4Handshake::request(0x7F000001, 0x1092, "bob"),
              QByteArray("\x04\x01\x10\x92\x7f\x00\x00\x01" "bob\x00", 12));
    EXPECT_EQ(PLSocks4Handshake::request(0x0A000002, 80), QByteArray("\x04\x01\x00\x50\x0a\x00\x00\x02\x00", 9));

    struct Case
    {
        QByteArray bytes;
        PLSocks4Handshake::Reply::Status status;
        int code;
    };
    // Replies are 8 bytes and the second byte is reported as code (0x5a is 90, 0x5b is 91, 0x5d is
    // 93). Fewer than 8 bytes give NeedMore with code 0. A nonzero first byte gives Malformed with
    // code 0. An unlisted code such as 7 is Malformed but still reported.
    const Case cases[] = {
        {QByteArray("\x00\x5a\x00\x00\x00\x00\x00\x00", 8), PLSocks4Handshake::Reply::Granted, 90},
        {QByteArray("\x00\x5b\x00\x00\x00\x00\x00\x00", 8), PLSocks4Handshake::Reply::Refused, 91},
        {QByteArray("\x00\x5d\x00\x00\x00\x00\x00\x00", 8), PLSocks4Handshake::Reply::Refused, 93},
        {QByteArray("\x00\x5a\x00", 3), PLSocks4Handshake::Reply::NeedMore, 0},
        {QByteArray("\x04\x5a\x00\x00\x00\x00\x00\x00", 8), PLSocks4Handshake::Reply::Malformed, 0},
        {QByteArray("\x00\x07\x00\x00\x00\x00\x00\x00", 8), PLSocks4Handshake::Reply::Malformed, 7},
    };
    for (const Case &c : cases) {
        const auto reply = PLSocks4Handshake::parseReply(c.bytes);
        EXPECT_EQ(reply.status, c.status) << c.bytes.toHex().toStdString();
        EXPECT_EQ(reply.code, c.code);
    }
}

// Each case starts its own fake proxy and ends with the SOCKS4 error domain on every failure.
TEST(AsyncSocketProxies, Socks4)
{
    struct Case
    {
        const char *name;
        Answer answer;
        QString target;
        bool connects;
    };
    const Case cases[] = {
        {"granted, data follows in the same packet", Answer::Grant, QStringLiteral("127.0.0.1"), true},
        {"granted for a name we resolve ourselves", Answer::Grant, QStringLiteral("localhost"), true},
        {"refused", Answer::Refuse, QStringLiteral("127.0.0.1"), false},
        {"reply cut short", Answer::CutShort, QStringLiteral("127.0.0.1"), false},
        {"not a SOCKS4 reply", Answer::Garbage, QStringLiteral("127.0.0.1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray request;
        FakeServer proxy([&](FakeServer::Connection &conn) {
            // The proxy answers only once, at stage 0, after a whole request has arrived: at least
            // 9 bytes and a zero after the user id, which starts at offset 8. For user "me" that
            // is 8 + 2 + 1 = 11 bytes.
            if (conn.stage != 0 || conn.received.size() < 9 || conn.received.indexOf('\0', 8) < 0)
                return;
            conn.stage = 1;
            // Captured before answering so the request can be checked even in the cases where the
            // client then fails.
            request = conn.received;
            switch (c.answer) {
            // The greeting travels in the same write as the 8-byte reply, which tests that bytes
            // after the reply are kept.
            case Answer::Grant: conn.socket->write(QByteArray("\x00\x5a\x00\x00\x00\x00\x00\x00", 8) + kWelcome); break;
            case Answer::Refuse: conn.socket->write(QByteArray("\x00\x5b\x00\x00\x00\x00\x00\x00", 8)); break;
            case Answer::CutShort:
                // Three of the eight reply bytes and then a close, so the parser can only report
                // NeedMore before the connection ends.
                conn.socket->write(QByteArray("\x00\x5a\x00", 3));
                conn.socket->disconnectFromHost();
                break;
            // An HTTP status line where a SOCKS4 reply belongs; its first byte is not zero, which
            // makes the reply Malformed.
            case Answer::Garbage: conn.socket->write("HTTP/1.1 400 Bad\r\n\r\n"); break;
            }
        });
        const Outcome outcome =
            connectThrough({AsyncSocketProxy::Type::Socks4, QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("me"), {}}, c.target);
        EXPECT_EQ(request, QByteArray("\x04\x01\x10\x92\x7f\x00\x00\x01me\x00", 11));
        EXPECT_EQ(outcome.connected, c.connects);
        if (c.connects) {
            EXPECT_EQ(outcome.received, kWelcome);
        } else {
            ASSERT_TRUE(outcome.error.has_value());
            EXPECT_EQ(outcome.error->domain, QStringLiteral("SOCKSErrorDomain"));
        }
    }
}

// The fake proxy walks three stages over one buffer: method choice, user and password, then the
// CONNECT request. It removes each message's bytes before looking for the next, so several
// messages can arrive in one read.
TEST(AsyncSocketProxies, Socks5WithUserAndPassword)
{
    struct Case
    {
        const char *name;
        Answer answer;
        bool connects;
    };
    const Case cases[] = {
        {"accepted", Answer::Grant, true},
        {"wrong password refused", Answer::Refuse, false},
        {"reply cut short", Answer::CutShort, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray credentials;
        QByteArray connectRequest;
        FakeServer proxy([&](FakeServer::Connection &conn) {
            QByteArray &in = conn.received;
            // The first message is version, a count n, then n method bytes, and the proxy waits
            // for all of them. It picks method 2 when it is offered, otherwise 0xff.
            if (conn.stage == 0 && in.size() >= 2 && in.size() >= 2 + quint8(in[1])) {
                const QByteArray methods = in.mid(2, quint8(in[1]));
                in.remove(0, 2 + methods.size());
                conn.stage = 1;
                conn.socket->write(methods.contains('\x02') ? QByteArray("\x05\x02", 2) : QByteArray("\x05\xff", 2));
            }
            if (conn.stage == 1 && in.size() >= 2) {
                const int userLength = quint8(in[1]);
                // Two checks are needed because the password length byte at 2 + userLength is
                // readable only once 3 + userLength bytes are in. For "alice"/"secret" the message
                // is 1 + 1 + 5 + 1 + 6 = 14 bytes.
                if (in.size() < 3 + userLength || in.size() < 3 + userLength + quint8(in[2 + userLength]))
                    return;
                const int passLength = quint8(in[2 + userLength]);
                credentials = in.left(3 + userLength + passLength);
                in.remove(0, credentials.size());
                conn.stage = 2;
                // A nonzero status refuses, and the close lets the client see the end as well.
                if (c.answer == Answer::Refuse) {
                    conn.socket->write(QByteArray("\x01\x01", 2));
                    conn.socket->disconnectFromHost();
                    return;
                }
                if (c.answer == Answer::CutShort) {
                    // Only the first of the two status bytes is sent, followed by a close.
                    conn.socket->write(QByteArray("\x01", 1));
                    conn.socket->disconnectFromHost();
                    return;
                }
                conn.socket->write(QByteArray("\x01\x00", 2));
            }
            // A CONNECT to an IPv4 address is a fixed 10 bytes (4 header, 4 address, 2 port), so
            // no length needs parsing.
            if (conn.stage == 2 && in.size() >= 10) {
                connectRequest = in.left(10);
                in.remove(0, 10);
                conn.stage = 3;
                // Success with an all-zero bound address, with the greeting in the same write.
                conn.socket->write(QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10) + kWelcome);
            }
        });
        // The fake accepts any password; only Answer decides the result, so "wrong" just changes
        // the captured credentials.
        const QString password = c.answer == Answer::Refuse ? QStringLiteral("wrong") : QStringLiteral("secret");
        const Outcome outcome = connectThrough(
            {AsyncSocketProxy::Type::Socks5, QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("alice"), password});
        // Version 1, user length 5, "alice", then the password's length and bytes.
        EXPECT_EQ(credentials, QByteArray("\x01\x05" "alice") + char(password.size()) + password.toLatin1());
        EXPECT_EQ(outcome.connected, c.connects);
        if (c.connects) {
            // CONNECT to the IPv4 address 127.0.0.1, port 4242.
            EXPECT_EQ(connectRequest, QByteArray("\x05\x01\x00\x01\x7f\x00\x00\x01\x10\x92", 10));
            EXPECT_EQ(outcome.received, kWelcome);
        } else {
            EXPECT_TRUE(outcome.error.has_value());
        }
    }
}

TEST(AsyncSocketProxies, HttpsConnect)
{
    struct Case
    {
        const char *name;
        Answer answer;
        bool connects;
    };
    const Case cases[] = {
        {"established", Answer::Grant, true},
        {"forbidden", Answer::Refuse, false},
        {"reply cut short", Answer::CutShort, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray request;
        // Answers once, after the blank line that ends the CONNECT request's headers.
        FakeServer proxy([&](FakeServer::Connection &conn) {
            if (conn.stage != 0 || !conn.received.contains("\r\n\r\n"))
                return;
            conn.stage = 1;
            request = conn.received;
            switch (c.answer) {
            // The greeting follows the response's blank line directly, so the client must hand
            // bytes past the headers to its first read.
            case Answer::Grant: conn.socket->write("HTTP/1.1 200 Connection established\r\n\r\n" + kWelcome); break;
            case Answer::Refuse: conn.socket->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n"); break;
            default:
                // The status line is cut inside its code and the connection is then closed.
                conn.socket->write("HTTP/1.1 2");
                conn.socket->disconnectFromHost();
                break;
            }
        });
        const Outcome outcome = connectThrough({AsyncSocketProxy::Type::HttpsConnect, QStringLiteral("127.0.0.1"), proxy.port(), {}, {}});
        // Only the start of the request line is checked, leaving the HTTP minor version and the
        // headers open.
        EXPECT_TRUE(request.startsWith("CONNECT 127.0.0.1:4242 HTTP/1.")) << request.toStdString();
        EXPECT_EQ(outcome.connected, c.connects);
        if (c.connects)
            EXPECT_EQ(outcome.received, kWelcome);
        else
            EXPECT_TRUE(outcome.error.has_value());
    }
}

// Goes through PLSession: the proxy mode set on the session alone decides which handshake the
// proxy sees first. This FakeServer has no handler, so it only records.
TEST(AsyncSocketProxies, SessionProxyModesChooseTheHandshake)
{
    struct Case
    {
        int mode;
        QByteArray firstBytes; // what the proxy sees first
    };
    const Case cases[] = {
        {PLSession::Socks4, QByteArray("\x04\x01", 2)},
        {PLSession::Socks5, QByteArray("\x05", 1)},
        // The tunnel opens no connection of its own: each line is a POST.
        {PLSession::HTTPTunnel, QByteArray("POST http://")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        FakeServer proxy;
        TestSession session;
        session.setProxyMode(c.mode, QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("u"), QStringLiteral("p"));
        session.setHostAddress(QStringLiteral("127.0.0.1"), 4242);
        ASSERT_TRUE(session.connect());
        session.sendPacketString(QStringLiteral("PING 1\r\n"));
        // receivedOn(0) is the first accepted connection. Asserting the wait makes a timeout fail
        // here instead of comparing a short buffer.
        ASSERT_TRUE(waitUntil([&] { return proxy.receivedOn(0).size() >= c.firstBytes.size(); }));
        EXPECT_TRUE(proxy.receivedOn(0).startsWith(c.firstBytes)) << proxy.receivedOn(0).toHex().toStdString();
        session.disconnect();
    }
}
