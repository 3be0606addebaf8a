// A session that keeps its lines until the server is known to have read
// them, on real loopback connections: an answer confirms its line and those
// before it; a drain goes on reading until every line is confirmed, the
// server ends the line (cleanly, which confirms what it read, or with a
// reset, which confirms nothing) or its bound comes; what is not confirmed
// then, at a lost line or at a login elsewhere is told, by whether any of
// its bytes left.
#include "FakeServer.h"
#include "Log.h"
#include "LoopbackTcp.h"
#include "Sessions/PLKeptLines.h"
#include "TestSession.h"
#include "TestSupport.h"

#include <QPointer>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace parley;
using namespace parley::test;

namespace {

// "PING 1 xxx...\r\n" to "PING n ...": each a request of its own, padded to
// `bytes` bytes.
QList<QString> pings(int count, int bytes = 64)
{
    QList<QString> lines;
    for (int tid = 1; tid <= count; ++tid) {
        const QString head = QStringLiteral("PING %1 ").arg(tid);
        lines << head + QString(std::max<qsizetype>(1, bytes - head.size() - 2), QLatin1Char('x'))
                + QStringLiteral("\r\n");
    }
    return lines;
}

QList<QString> names(int from, int to)
{
    QList<QString> result;
    for (int tid = from; tid <= to; ++tid)
        result << QStringLiteral("PING %1").arg(tid);
    return result;
}

// A session that keeps its lines, connected to `port`; its answers (PONG n)
// are taken as the answers to its requests.
QPointer<TestSession> keepingSession(quint16 port, TestSession::DrainEnd drainEnd)
{
    QPointer<TestSession> session = new TestSession;
    session->setKeepsLinesUntilConfirmed(true);
    session->setDrainEnd(drainEnd);
    TestSession *raw = session;
    session->onHandle = [raw](PLRecvPacket &packet) { raw->pendingRequests().take(packet.tID()); };
    session->setHostAddress(QStringLiteral("127.0.0.1"), port);
    return session;
}

bool connectAndSend(TestSession &session, const QList<QString> &lines)
{
    if (!session.connect() || !waitUntil([&] { return session.handled.contains(QStringLiteral("connected")); }))
        return false;
    for (const QString &line : lines)
        if (!session.sendPacketString(line))
            return false;
    return true;
}

// Ends the connection at once with a reset.
void reset(QTcpSocket *socket)
{
    const linger abortive{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    socket->abort();
}

// Everything the connection waiting at `listener` carried, up to its end
// (or `timeoutMs` without a byte): accepted only now, it read nothing before.
QByteArray acceptAndReadToTheEnd(int listener, int timeoutMs)
{
    const int connection = ::accept(listener, nullptr, nullptr);
    QByteArray bytes;
    char buffer[65536];
    for (pollfd ready{connection, POLLIN, 0}; ::poll(&ready, 1, timeoutMs) > 0;) {
        const ssize_t got = ::read(connection, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(connection);
    return bytes;
}

struct AnswersCase {
    const char *name;
    int answered; // the server answers the first lines only
    QList<QString> mayNotHaveArrived;
};

void PrintTo(const AnswersCase &c, std::ostream *os) { *os << c.name; }

class DrainByAnswersTest : public ::testing::TestWithParam<AnswersCase>
{
};

} // namespace

// A drain that learns from the server's answers (a chat room's): it reads
// on after its last write and ends the writing side, so that the server,
// having read the last line, ends the line. Every line answered: the drain
// ends then, nothing told. Only the first three: the server's end ends the
// drain, well before its bound, and the last two lines (taken, sent and
// acknowledged by the systems) may not have arrived.
TEST_P(DrainByAnswersTest, TheDrainEndsOnceEveryLineIsAnsweredOrTheServerEndsTheLine)
{
    const AnswersCase &c = GetParam();
    FakeServer server([&](FakeServer::Connection &connection) {
        for (const QByteArray &line : connection.takeLines()) {
            const qint64 tid = line.split(' ').value(1).toLongLong();
            if (line.startsWith("PING ") && tid <= c.answered)
                connection.write("PONG " + QByteArray::number(tid) + "\r\n");
        }
        // Before the next read, which may meet the end of our stream (the
        // socket drops what it has not written once it has read the end).
        connection.socket->flush();
    });
    QPointer<TestSession> session = keepingSession(server.port(), TestSession::DrainEnd::Answers);
    const QList<QString> lines = pings(5);
    ASSERT_TRUE(connectAndSend(*session, lines));
    DrainReport told;
    watchDrain(session, told);
    session->disposeAfterWriting(30000);
    ASSERT_TRUE(session->isDraining());
    // The last lines leave at once, not held until the server acknowledges
    // the ones before them (which a server may delay by 40 ms).
    EXPECT_TRUE(session->mySocket()->isLowDelay());
    ASSERT_TRUE(waitUntil([&] { return told.drained; }, 30000));
    EXPECT_FALSE(told.timedOut);
    EXPECT_EQ(told.mayNot, c.mayNotHaveArrived);
    EXPECT_TRUE(told.never.isEmpty());
    EXPECT_EQ(server.receivedOn(0), lines.join(QString()).toUtf8());
    ASSERT_TRUE(waitUntil([&] { return !session; }));
}

INSTANTIATE_TEST_SUITE_P(Drain, DrainByAnswersTest,
                         ::testing::Values(AnswersCase{"every line answered", 5, {}},
                                           AnswersCase{"the first three answered", 3, names(4, 5)}),
                         [](const auto &info) { return caseName(info.param.name); });

namespace {

struct ServersCloseCase {
    const char *name;
    bool resets; // the server resets the line rather than end its stream
    QList<QString> mayNotHaveArrived;
};

void PrintTo(const ServersCloseCase &c, std::ostream *os) { *os << c.name; }

class DrainByServersCloseTest : public ::testing::TestWithParam<ServersCloseCase>
{
};

} // namespace

// A drain that learns from the server's close (the sign-out's): the server
// reads every line (nothing answers them) and ends the line. An end of
// stream shows it read all its system had acknowledged: nothing is told. A
// reset confirms nothing, whatever the systems took: every line may not have
// arrived. Either way the drain ends with the server's end, not its bound.
TEST_P(DrainByServersCloseTest, ACleanEndConfirmsWhatTheServerReadAndAResetNothing)
{
    const ServersCloseCase &c = GetParam();
    const QList<QString> lines = pings(5);
    const QByteArray all = lines.join(QString()).toUtf8();
    FakeServer server([&](FakeServer::Connection &connection) {
        if (connection.received.size() < all.size())
            return;
        if (c.resets)
            reset(connection.socket);
        else
            connection.close();
    });
    QPointer<TestSession> session = keepingSession(server.port(), TestSession::DrainEnd::ServersClose);
    ASSERT_TRUE(connectAndSend(*session, lines));
    DrainReport told;
    watchDrain(session, told);
    session->disposeAfterWriting(30000);
    ASSERT_TRUE(waitUntil([&] { return told.drained; }, 30000));
    EXPECT_FALSE(told.timedOut);
    EXPECT_EQ(told.mayNot, c.mayNotHaveArrived);
    EXPECT_TRUE(told.never.isEmpty());
    EXPECT_EQ(server.receivedOn(0), all);
}

INSTANTIATE_TEST_SUITE_P(Drain, DrainByServersCloseTest,
                         ::testing::Values(ServersCloseCase{"an end of stream", false, {}},
                                           ServersCloseCase{"a reset", true, names(1, 5)}),
                         [](const auto &info) { return caseName(info.param.name); });

// A drain that reaches its bound on a link that takes nothing more (a peer
// that reads nothing: the systems' buffers fill): no line is confirmed. The
// lines none of whose bytes the system had sent (in the program's buffers
// or the system's) never left, the others may not have arrived; each is
// named by its command word and tid, in the order sent. The line is reset
// then, so that what was not sent never leaves: the peer, reading at last,
// gets nothing of those that never left.
TEST(PLSession, ADrainAtItsBoundTellsEveryLineNotConfirmedByWhetherItLeft)
{
    sockaddr_in address;
    const int listener = listenOnLoopback(address);
    ASSERT_GE(listener, 0);
    QPointer<TestSession> session = keepingSession(ntohs(address.sin_port), TestSession::DrainEnd::Answers);
    // 16 MiB: far more than the systems buffer for a peer that reads nothing.
    const QList<QString> lines = pings(64, 256 * 1024);
    ASSERT_TRUE(connectAndSend(*session, lines));
    DrainReport told;
    watchDrain(session, told);
    session->disposeAfterWriting(1000);
    ASSERT_TRUE(session->isDraining());
    ASSERT_TRUE(waitUntil([&] { return told.drained; }, 20000));
    EXPECT_TRUE(told.timedOut);
    EXPECT_EQ(told.mayNot + told.never, names(1, 64)) << "every line is told, in order";
    ASSERT_FALSE(told.never.isEmpty()) << "the system sent every line";
    ASSERT_FALSE(told.mayNot.isEmpty()) << "the system sent nothing";
    ASSERT_TRUE(waitUntil([&] { return !session; }));

    const QByteArray got = acceptAndReadToTheEnd(listener, 10000);
    ::close(listener);
    qsizetype mayHaveLeft = 0;
    for (const QString &line : lines.mid(0, told.mayNot.size()))
        mayHaveLeft += line.toUtf8().size();
    EXPECT_GT(got.size(), 0);
    EXPECT_LE(got.size(), mayHaveLeft) << "a line told as never sent reached the peer";
    EXPECT_TRUE(lines.join(QString()).toUtf8().startsWith(got));
}

// A socket line lost (the server resets it) after answering the first two
// of five lines: the three others, taken and acknowledged by the systems,
// may not have arrived, and are among the lists when the loss is reported.
TEST(PLSession, ALostLineTellsTheLinesNotAnswered)
{
    const QList<QString> lines = pings(5);
    const QByteArray all = lines.join(QString()).toUtf8();
    FakeServer server([&](FakeServer::Connection &connection) {
        if (connection.received.size() < all.size())
            return;
        connection.write("PONG 1\r\nPONG 2\r\n");
        connection.socket->flush();
        reset(connection.socket);
    });
    QPointer<TestSession> session = keepingSession(server.port(), TestSession::DrainEnd::Answers);
    QList<QString> toldAtTheLoss;
    session->onLoss = [&] { toldAtTheLoss = session->linesMayNotHaveArrived() + session->linesNeverSent(); };
    ASSERT_TRUE(connectAndSend(*session, lines));
    ASSERT_TRUE(waitUntil([&] { return session->handled.contains(QStringLiteral("lost")); }, 20000));
    EXPECT_TRUE(session->handled.contains(QStringLiteral("PONG-quick 2")));
    EXPECT_EQ(toldAtTheLoss, names(3, 5));
    EXPECT_TRUE(session->linesNeverSent().isEmpty());
    delete session;
}

// The server ended the line (a login elsewhere) after answering two of five
// lines: what its system took of the rest proves nothing, so the three
// others may not have arrived. Nothing more is sent on the line; ending it
// again changes nothing.
TEST(PLSession, ALineTheServerEndedTellsTheLinesNotAnsweredAndSendsNoMore)
{
    const QList<QString> lines = pings(5);
    const QByteArray all = lines.join(QString()).toUtf8();
    FakeServer server([&](FakeServer::Connection &connection) {
        if (connection.received.size() >= all.size() && connection.stage++ == 0)
            connection.write("PONG 1\r\nPONG 2\r\n");
    });
    QPointer<TestSession> session = keepingSession(server.port(), TestSession::DrainEnd::ServersClose);
    ASSERT_TRUE(connectAndSend(*session, lines));
    ASSERT_TRUE(waitUntil([&] { return session->handled.contains(QStringLiteral("PONG-quick 2")); }, 20000));
    ASSERT_TRUE(session->endLine());
    EXPECT_EQ(session->linesMayNotHaveArrived(), names(3, 5));
    EXPECT_TRUE(session->linesNeverSent().isEmpty());
    EXPECT_FALSE(session->sendPacketString(QStringLiteral("PING 6\r\n")));
    EXPECT_FALSE(session->endLine());
    EXPECT_EQ(session->linesMayNotHaveArrived(), names(3, 5));
    delete session;
}

namespace {
QStringList gLogged;
} // namespace

// A server that answers nothing for kMaxLines lines: the next ones are not
// sent (the sender hears false), and the log says so once, however often
// the sender tries.
TEST(PLSession, PastTheKeptLinesBoundLinesAreRefusedAndTheLogSaysSoOnce)
{
    FakeServer server([](FakeServer::Connection &) {});
    QPointer<TestSession> session = keepingSession(server.port(), TestSession::DrainEnd::ServersClose);
    ASSERT_TRUE(connectAndSend(*session, {}));
    const QString line = QStringLiteral("PING 1\r\n");
    for (qsizetype i = 0; i < PLKeptLines::kMaxLines; ++i)
        ASSERT_TRUE(session->sendPacketString(line)) << i;
    gLogged.clear();
    parley::setLogSink([](const QString &logged) { gLogged << logged; });
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(session->sendPacketString(line));
    parley::setLogSink(nullptr);
    EXPECT_EQ(gLogged.filter(QStringLiteral("none answered")).size(), 1) << gLogged.join(u'\n').toStdString();
    delete session;
}
