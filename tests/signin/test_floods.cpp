// Servers that flood the sign-in's sessions with lines that change nothing:
// unknown words, known words out of turn or that do not decode, and error
// codes for nothing asked. Each session counts them over its connection,
// whatever comes between them, closes past the limit and logs only a few.
#include "../transport/LogCapture.h"
#include "FakeServer.h"
#include "SessionOnSink.h"

#include "Sessions/PLDPLSession.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;

namespace {

// `count` lines taken in turn from `kinds`.
QByteArray junk(const QList<QByteArray> &kinds, int count)
{
    QByteArray lines;
    for (int i = 0; i < count; ++i)
        lines += kinds[i % kinds.size()] + "\r\n";
    return lines;
}

class RecordingDPLDelegate : public PLDPLSessionDelegate
{
public:
    void dplSessionDpServerInfoReceived(PLDPLSession *, const QVariantMap &) override { calls << "dpServerInfo"; }
    void dplSessionRemoteConnected(PLDPLSession *, const QVariantMap &) override { calls << "remoteConnected"; }
    QStringList calls;
};

// A dispatch session connected to `server`, which has its PVER.
struct Dispatch
{
    explicit Dispatch(FakeServer &server) : session(new PLDPLSession), holder(session)
    {
        session->setDelegate(&delegate);
        session->setAuthType(QStringLiteral("DES"));
        session->setUserID(QStringLiteral("alice@parley.test"));
        session->setHostAddress(QStringLiteral("127.0.0.1"), server.port());
        started = session->connect() && waitUntil([&] { return server.lines().size() == 1; })
            && server.lines().first().startsWith(QStringLiteral("PVER 1 "));
    }
    ~Dispatch() { session->setDelegate(nullptr); }

    RecordingDPLDelegate delegate;
    PLDPLSession *session;
    PLSessionPtr holder;
    bool started = false;
};

} // namespace

// A dispatch server that answers PVER with junk: replies again and out of
// turn (each of which used to make the client send the next request), error
// codes and unknown words. The client sends nothing more and closes.
TEST(DispatchFlood, LinesThatChangeNothingCloseTheDispatchConnection)
{
    LogCapture log;
    FakeServer server;
    Dispatch d(server);
    ASSERT_TRUE(d.started);
    PLDPLSession *dispatch = d.session;

    const QList<QByteArray> kinds = {"AUTH 7 DES", "REQS 8 DP1 10.0.0.9 7001", "RCON 9", "XXXX 1 junk", "500 1",
                                     "LIST 1 0 0"};
    server.write(junk(kinds, PLSession::kMaxIgnoredLines - 1));
    ASSERT_TRUE(waitUntil([&] { return dispatch->ignoredLineCount() == PLSession::kMaxIgnoredLines - 1; }));
    EXPECT_TRUE(dispatch->isConnected());
    server.write(junk(kinds, 1) + "PVER 1 3.0\r\n");
    ASSERT_TRUE(waitUntil([&] { return !dispatch->isConnected(); }));
    EXPECT_EQ(server.lines().size(), 1) << "nothing is sent in answer to lines out of turn";
    EXPECT_TRUE(d.delegate.calls.isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("1000 lines that changed nothing")));
    EXPECT_EQ(log.count(QStringLiteral("no more are logged on this connection")), 1);
}

