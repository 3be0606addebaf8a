// A notification server that answers the sign-in's requests twice, answers
// requests never made, or answers after refusing: each request is answered
// once, by the reply that carries its word and tid, and everything else
// changes nothing and counts towards the limit that closes the connection.
#include "SessionOnSink.h"

#include "TestSupport.h"

#include <QRegularExpression>

#include <ostream>
#include <string>

using namespace parley;
using namespace parley::test;

namespace {

// Takes each step of the sign-in as the account session does, and records
// the reports in order.
class SteppingDelegate : public PLDPSessionDelegate
{
public:
    void dpSessionPublicKeyReceived(PLDPSession *s, const QVariantMap &) override
    {
        reports << "publicKey";
        s->setEncryptKey(QStringLiteral("KEY"));
        s->sendPRVKPacket({{QStringLiteral("encodeType"), QStringLiteral("BASE64")},
                           {QStringLiteral("sessionKey"), QStringLiteral("KEY")}});
    }
    void dpSessionSendSessionKeyResultReceived(PLDPSession *s, const QVariantMap &) override
    {
        reports << "sessionKeyResult";
        s->sendLIN4Packet(QStringLiteral("PLN"));
    }
    void dpSessionMyInfoReceived(PLDPSession *s, const QVariantMap &) override
    {
        reports << "myInfo";
        s->requestLOPTData();
    }
    void dpSessionLoptReceived(PLDPSession *s, const QVariantMap &) override
    {
        reports << "lopt";
        if (s->dpState() == PLDPSession::SignedIn)
            s->requestCONFData(0);
    }
    void dpSessionConfReceived(PLDPSession *s, const QVariantMap &) override
    {
        reports << "conf";
        s->requestGLSTData(0);
    }
    void dpSessionGroupInfoReceived(PLDPSession *, const QVariantMap &) override { reports << "groupInfo"; }
    void dpSessionBuddyInfoReceived(PLDPSession *, const QVariantMap &) override { reports << "buddyInfo"; }
    void dpSessionNoBuddyInfoReceived(PLDPSession *, const QVariantMap &) override { reports << "noBuddyInfo"; }
    void dpSessionLoginCompleted(PLDPSession *, const QVariantMap &) override { reports << "loginCompleted"; }
    void dpSessionErrorCodeReceived(PLDPSession *, const QVariantMap &info) override { errors << info; }
    QStringList reports;
    QList<QVariantMap> errors;
};

const QByteArray kTurnWords17 = "100001 Alice%20Kim Ally Y 1 dpk-1 %00 alice@parley.test 100001 alice.o 900001 010 "
                            "alice@parley.test %00 N tok tic\r\n";

// What the server answers to the request `word` sent with `tid`.
QByteArray answer(const QString &word, const QByteArray &tid)
{
    if (word == QLatin1String("NCPT"))
        return "NCPT " + tid + " PRM BASE64 4\r\nQUJD";
    if (word == QLatin1String("PRVK"))
        return "PRVK " + tid + " OK\r\n";
    if (word == QLatin1String("LIN4"))
        return "LIN4 " + tid + " alice@parley.test PLN " + QByteArray::number(kTurnWords17.size()) + "\r\n" + kTurnWords17;
    if (word == QLatin1String("LSIN"))
        return "LSIN " + tid + " bm90IGEgc2Vzc2lvbg==\r\n";
    if (word == QLatin1String("LOPT"))
        return "LOPT " + tid + " OK\r\n";
    if (word == QLatin1String("CONF"))
        return "CONF " + tid + " 7 11\r\nmemo_ipml=x";
    if (word == QLatin1String("GLST"))
        return "GLST " + tid + " 5\r\nGLST " + tid + " 0 2 Y 1 Friends 0\r\nGLST " + tid + " 1 2 N 100002 1\r\n";
    if (word == QLatin1String("LIST"))
        return "LIST " + tid + " 0 1 1101 bob@parley.test 100002 Bob Bobby 010 b %00 %00 %00 Y %00 %00 N\r\n";
    return {};
}

// Lines that change nothing in each answer above, when it answers nothing.
// A buddy line is never one of them once the sign-in is over (the last
// buddy line ends it): it tells of a buddy whenever it comes.
int linesOf(const QString &word)
{
    if (word == QLatin1String("LIST"))
        return 0;
    return word == QLatin1String("GLST") ? 3 : 1;
}

const QStringList kSignInRequests = {"NCPT 1", "PRVK 2", "LIN4 3", "LOPT 0", "CONF 4", "GLST 5", "LIST 6"};

class ReplyTurnTest : public SignInOnSinkTest
{
protected:
    void SetUp() override
    {
        SignInOnSinkTest::SetUp();
        mSession->setDelegate(&mSteps);
    }

