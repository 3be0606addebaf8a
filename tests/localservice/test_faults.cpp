// Misbehaviour on request (drop, silent, garbage, oversize, stall, drip,
// throttle, delay, trickle) and the
// bounds every connection keeps.
#include "FaultPlan.h"
#include "LineConnection.h"
#include "ServiceFixture.h"

#include <algorithm>
#include <climits>

using namespace localservice;
using namespace localservice::test;

namespace {

// Exercises the service's fault rules and connection bounds, from parsing a FaultPlan on its own
// to the bytes a client sees on the wire. FaultTest starts the service with one rule string.
// roundTrip completes a PVER exchange on a new dispatch connection, which the tests run before
// checking that a connection received nothing. The plan tests call add and then query actionFor,
// throttleRate, delayMs and throttlePace directly. The service tests send raw protocol lines and
// check answers, closes and byte counts.
class FaultTest : public ServiceTest {
protected:
    void startWithFault(const QString &rule)
    {
        ServiceOptions options;
        // The rule goes in as one list entry; a single entry may still hold several
        // comma-separated rules, as the parsing test shows.
        options.faults = {rule};
        startService(options);
    }
    // A full round trip on a fresh connection: the service has handled
    // everything sent before it on other connections.
    void roundTrip()
    {
        auto other = connectDispatch();
        other->send("PVER 1 1.0 3.0 ko.macm\r\n");
        ASSERT_EQ(other->readLine(), QByteArray("PVER 1 N"));
    }
};

} // namespace

TEST(FaultPlan, ParsesSpecsAndExplainsBadOnes)
{
    FaultPlan plan;
    EXPECT_TRUE(plan.isEmpty());
    // Spaces after a comma are accepted, and each rule maps one command word to one action; a
    // command with no rule reports None.
    EXPECT_EQ(plan.add(QStringLiteral("drop:LIN4, silent:CONF,garbage:GLST")), QString());
    EXPECT_EQ(plan.add(QStringLiteral("oversize:NCPT")), QString());
    EXPECT_EQ(plan.actionFor(QStringLiteral("LIN4")), FaultPlan::Action::Drop);
    EXPECT_EQ(plan.actionFor(QStringLiteral("CONF")), FaultPlan::Action::Silent);
    EXPECT_EQ(plan.actionFor(QStringLiteral("GLST")), FaultPlan::Action::Garbage);
    EXPECT_EQ(plan.actionFor(QStringLiteral("NCPT")), FaultPlan::Action::Oversize);
    EXPECT_EQ(plan.actionFor(QStringLiteral("LIST")), FaultPlan::Action::None);
    EXPECT_FALSE(plan.trickle());
    // trickle takes no command word; it sets a flag for the whole plan instead of an entry for one
    // command.
    EXPECT_EQ(plan.add(QStringLiteral("trickle")), QString());
    EXPECT_TRUE(plan.trickle());
    EXPECT_EQ(plan.add(QStringLiteral("stall:PVER,drip:AUTH")), QString());
    EXPECT_EQ(plan.actionFor(QStringLiteral("PVER")), FaultPlan::Action::Stall);
    EXPECT_EQ(plan.actionFor(QStringLiteral("AUTH")), FaultPlan::Action::Drip);
    // A throttle rule without a rate uses kThrottleBytesPerSecond, and a third field sets the rate
    // for that command alone.
    EXPECT_EQ(plan.add(QStringLiteral("throttle:LIST,throttle:GLST:20000")), QString());
    EXPECT_EQ(plan.actionFor(QStringLiteral("LIST")), FaultPlan::Action::Throttle);
    EXPECT_EQ(plan.throttleRate(QStringLiteral("LIST")), FaultPlan::kThrottleBytesPerSecond);
    EXPECT_EQ(plan.throttleRate(QStringLiteral("GLST")), 20000);
    // delay has no default: the milliseconds field is required and must be positive, as the bad
    // cases below show.
    EXPECT_EQ(plan.add(QStringLiteral("delay:REQS:45000")), QString());
    EXPECT_EQ(plan.actionFor(QStringLiteral("REQS")), FaultPlan::Action::Delay);
    EXPECT_EQ(plan.delayMs(QStringLiteral("REQS")), 45000);

    // oversize is limited to NCPT, LIN4 and CONF, whose answers carry a body; a lower-case or
    // empty command, a zero or non-numeric rate or delay, and a bare word after a good rule each
    // fail.
    struct Case {
        const char *rule;
        const char *error;
    } const cases[] = {
        {"explode:LIN4", "unknown kind \"explode\""},
        {"drop:lin4", "\"lin4\" is not a four-letter command word"},
        {"drop:", "is not a four-letter command word"},
        {"drop", "expected KIND:COMMAND or trickle"},
        {"oversize:PVER", "only the answers to NCPT, LIN4, CONF carry a body"},
        {"silent:LIST,bogus", "expected KIND:COMMAND or trickle"},
        {"throttle:LIST:0", "the rate is a positive number of bytes a second"},
        {"throttle:LIST:fast", "the rate is a positive number of bytes a second"},
        {"delay:LIN4", "expected delay:COMMAND:MILLISECONDS"},
        {"delay:LIN4:0", "expected delay:COMMAND:MILLISECONDS"},
        {"delay:LIN4:soon", "expected delay:COMMAND:MILLISECONDS"},
    };
    // Each case uses a fresh plan, and the errors are matched as substrings.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        FaultPlan bad;
        const QString error = bad.add(QString::fromLatin1(c.rule));
        EXPECT_TRUE(error.contains(QLatin1String(c.error))) << error.toStdString();
        EXPECT_TRUE(bad.isEmpty()); // a bad rule adds nothing, not even its good parts
    }
}

