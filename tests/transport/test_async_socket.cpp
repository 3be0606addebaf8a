// AsyncSocket over loopback: connecting, listening, reads and writes with
// their time-outs and tags, and closing.
#include "FakeServer.h"
#include "LogCapture.h"
#include "Net/AsyncSocket.h"
#include "SocketRecorder.h"
#include "TestSupport.h"

#include <QTcpSocket>
#include <gtest/gtest.h>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace parley;
using namespace parley::test;

namespace {

// A listener on the loopback addresses and one client connected to it.
struct Pair
{
    // The recorders are declared before the sockets that take pointers to them, so they are built
    // first and destroyed last, after the sockets that report into them.
    SocketRecorder serverSide;
    SocketRecorder clientSide;
    AsyncSocket listener{&serverSide};
    AsyncSocket client{&clientSide};

    // Returns false at the first step that fails. On true, both ends have reported didConnect and
    // the accepted socket is at serverSide.accepted[0].
    bool open()
    {
        // Port 0 lets the system choose a free port; localPort4 reads back the one it chose.
        if (!listener.acceptOnInterface(QStringLiteral("localhost"), 0))
            return false;
        if (!client.connectToHost(QStringLiteral("127.0.0.1"), listener.localPort4(), 5))
            return false;
        // connectToHost returning true only means the connect has begun. Both ends report their
        // connection later, so the wait needs both didConnect events.
        return waitUntil([&] {
            return clientSide.events.contains(QStringLiteral("didConnect"))
                && serverSide.events.contains(QStringLiteral("didConnect"));
        });
    }
    // Valid only after open() returned true; before that, accepted is empty and at(0) has nothing
    // to return.
    AsyncSocket &server() { return *serverSide.accepted.at(0); }
};

// Bytes whose order shows: a lost, doubled or moved piece changes them.
QByteArray pattern(qsizetype size)
{
    // A fixed seed gives the same bytes on every run, so a failed comparison can be reproduced.
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 0x5eed;
    for (char &byte : bytes) {
        // Each step is a multiply-add on a 32-bit state that wraps modulo 2^32. Every byte is then
        // the top eight bits of the new state.
        state = state * 1664525u + 1013904223u;
        byte = char(state >> 24);
    }
    return bytes;
}

} // namespace

// One acceptOnInterface call listens on both the IPv4 and the IPv6 loopback under a single port
// number.
TEST(AsyncSocket, ListensOnOnePortForBothFamilies)
{
    SocketRecorder recorder;
    AsyncSocket listener(&recorder);
    ASSERT_TRUE(listener.acceptOnInterface(QStringLiteral("loopback"), 0));
    EXPECT_NE(listener.localPort4(), 0);
    EXPECT_EQ(listener.localPort4(), listener.localPort6());

    // Both connections use localPort6, even the IPv4 one. That works only because the earlier
    // check showed the two ports are equal.
    for (const char *address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        QTcpSocket peer;
        peer.connectToHost(QString::fromLatin1(address), listener.localPort6());
        ASSERT_TRUE(peer.waitForConnected(5000));
    }
    // Two accepts, one per family, prove that each family's listener takes connections.
    ASSERT_TRUE(waitUntil([&] { return recorder.accepted.size() == 2; }));
    // Once a socket is listening, it cannot listen again or connect. Both calls throw instead of
    // returning false.
    EXPECT_THROW(listener.acceptOnPort(0), AsyncSocketException);
    EXPECT_THROW(listener.connectToHost(QStringLiteral("127.0.0.1"), 1), AsyncSocketException);
}

TEST(AsyncSocket, AcceptedConnectionReportsInOrder)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // The listener reports the accept first, then the accepted socket goes through the same
    // willConnect/didConnect pair as the connecting end.
    EXPECT_EQ(pair.serverSide.events, (QStringList{"didAccept", "willConnect", "didConnect"}));
    EXPECT_EQ(pair.clientSide.events, (QStringList{"willConnect", "didConnect"}));
    EXPECT_EQ(pair.clientSide.connectedHost, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(pair.client.isConnected());
}

// Without a delegate, both calls throw rather than return false.
TEST(AsyncSocket, MisuseRaisesTheSocketException)
{
    AsyncSocket socket;
    EXPECT_THROW(socket.connectToHost(QStringLiteral("127.0.0.1"), 1), AsyncSocketException);
    EXPECT_THROW(socket.acceptOnPort(0), AsyncSocketException);
}