// The dispatch exchange itself still runs, with the junk before each answer.
TEST(DispatchFlood, EachRequestTakesItsOwnAnswerOnce)
{
    FakeServer server;
    Dispatch d(server);
    ASSERT_TRUE(d.started);
    PLDPLSession *dispatch = d.session;
    server.write("AUTH 7 DES\r\nPVER 1 3.0\r\nPVER 1 3.0\r\n");
    ASSERT_TRUE(waitUntil([&] { return server.lines().size() == 2; }));
    EXPECT_TRUE(server.lines().at(1).startsWith(QStringLiteral("AUTH 2 ")));
    server.write("AUTH 2 DES\r\nAUTH 2 DES\r\n");
    ASSERT_TRUE(waitUntil([&] { return server.lines().size() == 3; }));
    EXPECT_TRUE(server.lines().at(2).startsWith(QStringLiteral("REQS 3 ")));
    server.write("REQS 3 DP1 127.0.0.1 7001\r\nREQS 3 DP1 127.0.0.1 7001\r\n");
    ASSERT_TRUE(waitUntil([&] { return dispatch->ignoredLineCount() == 4; }));
    EXPECT_EQ(d.delegate.calls, QStringList{QStringLiteral("dpServerInfo")});
    EXPECT_EQ(server.lines().size(), 3);
}

// The notification server: unknown words, known words that do not decode or
// that no notification server sends, and error codes for no request; a line that
// does change something (here a PING, answered) no longer starts the
// count again.
TEST_F(SessionOnSinkTest, LinesThatChangeNothingCloseTheNotificationConnection)
{
    LogCapture log;
    mSession->sendPacketString(QStringLiteral("HELLO 1\r\n"));
    ASSERT_EQ(waitForLines(1), QStringList({"HELLO 1"}));
    const QList<QByteArray> kinds = {"XXXX 1 junk", "REFR 2 10.0.0.9", "PTPC NEW u1 10.0.0.1 6004 k1", "911 7",
                                     "ENTR 5"};
    QByteArray flood;
    for (int i = 0; i < PLSession::kMaxIgnoredLines - 1; ++i) {
        flood += junk({kinds[i % kinds.size()]}, 1);
        if (i % 100 == 99)
            flood += "PING 0\r\n";
    }
    mSink.write(flood);
    ASSERT_TRUE(waitUntil([&] { return mSession->ignoredLineCount() == PLSession::kMaxIgnoredLines - 1; }));
    EXPECT_TRUE(mSession->isConnected());
    // An error for a request of this connection is an answer, not junk.
    const qsizetype errors = mDelegate.errors.size();
    mSink.write("301 1\r\n");
    ASSERT_TRUE(waitUntil([&] { return mDelegate.errors.size() == errors + 1; }));
    EXPECT_EQ(mSession->ignoredLineCount(), PLSession::kMaxIgnoredLines - 1);
    mSink.write("911 7\r\n");
    ASSERT_TRUE(waitUntil([&] { return !mSession->isConnected(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("1000 lines that changed nothing")));
    EXPECT_LE(log.count(QStringLiteral("processDefaultPacket = ")), PLSession::kLoggedIgnoredLines);
    EXPECT_EQ(log.count(QStringLiteral("no more are logged on this connection")), 1);
}

// What a notification server may send that this client leaves alone: its
// positive acknowledgement (no handler), IPRM (never decoded), errors of its
// own accord (tid 0, which the owner still hears). Twice the limit of each
// counts nothing and closes nothing.
class LawfulNoticeTest : public SessionOnSinkTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(LawfulNoticeTest, NeverCountsAgainstTheConnection)
{
    LogCapture log;
    mSession->sendPacketString(QStringLiteral("HELLO 1\r\n"));
    ASSERT_EQ(waitForLines(1), QStringList({"HELLO 1"}));
    const QByteArray line = QByteArray(GetParam()) + "\r\n";
    mSink.write(line.repeated(2 * PLSession::kMaxIgnoredLines) + "999 0 1 sync\r\n");
    ASSERT_TRUE(waitUntil([&] {
        return !mDelegate.errors.isEmpty() && mDelegate.errors.last().value(QStringLiteral("subCode")) == QLatin1String("1");
    }));
    EXPECT_TRUE(mSession->isConnected());
    EXPECT_EQ(mSession->ignoredLineCount(), 0);
    EXPECT_LE(log.captured().size(), 10) << log.captured().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Server, LawfulNoticeTest,
                         ::testing::Values("PACK 5", "PACK 0 OK", "IPRM 0 x", "IPRM 3", "911 0", "999 0 12 later"));