// A throttled answer goes out at the rate its rule names, slow or fast: a
// rate below a byte a tick is not raised to one, nor one between whole bytes
// a tick rounded down by a third.
TEST(FaultPlanTest, AThrottleWritesAtTheRateItNames)
{
    // The rates run from 1 to INT_MAX and include values that do not divide evenly into whole
    // bytes per tick.
    for (const int rate : {1, 10, 49, 70, 149, 1000, 3000, FaultPlan::kThrottleBytesPerSecond, 20000000, INT_MAX}) {
        SCOPED_TRACE(rate);
        const FaultPlan::Pace pace = FaultPlan::throttlePace(rate);
        ASSERT_GT(pace.intervalMs, 0);
        ASSERT_GT(pace.bytesPerTick, 0);
        // For example, a pace of 10 bytes every 20 ms writes 1000 * 10 / 20 = 500 bytes a second,
        // which must lie within 5 percent of the rate asked for.
        const double written = 1000.0 * pace.bytesPerTick / pace.intervalMs;
        EXPECT_NEAR(written, rate, rate * 0.05);
        // The interval may exceed kThrottleIntervalMs only when the rate is too low for a byte
        // each tick: for rate 10 the ceiling is 1000 / 10 + 1 = 101 ms.
        EXPECT_LE(pace.intervalMs, std::max(FaultPlan::kThrottleIntervalMs, 1000 / rate + 1));
    }
}

TEST_F(FaultTest, DropClosesAtTheNamedDispatchStep)
{
    // PVER and AUTH are answered normally; after REQS the connection must close with no partial
    // answer left unread.
    startWithFault(QStringLiteral("drop:REQS"));
    auto client = connectDispatch();
    client->send("PVER 1 1.0 3.0 ko.macm\r\nAUTH 2 DES\r\n");
    EXPECT_EQ(client->readLine(), QByteArray("PVER 1 N"));
    EXPECT_EQ(client->readLine(), QByteArray("AUTH 2 DES"));
    client->send("REQS 3 DES alice@parley.test\r\n");
    EXPECT_TRUE(client->waitClosed());
    EXPECT_TRUE(client->pending().isEmpty());
}

TEST_F(FaultTest, DropClosesAtTheNamedSignInStep)
{
    startWithFault(QStringLiteral("drop:LIN4"));
    auto client = connectNotification();
    client->send(lin4(1, "alice@parley.test", "PLN", signInText("alice-pw", "PLN")));
    EXPECT_TRUE(client->waitClosed());
    EXPECT_TRUE(client->pending().isEmpty());
}