// The delegate refuses in willConnect. connectToHost then returns false with the canceled error
// filled in, and no disconnect is reported, since nothing was opened.
TEST(AsyncSocket, DelegateCanCancelTheConnect)
{
    SocketRecorder recorder;
    recorder.allowConnect = false;
    AsyncSocket socket(&recorder);
    AsyncSocketError error;
    EXPECT_FALSE(socket.connectToHost(QStringLiteral("127.0.0.1"), 1, 5, &error));
    EXPECT_EQ(error.code, AsyncSocketError::CanceledError);
    EXPECT_EQ(error.domain, QStringLiteral("AsyncSocketErrorDomain"));
    EXPECT_EQ(error.description, QStringLiteral("Connection canceled"));
    EXPECT_TRUE(socket.isDisconnected());
    EXPECT_EQ(recorder.events, QStringList{"willConnect"});
}

TEST(AsyncSocket, ReadsDeliverWhatArrivesWithTheirTags)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // The three reads are queued before any byte arrives and are served in queue order from one
    // write. "line\r\n" (6 bytes) goes to the CRLF read, "abcd" to the 4-byte read, and the
    // remaining "rest" to the read-any.
    pair.client.readDataToData(AsyncSocket::CRLFData(), -1, 11);
    pair.client.readDataToLength(4, -1, 12);
    pair.client.readDataWithTimeout(-1, 13);
    pair.server().writeData("line\r\nabcdrest", -1, 1);
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.reads.size() == 3; }));
    EXPECT_EQ(pair.clientSide.reads, (QList<QByteArray>{"line\r\n", "abcd", "rest"}));
    EXPECT_TRUE(pair.clientSide.events.contains("read:11"));
    EXPECT_TRUE(pair.clientSide.events.contains("read:13"));
    // lastBytesDone is the length of the last read completed, "rest": 4 bytes.
    EXPECT_EQ(pair.client.lastBytesDone(), 4);
}

// A burst far larger than the connection may hold for us arrives whole and
// in order, whether the limit was set before connecting or on the open socket.
TEST(AsyncSocket, BurstLargerThanTheReadBufferLimitArrivesWhole)
{
    struct Case {
        const char *what;
        qint64 limit;
        bool beforeConnecting;
    };
    const Case cases[] = {
        {"16 KB set before connecting", 16 * 1024, true},
        {"16 KB set on the open socket", 16 * 1024, false},
        {"64 KB set before connecting", 64 * 1024, true},
    };
    // The lines are appended until the total passes 400 KiB, which is at least 6 times the largest
    // limit tried (64 KiB).
    QByteArray lines;
    for (int i = 0; lines.size() < 400 * 1024; ++i)
        lines += "LIST 6 " + QByteArray::number(i) + " 5000 1100 b" + QByteArray::number(i) + "@parley.test\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Pair pair;
        if (c.beforeConnecting)
            pair.client.setReadBufferLimit(c.limit);
        ASSERT_TRUE(pair.open());
        if (!c.beforeConnecting)
            pair.client.setReadBufferLimit(c.limit);
        // A single read asks for all of it, so it completes only if no byte beyond the limit was
        // dropped or reordered.
        pair.client.readDataToLength(lines.size(), -1, 5);
        pair.server().writeData(lines, -1, 1);
        ASSERT_TRUE(waitUntil([&] { return pair.clientSide.reads.size() == 1; }));
        EXPECT_EQ(pair.clientSide.reads.at(0), lines);
    }
}