    // The sign-in's requests the sink has received, as "WORD tid".
    QStringList requests() const
    {
        static const QRegularExpression request(QStringLiteral("(NCPT|PRVK|LIN4|LSIN|LOPT|CONF|GLST|LIST) (-?\\d+)[ \\r]"));
        QStringList found;
        for (const auto &match : request.globalMatch(QString::fromUtf8(mSink.received())))
            found << match.captured(1) + QLatin1Char(' ') + match.captured(2);
        return found;
    }

    // Answers each request as it comes, with `copies` copies of its answer
    // and, when `stray`, the same answer for a tid never sent; stops after
    // the last buddy line is taken (or a bound of answers, should requests
    // repeat). Answers the lines that changed nothing by then.
    int answerEachRequest(int copies, bool stray)
    {
        int expectedIgnored = 0;
        qsizetype answered = 0;
        waitUntil([&] {
            const QStringList asked = requests();
            for (; answered < asked.size() && answered < 2 * kSignInRequests.size(); ++answered) {
                const QString word = asked[answered].section(u' ', 0, 0);
                const QByteArray tid = asked[answered].section(u' ', 1).toUtf8();
                QByteArray bytes;
                for (int i = 0; i < copies; ++i)
                    bytes += answer(word, tid);
                if (stray)
                    bytes += answer(word, QByteArray::number(tid.toInt() + 100));
                expectedIgnored += (copies - 1 + (stray ? 1 : 0)) * linesOf(word);
                mSink.write(bytes);
            }
            return mSteps.reports.contains("loginCompleted") && mSession->ignoredLineCount() >= expectedIgnored;
        });
        return expectedIgnored;
    }

    SteppingDelegate mSteps;
};

} // namespace

// Every reply twice, and once more for a tid never sent: the sign-in runs
// once, request by request, and each extra line is counted (the buddy lines
// after the sign-in are news of the buddy).
TEST_F(ReplyTurnTest, RepeatedAndStrayRepliesMoveTheSignInOnOnce)
{
    ASSERT_TRUE(mSession->login());
    const int ignored = answerEachRequest(2, true);
    EXPECT_EQ(requests(), kSignInRequests);
    EXPECT_EQ(mSteps.reports, QStringList({"publicKey", "sessionKeyResult", "myInfo", "lopt", "conf", "groupInfo",
                                           "groupInfo", "groupInfo", "buddyInfo", "loginCompleted", "buddyInfo",
                                           "buddyInfo"}));
    EXPECT_EQ(mSession->ignoredLineCount(), ignored);
    EXPECT_EQ(ignored, 16);
    EXPECT_TRUE(mSession->isConnected());
    EXPECT_TRUE(mSession->isLoggedIn());
}

// After the sign-in, its replies again and again: nothing is sent, and the
// connection closes at the limit (the buddy lines among them are news of the
// buddy, not counted).
TEST_F(ReplyTurnTest, AFloodOfRepliesAgainClosesTheConnection)
{
    ASSERT_TRUE(mSession->login());
    answerEachRequest(1, false);
    ASSERT_TRUE(mSession->isLoggedIn());
    ASSERT_EQ(mSession->ignoredLineCount(), 0);
    QByteArray again;
    for (const QString &request : kSignInRequests)
        again += answer(request.section(u' ', 0, 0), request.section(u' ', 1).toUtf8());
    const int perRound = 8; // the group list's three lines, one for each other answer but LIST
    QByteArray flood;
    for (int i = 0; i < (PLSession::kMaxIgnoredLines - 1) / perRound; ++i)
        flood += again;
    const int sent = (PLSession::kMaxIgnoredLines - 1) / perRound * perRound;
    mSink.write(flood);
    ASSERT_TRUE(waitUntil([&] { return mSession->ignoredLineCount() == sent; }));
    EXPECT_TRUE(mSession->isConnected());
    mSink.write(again);
    ASSERT_TRUE(waitUntil([&] { return !mSession->isConnected(); }));
    EXPECT_EQ(requests(), kSignInRequests);
    EXPECT_EQ(mSteps.reports.count("loginCompleted"), 1);
}

// One reply on a connection that asked for nothing (or whose request was
// refused): no report, nothing sent, one line counted, and its body read
// past rather than taken for lines.
struct UnaskedCase
{
    const char *label;
    QByteArray bytes;
    // The request sent first (its tid is 1), when any.
    const char *asked = nullptr;
};

void PrintTo(const UnaskedCase &c, std::ostream *os) { *os << c.label; }

class UnaskedReplyTest : public ReplyTurnTest, public ::testing::WithParamInterface<UnaskedCase>
{
};