TEST_F(FaultTest, SilentAnswersNothingFromTheNamedStepOn)
{
    startWithFault(QStringLiteral("silent:AUTH"));
    auto client = connectDispatch();
    client->send("PVER 1 1.0 3.0 ko.macm\r\n");
    EXPECT_EQ(client->readLine(), QByteArray("PVER 1 N"));
    client->send("AUTH 2 DES\r\nREQS 3 DES alice@parley.test\r\n");
    // Two round trips on other connections give the service time to handle AUTH and REQS; the
    // silent connection must stay open yet have received nothing.
    roundTrip();
    roundTrip();
    EXPECT_TRUE(client->isConnected());
    EXPECT_TRUE(client->pending().isEmpty());
}

TEST_F(FaultTest, StallSendsHalfTheAnswerAndNothingMore)
{
    startWithFault(QStringLiteral("stall:AUTH"));
    auto client = connectDispatch();
    client->send("PVER 1 1.0 3.0 ko.macm\r\n");
    EXPECT_EQ(client->readLine(), QByteArray("PVER 1 N"));
    client->send("AUTH 2 DES\r\n");
    EXPECT_EQ(client->readBytes(6), QByteArray("AUTH 2")); // of "AUTH 2 DES\r\n"
    // REQS after the stalled answer gets no answer either, so the stall holds for the rest of the
    // connection.
    client->send("REQS 3 DES alice@parley.test\r\n");
    roundTrip();
    EXPECT_TRUE(client->isConnected());
    EXPECT_TRUE(client->pending().isEmpty());
}

TEST_F(FaultTest, DripSendsTheAnswerByteByByte)
{
    startWithFault(QStringLiteral("drip:PVER"));
    auto client = connectDispatch();
    client->send("PVER 1 1.0 3.0 ko.macm\r\n");
    // Whole in the end, however slowly.
    EXPECT_EQ(client->readLine(), QByteArray("PVER 1 N"));
}

TEST_F(FaultTest, GarbageLinesComeBeforeTheRealAnswer)
{
    startWithFault(QStringLiteral("garbage:PVER"));
    auto client = connectDispatch();
    client->send("PVER 1 1.0 3.0 ko.macm\r\n");
    // garbageLines gives the exact bytes sent ahead of the answer, so the test reads exactly that
    // many and compares them before reading the real line.
    const QByteArray garbage = FaultPlan::garbageLines();
    EXPECT_EQ(client->readBytes(garbage.size()), garbage);
    EXPECT_EQ(client->readLine(), QByteArray("PVER 1 N"));
    // The other steps are not touched.
    client->send("AUTH 2 DES\r\n");
    EXPECT_EQ(client->readLine(), QByteArray("AUTH 2 DES"));
}

TEST_F(FaultTest, OversizeAnnouncesAnImpossibleBodyLength)
{
    startWithFault(QStringLiteral("oversize:CONF,oversize:NCPT"));
    auto client = connectNotification();
    client->send("NCPT 1 alice@parley.test PRM 0\r\n");
    // 2147483647 is INT_MAX, announced as the body length in place of the real one.
    EXPECT_EQ(client->readLine(), QByteArray("NCPT 1 PRM BASE64 2147483647"));

    auto signedIn = connectNotification();
    signedIn->send(lin4(1, "alice@parley.test", "PLN", signInText("alice-pw", "PLN")));
    const auto lin4Answer = signedIn->readLine();
    ASSERT_TRUE(lin4Answer);
    EXPECT_TRUE(lin4Answer->endsWith(" PLN 146")) << lin4Answer->toStdString(); // not oversized
    // The 146 body bytes are read off before CONF is sent, so the next line read is CONF's answer.
    ASSERT_TRUE(signedIn->readBytes(146));
    signedIn->send("CONF 2 0 0\r\n");
    // CONF's answer carries the accounts' current configuration version; only its body length is
    // replaced.
    EXPECT_EQ(signedIn->readLine(),
              "CONF 2 " + QByteArray::number(mService->accounts().confVersion()) + " 2147483647");
}