// A plain connection's socket buffers little; the bytes behind are read
// from the connection directly. Between what the socket buffered and what
// is read after it nothing may be lost, doubled or moved, on either end of
// a connection and for either kind of read, and lines around a bulk stream
// read as usual.
TEST(AsyncSocket, BulkStreamBetweenLinesArrivesWholeAndInOrder)
{
    // Four runs cover every pairing of the reading end (connecting or accepted) with the kind of
    // read (fixed-length or read-any).
    for (const bool acceptedEnd : {false, true}) {
        for (const bool readAny : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 end, %2 reads")
                             .arg(acceptedEnd ? "accepted" : "connecting", readAny ? "read-any" : "fixed-length")
                             .toStdString());
            Pair pair;
            ASSERT_TRUE(pair.open());
            AsyncSocket &reader = acceptedEnd ? pair.server() : pair.client;
            AsyncSocket &writer = acceptedEnd ? pair.client : pair.server();
            SocketRecorder &side = acceptedEnd ? pair.serverSide : pair.clientSide;
            // 5 MiB plus 7 bytes, so the bulk length is not a multiple of 1024.
            const QByteArray bulk = pattern(5 * 1024 * 1024 + 7);
            // All of it is on its way before the first read is asked for.
            writer.writeData("first line\r\n" + bulk + "last line\r\n", -1, 1);
            reader.readDataToData(AsyncSocket::CRLFData(), -1, 1);
            if (readAny) {
                // In read-any mode, each read-any is capped at the bulk bytes still due, so none
                // takes part of the last line. Once exactly 12 + bulk bytes are in, and a bulk
                // read has completed after the first line, the CRLF read with tag 3 is queued for
                // the last line.
                side.rearmReads = [&] {
                    if (side.received.size() < 12 + bulk.size())
                        reader.readDataWithTimeout(-1, 2, 12 + bulk.size() - side.received.size());
                    else if (side.reads.size() > 1 && side.received.size() == 12 + bulk.size())
                        reader.readDataToData(AsyncSocket::CRLFData(), -1, 3);
                };
            } else {
                reader.readDataToLength(bulk.size(), -1, 2);
                reader.readDataToData(AsyncSocket::CRLFData(), -1, 3);
            }
            // Tag 3 is only ever given to the last-line read, so its completion marks the end of
            // the stream in both modes.
            ASSERT_TRUE(waitUntil([&] { return side.events.contains("read:3"); }, 30000));
            EXPECT_EQ(side.reads.constFirst(), "first line\r\n");
            EXPECT_EQ(side.reads.constLast(), "last line\r\n");
            EXPECT_TRUE(side.received.mid(12, bulk.size()) == bulk);
            // 12 + 5,242,887 + 11 bytes: anything doubled or lost in the bulk part changes this
            // count.
            EXPECT_EQ(side.received.size(), 12 + bulk.size() + 11);
        }
    }
}

// Closing on an error hands over everything that arrived and was not
// delivered, also what waited in the connection behind the socket's small
// buffer.
TEST(AsyncSocket, ClosingOnAnErrorHandsOverEveryByteThatArrived)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // Within what loopback delivers at once, so all of it has arrived once
    // the writer is done.
    const QByteArray sent = pattern(40000);
    // No read is queued on the client, so every byte stays undelivered there.
    pair.server().writeData(sent, -1, 1);
    // The server's write completion stands for arrival here, because 40000 bytes fit in what
    // loopback delivers at once.
    ASSERT_TRUE(waitUntil([&] { return pair.serverSide.events.contains("wrote:1"); }));
    // The error close hands the undelivered bytes to the delegate, and they land in unread.
    pair.client.closeWithError(AsyncSocketError::socketError(AsyncSocketError::CanceledError));
    EXPECT_TRUE(pair.clientSide.unread == sent);
    EXPECT_EQ(pair.clientSide.unread.size(), sent.size());
}

TEST(AsyncSocket, LongWriteGoesOutInChunksWithProgress)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // A cyclic a–z fill, so a chunk delivered out of place changes the bytes.
    QByteArray data(10000, 'x');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char('a' + i % 26);
    // A pending read of exactly 10000 bytes on the server lets the whole write complete as one
    // delivery.
    pair.server().readDataToLength(10000, -1, 0);
    pair.client.writeData(data, -1, 9);
    ASSERT_TRUE(waitUntil([&] { return pair.serverSide.reads.size() == 1; }));
    EXPECT_EQ(pair.serverSide.reads.at(0), data);
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("wrote:9"); }));
    const QStringList writes = pair.clientSide.events.filter(QStringLiteral("wrote"));
    // 10000 bytes go out as 4096 + 4096, reported as partial progress, and then the last 1808,
    // reported as the completion.
    EXPECT_EQ(writes, (QStringList{"wrotePartial:9:4096", "wrotePartial:9:4096", "wrote:9"}));
}

namespace {
// Queues one more write when the first request is written.
struct ChainingRecorder : SocketRecorder
{
    // The bytes to write with tag 3, set before the first write completes.
    QByteArray next;
    void onSocketDidWriteDataWithTag(AsyncSocket *socket, long tag) override
    {
        SocketRecorder::onSocketDidWriteDataWithTag(socket, tag);
        // The write is queued from inside tag 1's completion, after tag 2 was already queued, so
        // it goes out after tag 2.
        if (tag == 1)
            socket->writeData(next, -1, 3);
    }
};

// Overload of pattern taking a starting character: each of the three writes gets its own alphabet
// range, so their order shows in the joined bytes.
QByteArray pattern(int size, char first)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char(first + i % 26);
    return data;
}
} // namespace