TEST_P(UnaskedReplyTest, ChangesNothing)
{
    const UnaskedCase &c = GetParam();
    const QString asked = QLatin1String(c.asked);
    if (asked == QLatin1String("LIN4")) {
        mSession->setEncryptKey(QStringLiteral("KEY"));
        ASSERT_TRUE(mSession->sendLIN4Packet(QStringLiteral("PLN")));
    } else if (asked == QLatin1String("LIST")) {
        mSession->sendLISTPacket();
    }
    const QStringList before = asked.isEmpty() ? QStringList() : QStringList{asked + QStringLiteral(" 1")};
    ASSERT_TRUE(waitUntil([&] { return requests() == before; }));
    // An error of the server's own: its report shows that all before it was read.
    mSink.write(c.bytes + "999 0 1 sync\r\n");
    ASSERT_TRUE(waitUntil([&] {
        return !mSteps.errors.isEmpty() && mSteps.errors.last().value(QStringLiteral("subCode")) == QLatin1String("1");
    }));
    EXPECT_TRUE(mSteps.reports.isEmpty()) << mSteps.reports.join(u',').toStdString();
    EXPECT_EQ(requests(), before);
    EXPECT_EQ(mSession->ignoredLineCount(), 1) << "the reply (the server's own error is lawful)";
    EXPECT_TRUE(mSession->isConnected());
    EXPECT_NE(mSession->dpState(), PLDPSession::LIN4Replied);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, UnaskedReplyTest,
    ::testing::Values(UnaskedCase{"NCPT", answer(QStringLiteral("NCPT"), "1")},
                      UnaskedCase{"NCPT short form", "NCPT 1 BASE64 4\r\n"},
                      UnaskedCase{"PRVK", answer(QStringLiteral("PRVK"), "1")},
                      UnaskedCase{"LIN4", answer(QStringLiteral("LIN4"), "1")},
                      UnaskedCase{"LSIN", answer(QStringLiteral("LSIN"), "1")},
                      UnaskedCase{"LOPT", answer(QStringLiteral("LOPT"), "0")},
                      UnaskedCase{"CONF", answer(QStringLiteral("CONF"), "1")},
                      UnaskedCase{"GLST cache line", "GLST 1 5\r\n"},
                      UnaskedCase{"GLST group line", "GLST 1 0 1 Y 1 Friends 0\r\n"},
                      UnaskedCase{"LIST", answer(QStringLiteral("LIST"), "1")},
                      UnaskedCase{"LIST empty", "LIST 1 0 0\r\n"},
                      UnaskedCase{"LIN4 for another tid", answer(QStringLiteral("LIN4"), "2"), "LIN4"},
                      UnaskedCase{"LIST under the sign-in reply's tid", answer(QStringLiteral("LIST"), "1"), "LIN4"},
                      UnaskedCase{"LIN4 after its refusal", "401 1\r\n" + answer(QStringLiteral("LIN4"), "1"), "LIN4"},
                      UnaskedCase{"LIST after its refusal", "401 1\r\n" + answer(QStringLiteral("LIST"), "1"), "LIST"}),
    [](const ::testing::TestParamInfo<UnaskedCase> &info) { return caseName(info.param.label); });

namespace {

class RelayDelegate : public PLDPSessionDelegate
{
public:
    void dpSessionRemoteConnected(PLDPSession *, const QVariantMap &) override { ++answers; }
    int answers = 0;
};

} // namespace

// Through the relay, its RCON answer starts the sign-in once per connection:
// the same answer again changes nothing, and a new connection takes it anew.
TEST(RelayAnswer, TheRelayAnswersOncePerConnection)
{
    FakeServer relay;
    RelayDelegate delegate;
    auto *session = new PLDPSession(QStringLiteral("127.0.0.1"), 7001);
    PLSessionPtr holder(session);
    session->setDelegate(&delegate);
    session->setPRSModeWithInfo({{QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                                 {QStringLiteral("portNo"), relay.port()}});
    for (int connection = 1; connection <= 2; ++connection) {
        relay.clear();
        ASSERT_TRUE(session->connect());
        ASSERT_TRUE(session->remoteConnect());
        ASSERT_TRUE(waitUntil([&] { return relay.lines().size() == 1; }));
        EXPECT_TRUE(relay.lines().first().startsWith(QStringLiteral("RCON 1 127.0.0.1 7001")));
        relay.write("RCON 1\r\nRCON 1\r\n");
        ASSERT_TRUE(waitUntil([&] { return session->ignoredLineCount() == 1; }));
        EXPECT_EQ(delegate.answers, connection);
        session->disconnect();
        session->setHostAddress(QStringLiteral("127.0.0.1"), 7001);
    }
    session->setDelegate(nullptr);
}