TEST_F(FaultTest, OversizeStrikesOnlyTheAnswerToItsOwnCommand)
{
    ServiceOptions options;
    options.faults = {QStringLiteral("oversize:NCPT")};
    startService(options, /*mirrorCipher=*/false);
    auto client = connectNotification();
    client->send("NCPT 1 alice@parley.test PRM 0\r\n"); // refused: no key exchange
    EXPECT_EQ(client->readLine(), QByteArray("502 1"));
    // The NCPT rule does not touch this LIN4 answer, which keeps its real length on the same
    // connection.
    client->send(lin4(2, "alice@parley.test", "PLN", signInText("alice-pw", "PLN")));
    EXPECT_EQ(client->readLine(), QByteArray("LIN4 2 alice@parley.test PLN 146"));
}

TEST_F(FaultTest, TrickleDeliversTheSameAnswersByteByByte)
{
    startWithFault(QStringLiteral("trickle"));
    auto client = connectDispatch();
    client->send("PVER 1 1.0 3.0 ko.macm\r\nAUTH 2 DES\r\nREQS 3 DES alice@parley.test\r\n");
    EXPECT_EQ(client->readLine(), QByteArray("PVER 1 N"));
    EXPECT_EQ(client->readLine(), QByteArray("AUTH 2 DES"));
    EXPECT_EQ(client->readLine(),
              "REQS 3 ns-local 127.0.0.1 " + QByteArray::number(mService->notificationPort()));
    // With trickle, the three answer lines must arrive in more than three chunks.
    EXPECT_GT(client->chunks(), 3);
    // A counted body trickles too, and the connection closes only after it.
    auto ns = connectNotification();
    // LOUT follows the sign-in in the same write; the connection closes, yet all 146 bytes of the
    // body must have arrived before the close.
    ns->send(lin4(1, "alice@parley.test", "PLN", signInText("alice-pw", "PLN")) + "LOUT 2\r\n");
    EXPECT_EQ(ns->readLine(), QByteArray("LIN4 1 alice@parley.test PLN 146"));
    EXPECT_TRUE(ns->waitClosed());
    EXPECT_EQ(ns->pending().size(), 146);
}

TEST_F(FaultTest, LinesAndBodiesBeyondTheBoundsCutTheConnection)
{
    startService();
    // Each case breaks one limit on a fresh connection: a line with no end longer than kMaxLine,
    // an ended line one byte too long, a LOPT body one byte over kMaxBody, and a PRVK body
    // announced at INT_MAX.
    struct Case {
        const char *what;
        QByteArray sent;
    } const cases[] = {
        {"endless line", QByteArray(LineConnection::kMaxLine + 1, 'x')},
        {"long line", QByteArray(LineConnection::kMaxLine + 1, 'x') + "\r\n"},
        {"huge body", "LOPT 0 TXT " + QByteArray::number(LineConnection::kMaxBody + 1) + "\r\n"},
        {"oversized body", "PRVK 1 BASE64 2147483647\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto client = connectNotification();
        client->send(c.sent);
        // Every case must end in a closed connection rather than in an answer.
        EXPECT_TRUE(client->waitClosed());
    }
}

TEST_F(FaultTest, LinesWithinTheBoundsAndBadTextAreHandled)
{
    startService();
    auto client = connectNotification();
    // A nickname as long as a line may be, before sign-in: taken, and refused for the state.
    const QByteArray longLine = "CNIK 1 " + QByteArray(LineConnection::kMaxLine - 7, 'x') + "\r\n";
    // All four lines go in one write; the PONG line is built with an explicit length of 9 so its
    // zero byte is kept instead of ending the string.
    client->send(longLine + QByteArray("\xff\xfe 2\r\n") + QByteArray("PONG\0 3\r\n", 9)
                 + "PONG 4\r\n");
    // CNIK before sign-in is refused with 500, and the connection stays usable, as the later PONG
    // answer shows.
    EXPECT_EQ(client->readLine(), QByteArray("500 1"));
    // The line that is not UTF-8 and the one with a zero byte are malformed.
    EXPECT_EQ(client->readLine(), QByteArray("501 2"));
    EXPECT_EQ(client->readLine(), QByteArray("501 3"));
    EXPECT_EQ(client->readLine(), QByteArray("PONG 4"));
}