TEST(AsyncSocket, WritesQueuedMeanwhileOrFromTheCallbackGoOutInOrderWithProgress)
{
    SocketRecorder serverSide;
    ChainingRecorder clientSide;
    AsyncSocket listener(&serverSide);
    AsyncSocket client(&clientSide);
    ASSERT_TRUE(listener.acceptOnInterface(QStringLiteral("localhost"), 0));
    ASSERT_TRUE(client.connectToHost(QStringLiteral("127.0.0.1"), listener.localPort4(), 5));
    ASSERT_TRUE(waitUntil([&] { return serverSide.accepted.size() == 1 && client.isConnected(); }));
    const QByteArray first = pattern(10000, 'a');
    const QByteArray second = pattern(5000, 'A');
    clientSide.next = pattern(3000, '0');
    // 18000 = 10000 + 5000 + 3000: one read that completes only when all three writes have
    // arrived.
    serverSide.accepted.at(0)->readDataToLength(18000, -1, 0);
    client.writeData(first, -1, 1);
    client.writeData(second, -1, 2);
    ASSERT_TRUE(waitUntil([&] { return serverSide.reads.size() == 1; }));
    EXPECT_EQ(serverSide.reads.at(0), first + second + clientSide.next);
    ASSERT_TRUE(waitUntil([&] { return clientSide.events.contains("wrote:3"); }));
    // 10000 gives two partials and the completion; 5000 gives one 4096 partial and then the
    // completion; 3000 is under 4096, so it reports completion only.
    EXPECT_EQ(clientSide.events.filter(QStringLiteral("wrote")),
              (QStringList{"wrotePartial:1:4096", "wrotePartial:1:4096", "wrote:1", "wrotePartial:2:4096", "wrote:2",
                           "wrote:3"}));
}

TEST(AsyncSocket, EmptyWriteDoesNothing)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // An empty write raises no callback. The later tag 4 completing shows the queue moved past it.
    pair.client.writeData({}, -1, 3);
    pair.client.writeData("x", -1, 4);
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("wrote:4"); }));
    EXPECT_FALSE(pair.clientSide.events.contains("wrote:3"));
}

TEST(AsyncSocket, ReadPastItsMaximumClosesWithCode3)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // The fourth argument caps the read at 4 bytes. Six bytes with no CRLF among them exceed it.
    pair.client.readDataToData(AsyncSocket::CRLFData(), -1, 1, 4);
    pair.server().writeData("ABCDEF", -1, 0);
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("didDisconnect"); }));
    ASSERT_TRUE(pair.clientSide.lastError.has_value());
    EXPECT_EQ(pair.clientSide.lastError->code, AsyncSocketError::ReadMaxedOutError);
    // Nothing received is lost: the unread bytes are handed over in order.
    EXPECT_EQ(pair.clientSide.unread, "ABCDEF");
}

TEST(AsyncSocket, ReadTimeOutAsksTheDelegateThenCloses)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // A time-out of 0 expires at once, so the delegate is asked before any data could come.
    pair.client.readDataWithTimeout(0, 5);
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("didDisconnect"); }));
    EXPECT_EQ(pair.clientSide.events.filter("Timeout"), QStringList{"shouldTimeoutRead:5"});
    ASSERT_TRUE(pair.clientSide.lastError.has_value());
    EXPECT_EQ(pair.clientSide.lastError->code, AsyncSocketError::ReadTimeoutError);
    // Adjacent indexes: willDisconnect comes directly before didDisconnect, with no event between.
    EXPECT_EQ(pair.clientSide.events.indexOf("willDisconnect") + 1, pair.clientSide.events.indexOf("didDisconnect"));
}

TEST(AsyncSocket, ReadAfterDataGetsOneGracePeriodOnItsOwnSocketOnly)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // A read on the server's side completes with data...
    pair.server().readDataWithTimeout(-1, 1);
    pair.client.writeData("hello", -1, 0);
    ASSERT_TRUE(waitUntil([&] { return pair.serverSide.reads.size() == 1; }));
    // lastBytesDone is kept per socket: the server's read of "hello" sets 5 on the server only,
    // and the client stays at 0.
    ASSERT_EQ(pair.server().lastBytesDone(), 5);
    EXPECT_EQ(pair.client.lastBytesDone(), 0);

    // ...which must not excuse a time-out on the other socket.
    pair.client.readDataWithTimeout(0, 2);
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("didDisconnect"); }));
    EXPECT_EQ(pair.clientSide.lastError->code, AsyncSocketError::ReadTimeoutError);

    // On the server's own socket the first expiry only clears the mark.
    Pair other;
    ASSERT_TRUE(other.open());
    other.server().readDataWithTimeout(-1, 1);
    other.client.writeData("abc", -1, 0);
    ASSERT_TRUE(waitUntil([&] { return other.serverSide.reads.size() == 1; }));
    // After a read that got data, the first expiry on that same socket resets lastBytesDone to 0
    // and keeps waiting. The delegate is not asked, and the socket stays connected.
    other.server().readDataWithTimeout(0, 2);
    ASSERT_TRUE(waitUntil([&] { return other.server().lastBytesDone() == 0; }));
    EXPECT_FALSE(other.serverSide.events.contains("shouldTimeoutRead:2"));
    EXPECT_TRUE(other.server().isConnected());
}

TEST(AsyncSocket, DelegateCanExtendAReadTimeOut)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    int asked = 0;
    // Each time the delegate is asked, it extends the read by 0.01 s, so the read keeps expiring
    // and being renewed without closing.
    pair.clientSide.extendRead = 0.01;
    pair.client.readDataWithTimeout(0, 5);
    ASSERT_TRUE(waitUntil([&] {
        asked = int(pair.clientSide.events.filter("shouldTimeoutRead").size());
        return asked >= 2;
    }));
    EXPECT_TRUE(pair.client.isConnected());
    // With no extension, the next expiry closes the socket.
    pair.clientSide.extendRead = 0;
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("didDisconnect"); }));
}

TEST(AsyncSocket, PeerClosingCleanlyIsNoError)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    pair.client.readDataWithTimeout(-1, 1);
    // The peer's orderly close ends the client's pending read without producing an
    // AsyncSocketError.
    pair.server().disconnect();
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("didDisconnect"); }));
    EXPECT_TRUE(pair.clientSide.hadError);
    EXPECT_FALSE(pair.clientSide.lastError.has_value());
}

TEST(AsyncSocket, DisconnectAfterWritingFinishesQueuedWrites)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    pair.server().readDataToLength(6, -1, 0);
    pair.client.writeData("abc", -1, 1);
    pair.client.writeData("def", -1, 2);
    // The writes queued before this call still go out in order. The tag 3 write made after it is
    // dropped, so there is no wrote:3.
    pair.client.disconnectAfterWriting();
    pair.client.writeData("ignored", -1, 3);
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("didDisconnect"); }));
    EXPECT_EQ(pair.clientSide.events.filter("wrote"), (QStringList{"wrote:1", "wrote:2"}));
    EXPECT_FALSE(pair.clientSide.hadError);
    ASSERT_TRUE(waitUntil([&] { return pair.serverSide.reads.size() == 1; }));
    // The server's 6-byte read gets exactly the two completed writes and nothing of "ignored".
    EXPECT_EQ(pair.serverSide.reads.at(0), "abcdef");
}

TEST(AsyncSocket, ReadsAreIgnoredAfterDisconnectAfterReading)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // From here on, a new read is refused (nothing is left pending) and the socket goes on to
    // disconnect.
    pair.client.disconnectAfterReading();
    pair.client.readDataWithTimeout(-1, 1);
    EXPECT_FALSE(pair.client.hasPendingRead());
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("didDisconnect"); }));
}

TEST(AsyncSocket, CloseKeepsNothingAndCanConnectAgain)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    pair.client.readDataWithTimeout(-1, 1);
    // disconnect acts at once: the state and the final didDisconnect event are checked right after
    // the call, without waiting.
    pair.client.disconnect();
    EXPECT_TRUE(pair.client.isDisconnected());
    EXPECT_FALSE(pair.client.hasPendingRead());
    EXPECT_EQ(pair.clientSide.events.back(), QStringLiteral("didDisconnect"));
    pair.clientSide.events.clear();
    // The same object connects again after the close, to the still-open listener.
    ASSERT_TRUE(pair.client.connectToHost(QStringLiteral("127.0.0.1"), pair.listener.localPort4(), 5));
    ASSERT_TRUE(waitUntil([&] { return pair.clientSide.events.contains("didConnect"); }));
}

TEST(AsyncSocket, ConnectTimeOutClosesWithCode2)
{
    // A proxy that takes the connection and never answers keeps the connect open.
    FakeServer silent;
    SocketRecorder recorder;
    AsyncSocket socket(&recorder);
    // The proxy is handed out through the recorder to the socket named in proxyTarget. The silent
    // server accepts but never answers the SOCKS4 request, so the connect never completes.
    recorder.proxy = {AsyncSocketProxy::Type::Socks4, QStringLiteral("127.0.0.1"), silent.port(), {}, {}};
    recorder.proxyTarget = &socket;
    // A 0.05 s connect time-out ends in willDisconnect/didDisconnect with no didConnect between.
    ASSERT_TRUE(socket.connectToHost(QStringLiteral("127.0.0.1"), 9, 0.05));
    ASSERT_TRUE(waitUntil([&] { return recorder.events.contains("didDisconnect"); }));
    EXPECT_EQ(recorder.events, (QStringList{"willConnect", "willDisconnect", "didDisconnect"}));
    ASSERT_TRUE(recorder.lastError.has_value());
    EXPECT_EQ(recorder.lastError->code, AsyncSocketError::ConnectTimeoutError);
}

TEST(AsyncSocket, RefusedConnectReportsAnError)
{
    // The server is opened and destroyed in the inner scope, so its port is known and no longer
    // listened on.
    quint16 closedPort = 0;
    {
        FakeServer reserved;
        closedPort = reserved.port();
    }
    SocketRecorder recorder;
    AsyncSocket socket(&recorder);
    // true only means the attempt began. The refusal comes later, as a disconnect carrying an
    // error.
    ASSERT_TRUE(socket.connectToHost(QStringLiteral("127.0.0.1"), closedPort, 5));
    ASSERT_TRUE(waitUntil([&] { return recorder.events.contains("didDisconnect"); }));
    ASSERT_TRUE(recorder.lastError.has_value());
    EXPECT_FALSE(recorder.events.contains("didConnect"));
}

TEST(AsyncSocket, WriteFileFromAWorkerThreadWaitsUntilWritten)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    QByteArray data;
    for (int i = 0; i < 20000; ++i)
        data.append(char('0' + i % 10));
    pair.server().readDataToLength(data.size(), -1, 0);

    // -1 means that writeFile has not returned yet. The worker sets 1 or 0 when it does.
    std::atomic<int> result{-1};
    std::thread worker([&] { result = pair.client.writeFile(data, 10, 4) ? 1 : 0; });
    ASSERT_TRUE(waitUntil([&] { return result.load() != -1; }));
    worker.join();
    EXPECT_EQ(result.load(), 1);
    ASSERT_TRUE(waitUntil([&] { return pair.serverSide.reads.size() == 1; }));
    EXPECT_EQ(pair.serverSide.reads.at(0), data);
    // One write as far as the delegate is concerned.
    EXPECT_EQ(pair.clientSide.events.filter("wrote:4").size(), 1);

    pair.client.disconnect();
    // On a disconnected socket, writeFile returns false instead of blocking.
    std::thread late([&] { result = pair.client.writeFile(data, 10, 5) ? 1 : 0; });
    ASSERT_TRUE(waitUntil([&] { return result.load() == 0; }));
    late.join();
}

// An accept that fails for want of a descriptor (EMFILE) does not stop the
// listener for good: it takes connections again once descriptors are free.
TEST(AsyncSocket, ListenerTakesConnectionsAgainAfterRunningOutOfDescriptors)
{
    LogCapture log;
    SocketRecorder recorder;
    AsyncSocket listener(&recorder);
    ASSERT_TRUE(listener.acceptOnInterface(QStringLiteral("loopback"), 0));
    QTcpSocket client;
    // The client connects before the limit is lowered, so its own descriptor already exists. Only
    // the listener's accept needs a new one.
    client.connectToHost(QStringLiteral("127.0.0.1"), listener.localPort4());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free descriptor number is the limit: nothing more opens.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The listener tried to take the connection, and could not.
    const QString failed = QStringLiteral("cannot accept a connection on port %1").arg(listener.localPort4());
    // The wait ends on the failure logged for this port, or on an accept that slipped through.
    const bool triedWhileShort = waitUntil([&] { return log.contains(failed) || !recorder.accepted.empty(); }, 30000);
    const bool acceptedWhileShort = !recorder.accepted.empty();
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(triedWhileShort) << "no failed accept was reported";
    ASSERT_FALSE(acceptedWhileShort);
    // With descriptors free again, the same pending connection is accepted, which shows the
    // listener did not stop after the failure.
    EXPECT_TRUE(waitUntil([&] { return !recorder.accepted.empty(); }, 30000));
}
