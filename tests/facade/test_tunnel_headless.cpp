// The HTTP tunnel between real processes: the local service (its tunnel
// server serving a ticket's exchanges in parallel, or one at a time), alice
// as parley-headless behind a forward proxy that serves each connection on a
// thread of its own (holding each request before passing it on, answering
// one 502, cutting one request or its reply, refusing large ones with 413,
// or not there at all), and bob as parley-headless signed in straight.
#include "HeadlessPairFixture.h"
#include "TunnelSignOutChecks.h"

using namespace facade::test;

namespace {

struct TunnelSignOutCase {
    const char *name;
    bool serial;
    const char *command;
};

void PrintTo(const TunnelSignOutCase &c, std::ostream *os) { *os << c.name; }

class TunnelSignOutTest : public HeadlessPairTest, public ::testing::WithParamInterface<TunnelSignOutCase>
{
};

} // namespace

// A sign-out while the poll is held at the tunnel server (its hold is
// 1.5 s): LOUT does not wait for the poll's reply, it leaves at once on a
// POST of its own and reaches the tunnel server while the poll is still
// held there. The parallel tunnel server passes it on as it comes (so that
// it answers the held poll); the serial one once the poll's hold ends,
// within the sign-out's bound. Bob sees alice leave either way, and "quit"
// ends the driver.
TEST_P(TunnelSignOutTest, LOUTGoesBesideTheHeldPollAndBobSeesAliceLeave)
{
    const TunnelSignOutCase &c = GetParam();
    signInBothThroughTheProxy(c.serial);
    if (HasFatalFailure())
        return;
    mProxy.setDelay(kTunnelProxyDelay);
    const qsizetype poll = waitForAFreshHeldPoll(mProxy);
    ASSERT_GE(poll, 0);
    QElapsedTimer signOut;
    signOut.start();
    mAlice->command(QLatin1String(c.command));
    ASSERT_TRUE(mBob->waitFor(nn::kBuddyManagerBuddyLogout, isAlice(), 20000));
    const qint64 seen = signOut.elapsed();

    std::fprintf(stderr, "%s: bob saw alice leave %lld ms after the sign-out\n", c.name, qlonglong(seen));
    expectLOUTBesideTheHeldPoll(mProxy, poll, !c.serial, c.name);
    // Generous: the proxy's delay and the serial server's hold are 2.1 s.
    EXPECT_LT(seen, parley::PLParleySession::kTunnelSignOutWaitMs + 2000);
    if (QLatin1String(c.command) == QLatin1String("quit")) {
        EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
    }
}

INSTANTIATE_TEST_SUITE_P(Tunnel, TunnelSignOutTest,
                         ::testing::Values(TunnelSignOutCase{"logout, parallel tunnel server", false, "logout"},
                                           TunnelSignOutCase{"logout, serial tunnel server", true, "logout"},
                                           TunnelSignOutCase{"quit, parallel tunnel server", false, "quit"},
                                           TunnelSignOutCase{"quit, serial tunnel server", true, "quit"}),
                         [](const auto &info) { return parley::test::caseName(info.param.name); });

// A memo typed 0.3 s after a status change whose POST the proxy then cuts
// (read, never passed on, no reply): the memo waited for that exchange, so
// it never left. The driver accepted it ("sent": true); once the line is
// lost it is told as not sent, once, with its receiver and its text, and it
// never reaches the proxy nor bob.
TEST_F(HeadlessPairTest, AMemoTypedAfterAFaultedExchangeIsToldNotSent)
{
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    mProxy.setDelay(kTunnelProxyDelay);
    mProxy.dropNextContaining("ONST ", ThreadedHttpProxy::Drop::Cut);
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mAlice->command(QStringLiteral("status 2"));
    // The user types the memo meanwhile.
    waitUntil([] { return false; }, 300);
    mAlice->command(QStringLiteral("memo %1 \"typed after the status\"").arg(kBob));
    const auto told = mAlice->waitFor(
        nn::kSendNoteErrorReceived, [](const QVariantMap &info) { return info.value(QStringLiteral("notSent")).toBool(); },
        20000);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->value(QStringLiteral("failIDArray")).toStringList(), QStringList{kBob});
    EXPECT_EQ(told->value(QStringLiteral("excerpt")).toString(), QStringLiteral("typed after the status"));
    EXPECT_TRUE(mAlice->waitForLine([](const QJsonObject &line) {
        return line.value(QStringLiteral("command")) == QLatin1String("memo") && line.value(QStringLiteral("sent")).toBool();
    }));
    // The status's POST was the one cut: the memo was not in it.
    const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
    const auto cut = std::find_if(requests.cbegin(), requests.cend(),
                                  [](const ThreadedHttpProxy::Request &r) { return r.dropped; });
    ASSERT_NE(cut, requests.cend());
    EXPECT_FALSE(cut->body.contains("typed after the status"));

    // Told once, and never sent by itself.
    EXPECT_FALSE(mBob->waitFor(nn::kMessageReceived, {}, 3000));
    EXPECT_EQ(mAlice->posted(nn::kSendNoteErrorReceived), 1);
    for (const ThreadedHttpProxy::Request &request : mProxy.requests())
        EXPECT_FALSE(request.body.contains("typed after the status"));
}

namespace {

// A tunnel exchange that carries memos fails while the line is signed in.
struct FailedExchangeCase {
    const char *name;
    ThreadedHttpProxy::Drop how;
    // Whether the proxy passed the memos on (they are at bob even so).
    bool passedOn;
};

void PrintTo(const FailedExchangeCase &c, std::ostream *os) { *os << c.name; }

class FailedExchangeTest : public HeadlessPairTest, public ::testing::WithParamInterface<FailedExchangeCase>
{
};

} // namespace

// Thirty memos, the other 29 typed while the first is on its way: they wait
// and go together in the next exchange, which fails: the proxy answers it 502,
// cuts it (never passed on) or passes it on and cuts its reply. The line is
// lost; each of the 29 is told once, as one that may not have arrived (the
// client cannot tell whether the tunnel server passed it on), and none is
// sent again: bob has each at most once. Alice then quits: LOUT still goes
// through the lost tunnel, and bob sees her leave within the bound.
TEST_P(FailedExchangeTest, EveryMemoOfTheFailedExchangeIsToldOnceAndNoneGoesTwice)
{
    const FailedExchangeCase &c = GetParam();
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.dropNextContaining("memo-002", c.how);
    const QStringList texts = memoTexts("memo", 30);
    // The first is on its way (the tunnel server holds it) when the others
    // are typed: they wait, and go together in the next exchange.
    sendMemos(texts.mid(0, 1));
    ASSERT_TRUE(cameToTheProxy("memo-001"));
    sendMemos(texts.mid(1));
    ASSERT_TRUE(mAlice->waitFor(nn::kSessionClosed, {}, 30000));
    if (c.passedOn) {
        // The memos reached the server before the reply was cut: bob has them.
        ASSERT_TRUE(mBob->waitFor(nn::kMessageReceived, [](const QVariantMap &info) {
            return info.value(QStringLiteral("message")) == QLatin1String("memo-030");
        }, 20000));
    }
    const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
    const auto dropped = std::find_if(requests.cbegin(), requests.cend(),
                                      [](const ThreadedHttpProxy::Request &r) { return r.dropped; });
    ASSERT_NE(dropped, requests.cend());
    EXPECT_EQ(dropped->passedOn, c.passedOn);
    EXPECT_TRUE(dropped->body.contains("memo-030"));

    QElapsedTimer quitting;
    quitting.start();
    mAlice->command(QStringLiteral("quit"));
    EXPECT_EQ(loutLine(), QStringLiteral("left"));
    const qint64 seen = bobSeesAliceLeave(quitting);
    std::fprintf(stderr, "%s: bob saw alice leave %lld ms after the quit\n", c.name, qlonglong(seen));
    EXPECT_GE(seen, 0);
    EXPECT_LT(seen, kSignOutSeenWithinMs);
    EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));

    const QMap<QString, MemoFate> fate = expectEachAtBobOnceOrTold(texts, c.name);
    EXPECT_EQ(fate["memo-001"].atBob, 1);
    EXPECT_EQ(fate["memo-001"].told, 0);
    for (const QString &text : texts.mid(1)) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(fate[text].told, 1);
        EXPECT_TRUE(fate[text].mayHaveArrived);
        EXPECT_EQ(fate[text].atBob, c.passedOn ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tunnel, FailedExchangeTest,
    ::testing::Values(FailedExchangeCase{"the proxy answers 502", ThreadedHttpProxy::Drop::BadGateway, false},
                      FailedExchangeCase{"the proxy cuts the request", ThreadedHttpProxy::Drop::Cut, false},
                      FailedExchangeCase{"the proxy cuts the reply", ThreadedHttpProxy::Drop::CutReply, true}),
    [](const auto &info) { return parley::test::caseName(info.param.name); });

// Two chat lines typed in a room whose tunnel exchange then fails (the
// proxy answers 502 to the first; the second waited for it): the room ends
// as a lost room does, and the driver prints one line naming the room, its
// partner and how many lines may not have arrived. Bob has neither.
TEST_F(HeadlessPairTest, ARoomsFailedExchangeSaysHowManyLinesMayNotHaveArrived)
{
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    const QString key = openRoomWithBob();
    ASSERT_FALSE(key.isEmpty());
    // The first line's exchange is held at the proxy while the second is
    // typed. (By count: in an encrypted room the text is not in the body.)
    mProxy.setDelay(kTunnelProxyDelay);
    mProxy.dropNthLine(1, ThreadedHttpProxy::Drop::BadGateway);
    mAlice->command(QStringLiteral("say %1 roomlineA\nsay %1 roomlineB").arg(key));
    const auto uncertain = mAlice->waitFor(nn::kChatSessionLinesMayNotHaveArrived, {}, 20000);
    ASSERT_TRUE(uncertain);
    EXPECT_EQ(uncertain->value(QStringLiteral("sessionKey")).toString(), key);
    EXPECT_EQ(uncertain->value(QStringLiteral("count")).toInt(), 2);
    EXPECT_EQ(uncertain->value(QLatin1String(nn::kKeyBuddyIDs)).toStringList(), QStringList{kBob});
    EXPECT_TRUE(mAlice->waitFor(nn::kChatSessionWillClose, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("sessionKey")) == key;
    }, 20000));
    EXPECT_EQ(mAlice->posted(nn::kChatSessionLinesMayNotHaveArrived), 1);
    for (const QJsonObject &line : mBob->lines())
        EXPECT_FALSE(line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString()
                         .contains(QStringLiteral("roomline")));
}

// tunnel.batch at 200,000: the burst's second POST (199 memos of 200
// characters, about 100 KB) is over the local tunnel server's 64-KiB limit,
// which refuses it with 413 before passing anything on. The line is kept and the memos go again in
// requests that fit: all 200 reach bob, once each and in order, none is
// told, and the sign-out after them reaches bob within the bound.
TEST_F(HeadlessPairTest, ABurstTheTunnelServerRefusesAsTooLargeGoesAgainInRequestsThatFit)
{
    signInBothThroughTheProxy(false, "tunnel.batch = 200000");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(aliceIdleAtTheProxy());
    const QStringList texts = memoTexts("burst", 200, 190);
    sendMemos(texts);
    ASSERT_TRUE(mBob->waitFor(nn::kMessageReceived, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("message")) == texts.last();
    }, 60000));
    QElapsedTimer quitting;
    quitting.start();
    mAlice->command(QStringLiteral("quit"));
    EXPECT_EQ(loutLine(), QStringLiteral("left"));
    const qint64 seen = bobSeesAliceLeave(quitting);
    EXPECT_GE(seen, 0);
    EXPECT_LT(seen, kSignOutSeenWithinMs);

    const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
    EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                            [](const ThreadedHttpProxy::Request &r) { return r.status == 413; }))
        << "no request was refused: the test no longer shows the refusal";
    EXPECT_EQ(mAlice->posted(nn::kSessionClosed), 0);
    const QMap<QString, MemoFate> fate = expectEachAtBobOnceOrTold(texts, "a burst refused as too large");
    QStringList inOrder;
    for (const QJsonObject &line : mBob->lines())
        if (line.value(QStringLiteral("name")) == QLatin1String(nn::kMessageReceived))
            inOrder << line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString();
    EXPECT_EQ(inOrder, texts);
    for (const QString &text : texts)
        EXPECT_EQ(fate[text].told, 0) << text.toStdString();
}

// One memo too large for the way (a proxy that refuses bodies over 4,000
// bytes with 413): it never left, and is told as not sent, once; the line is
// kept and the memo after it reaches bob. The driver itself refuses a text
// over the messenger's limit (2,000 UTF-16 units) with an error naming it.
TEST_F(HeadlessPairTest, AMemoTooLargeForTheTunnelIsToldNotSentAndTheLineIsKept)
{
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    mAlice->command(QStringLiteral("memo %1 \"%2\"").arg(kBob, QString(2001, QLatin1Char('x'))));
    const auto refused = mAlice->waitForLine([](const QJsonObject &line) { return line.contains(QStringLiteral("error")); });
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->value(QStringLiteral("error")).toString().contains(QStringLiteral("2000")))
        << refused->value(QStringLiteral("error")).toString().toStdString();
    EXPECT_FALSE(mAlice->waitForLine([](const QJsonObject &line) {
        return line.value(QStringLiteral("command")) == QLatin1String("memo");
    }, 0));

    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.setBodyLimit(4000);
    // 2,000 Hangul syllables: within the messenger's limit, over 4,000 bytes on the wire.
    const QString large = QStringLiteral("large-") + QString(1990, QChar(0xD55C));
    sendMemos({large, QStringLiteral("after-the-large-one")});
    const auto told = mAlice->waitFor(nn::kSendNoteErrorReceived, {}, 20000);
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->value(QStringLiteral("notSent")).toBool());
    EXPECT_FALSE(told->value(QStringLiteral("mayHaveArrived")).toBool());
    EXPECT_TRUE(told->value(QStringLiteral("excerpt")).toString().startsWith(QStringLiteral("large-")));
    EXPECT_TRUE(mBob->waitFor(nn::kMessageReceived, [](const QVariantMap &info) {
        return info.value(QStringLiteral("message")) == QLatin1String("after-the-large-one");
    }, 20000));
    EXPECT_EQ(mAlice->posted(nn::kSessionClosed), 0);
    EXPECT_EQ(mAlice->posted(nn::kSendNoteErrorReceived), 1);
    for (const QJsonObject &line : mBob->lines())
        EXPECT_FALSE(line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString()
                         .startsWith(QStringLiteral("large-")));
}

namespace {

// A sign-out while memos are on their way through the tunnel.
struct DrainCase {
    const char *name;
    std::chrono::milliseconds delay; // the proxy holds each request so long
    const char *command;             // "logout" or "quit"
    int memos;
    // The first memo's exchange fails (-1: none fails).
    int dropHow;
    QByteArray endpointLines;
    // What the driver says of LOUT, and whether bob sees alice leave.
    const char *lout;
    bool bobSeesTheSignOut;
    int padding = 0; // letters after each memo's number
    // What alice is told of the first memo (under way at the sign-out) and
    // of the others (waiting for it); Either: at bob, or told.
    enum class Told { Either, MayHaveArrived, NotSent };
    Told first = Told::Either;
    Told rest = Told::Either;
};

void PrintTo(const DrainCase &c, std::ostream *os) { *os << c.name; }

class TunnelDrainTest : public HeadlessPairTest, public ::testing::WithParamInterface<DrainCase>
{
};

} // namespace

// Memos typed, then at once a sign-out: the drain lasts while an exchange
// that carries memos or LOUT is under way, within one bound. An exchange
// that fails on the way (502, cut) costs only its memos, told as ones that
// may not have arrived, and LOUT still goes after it; a slow proxy (2 s a
// request) and a request refused as too large (413) lose nothing. Every memo
// is at bob at most once and every memo not at bob is told at alice once,
// before the driver's own line on LOUT; bob sees the sign-out within the
// bound. A proxy that holds each request 8 s outlasts the bound: the memo
// under way is told as one that may not have arrived, those waiting as not
// sent, and the driver says LOUT was not sent.
TEST_P(TunnelDrainTest, EveryMemoOfTheDrainIsAtBobOrToldAndBobSeesTheSignOut)
{
    const DrainCase &c = GetParam();
    signInBothThroughTheProxy(false, c.endpointLines);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.setDelay(c.delay);
    const QStringList texts = memoTexts("drain", c.memos, c.padding);
    if (c.dropHow >= 0)
        mProxy.dropNextContaining("drain-001", ThreadedHttpProxy::Drop(c.dropHow));
    // The first memo is on its way (the proxy holds it) when the rest and
    // the sign-out are typed: they wait for its exchange.
    sendMemos(texts.mid(0, 1));
    ASSERT_TRUE(cameToTheProxy(texts.first().left(9).toUtf8()));
    QElapsedTimer signOut;
    signOut.start();
    sendMemos(texts.mid(1), QLatin1String(c.command));
    EXPECT_EQ(loutLine(30000), QLatin1String(c.lout));
    const qint64 drained = signOut.elapsed();
    std::fprintf(stderr, "%s: the drain ended %lld ms after the sign-out\n", c.name, qlonglong(drained));
    EXPECT_LT(drained, kSignOutSeenWithinMs);
    if (c.bobSeesTheSignOut) {
        const qint64 seen = bobSeesAliceLeave(signOut);
        std::fprintf(stderr, "%s: bob saw alice leave %lld ms after the sign-out\n", c.name, qlonglong(seen));
        EXPECT_GE(seen, 0);
        EXPECT_LT(seen, kSignOutSeenWithinMs);
    }
    if (QLatin1String(c.command) == QLatin1String("quit")) {
        EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
    }
    if (!c.endpointLines.isEmpty()) {
        const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
        EXPECT_TRUE(std::any_of(requests.cbegin(), requests.cend(),
                                [](const ThreadedHttpProxy::Request &r) { return r.status == 413; }))
            << "no request was refused: the case no longer shows the refusal";
    }
    // Whatever the proxy still passes on has reached bob.
    EXPECT_TRUE(waitUntil([&] {
        const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
        return std::all_of(requests.cbegin(), requests.cend(), [](const ThreadedHttpProxy::Request &r) {
            return r.isAnswered();
        });
    }, 30000));
    EXPECT_TRUE(mBob->caughtUp());
    const QMap<QString, MemoFate> fate = expectEachAtBobOnceOrTold(texts, c.name);
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const DrainCase::Told told = text == texts.first() ? c.first : c.rest;
        if (told == DrainCase::Told::Either)
            continue;
        EXPECT_EQ(fate[text].told, 1);
        EXPECT_EQ(fate[text].mayHaveArrived, told == DrainCase::Told::MayHaveArrived);
        // One that never left is not at bob.
        if (told == DrainCase::Told::NotSent) {
            EXPECT_EQ(fate[text].atBob, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tunnel, TunnelDrainTest,
    ::testing::Values(
        DrainCase{"logout, the memo before it answered 502", kTunnelProxyDelay, "logout", 2,
                  int(ThreadedHttpProxy::Drop::BadGateway), {}, "left", true, 0, DrainCase::Told::MayHaveArrived},
        DrainCase{"quit, the memo before it cut", kTunnelProxyDelay, "quit", 2, int(ThreadedHttpProxy::Drop::Cut), {},
                  "left", true, 0, DrainCase::Told::MayHaveArrived},
        DrainCase{"quit, 50 memos through a proxy that holds each request 2 s", std::chrono::milliseconds(2000),
                  "quit", 50, -1, {}, "left", true},
        DrainCase{"quit, 200 memos refused as too large", std::chrono::milliseconds(0), "quit", 200, -1,
                  "tunnel.batch = 200000", "left", true, 190},
        DrainCase{"logout, a proxy that holds each request 8 s", std::chrono::milliseconds(8000), "logout", 2, -1, {},
                  "not sent", false, 0, DrainCase::Told::MayHaveArrived, DrainCase::Told::NotSent}),
    [](const auto &info) { return parley::test::caseName(info.param.name); });

namespace {

// A sign-out through a proxy slower than the sign-out's bound.
struct BoundCase {
    const char *name;
    std::chrono::milliseconds delay; // the proxy holds each request so long
    const char *command;             // "logout" or "quit"
};

void PrintTo(const BoundCase &c, std::ostream *os) { *os << c.name; }

class TunnelBoundTest : public HeadlessPairTest, public ::testing::WithParamInterface<BoundCase>
{
};

// How far from the bound the driver's line may come, as the test reads it:
// the pipe and the test's polling, on a loaded machine.
constexpr qint64 kBoundToleranceMs = 250;
// How long a quitting driver may take to end after its lout line: its own
// teardown, which a loaded machine or a sanitizer's exit-time checks stretch
// (0.5 to 0.7 s seen); nothing in it waits for the server.
constexpr qint64 kTeardownToleranceMs = 2000;

} // namespace

// A sign-out, or a quit, while a memo is on its way through a proxy that
// holds each request longer than the bound (8 s, 30 s): LOUT waits for the
// memo's exchange, and the drain ends at its bound (7 s), not before it nor
// later. The wait is measured from the command's write to the driver's line
// on LOUT, which it prints as the drain ends (its answer to the command
// comes just before it, once LOUT's fate is known); the pipe's and the
// test's polling add a few milliseconds. A quitting driver then ends.
TEST_P(TunnelBoundTest, TheDrainEndsAtItsBound)
{
    const BoundCase &c = GetParam();
    const bool quits = QLatin1String(c.command) == QLatin1String("quit");
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.setDelay(c.delay);
    sendMemos({QStringLiteral("bound-001")});
    ASSERT_TRUE(cameToTheProxy("bound-001"));
    // The command goes 0.66 s past a whole second of the monotonic clock,
    // which the driver's timers count by: a timer that may move its end to
    // a whole second (Qt's coarse timer, its default from 2 s on, moves it
    // by up to a twentieth) would end the drain 0.26 s to 0.34 s late.
    const auto sinceSecond = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch() % std::chrono::seconds(1));
    waitUntil([] { return false; }, int((std::chrono::milliseconds(1660) - sinceSecond).count() % 1000));
    mAlice->command(QLatin1String(c.command));
    QElapsedTimer clock;
    clock.start();
    qint64 lout = -1, ended = -1;
    ASSERT_TRUE(waitUntil([&] {
        const QList<QJsonObject> lines = mAlice->lines();
        if (lout < 0 && std::any_of(lines.cbegin(), lines.cend(), [](const QJsonObject &l) { return l.contains(QStringLiteral("lout")); }))
            lout = clock.elapsed();
        if (quits && ended < 0 && !mAlice->isRunning())
            ended = clock.elapsed();
        return lout >= 0 && (!quits || ended >= 0);
    }, 30000));
    const qint64 bound = parley::PLParleySession::kTunnelSignOutWaitMs;
    std::fprintf(stderr, "%s: LOUT's line %lld ms after the command%s\n", c.name, qlonglong(lout),
                 quits ? qPrintable(QStringLiteral(", the driver ended at %1 ms").arg(ended)) : "");
    EXPECT_EQ(loutLine(), QStringLiteral("not sent"));
    const QList<QJsonObject> lines = mAlice->lines();
    EXPECT_TRUE(std::any_of(lines.cbegin(), lines.cend(), [&](const QJsonObject &line) {
        return line.value(QStringLiteral("command")) == QLatin1String(c.command);
    })) << "the command was answered";
    EXPECT_GE(lout, bound - kBoundToleranceMs) << "the drain ended before its bound";
    EXPECT_LE(lout, bound + kBoundToleranceMs);
    if (quits) {
        EXPECT_LE(ended - lout, kTeardownToleranceMs) << "the driver waited for something after its drain";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tunnel, TunnelBoundTest,
    ::testing::Values(BoundCase{"logout, a proxy that holds each request 8 s", std::chrono::milliseconds(8000), "logout"},
                      BoundCase{"quit, a proxy that holds each request 8 s", std::chrono::milliseconds(8000), "quit"},
                      BoundCase{"logout, a proxy that holds each request 30 s", std::chrono::milliseconds(30000), "logout"},
                      BoundCase{"quit, a proxy that holds each request 30 s", std::chrono::milliseconds(30000), "quit"}),
    [](const auto &info) { return parley::test::caseName(info.param.name); });

// A sign-out whose POST the proxy answers 502 (it never passed it on) goes
// once more within the bound: the driver says LOUT left, and bob sees alice
// leave within the bound rather than at the tunnel server's idle time-out.
TEST_F(HeadlessPairTest, ASignOutAnswered502GoesOnceMoreAndBobSeesAliceLeave)
{
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.dropNextContaining("LOUT ", ThreadedHttpProxy::Drop::BadGateway);
    QElapsedTimer signOut;
    signOut.start();
    mAlice->command(QStringLiteral("logout"));
    EXPECT_EQ(loutLine(), QStringLiteral("left"));
    const qint64 seen = bobSeesAliceLeave(signOut);
    std::fprintf(stderr, "bob saw alice leave %lld ms after the sign-out\n", qlonglong(seen));
    EXPECT_GE(seen, 0);
    EXPECT_LT(seen, kSignOutSeenWithinMs);
    const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
    EXPECT_EQ(std::count_if(requests.cbegin(), requests.cend(),
                            [](const ThreadedHttpProxy::Request &r) { return r.body.contains("LOUT "); }),
              2);
}

namespace {

// A memo and a sign-out through a proxy that is no longer there.
struct UnreachableProxyCase {
    const char *name;
    // The sign-out typed once the memo's exchange has lost the line, rather
    // than in the same input (then the memo fails during the drain).
    bool signOutOnceLost;
};

void PrintTo(const UnreachableProxyCase &c, std::ostream *os) { *os << c.name; }

class UnreachableProxyTest : public HeadlessPairTest, public ::testing::WithParamInterface<UnreachableProxyCase>
{
};

} // namespace

// The proxy has gone (nothing listens on its port): no exchange reaches it,
// so nothing left. The memo is told once as not sent (not as one that may
// have arrived), and the driver says LOUT was not sent, though it went once
// more.
TEST_P(UnreachableProxyTest, NothingThatCouldNotLeaveIsToldAsMayHaveArrived)
{
    const UnreachableProxyCase &c = GetParam();
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.stop();
    if (c.signOutOnceLost) {
        sendMemos({QStringLiteral("never reached the proxy")});
        ASSERT_TRUE(mAlice->waitFor(nn::kSessionClosed, {}, 20000));
        mAlice->command(QStringLiteral("logout"));
    } else {
        sendMemos({QStringLiteral("never reached the proxy")}, QStringLiteral("logout"));
    }
    EXPECT_EQ(loutLine(), QStringLiteral("not sent"));
    EXPECT_TRUE(mAlice->caughtUp());
    const auto told = mAlice->waitFor(nn::kSendNoteErrorReceived, {}, 0);
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->value(QStringLiteral("notSent")).toBool());
    EXPECT_FALSE(told->value(QStringLiteral("mayHaveArrived")).toBool());
    EXPECT_EQ(told->value(QStringLiteral("excerpt")).toString(), QStringLiteral("never reached the proxy"));
    EXPECT_EQ(mAlice->posted(nn::kSendNoteErrorReceived), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Tunnel, UnreachableProxyTest,
    ::testing::Values(UnreachableProxyCase{"the sign-out once the line is lost", true},
                      UnreachableProxyCase{"the sign-out in the same input", false}),
    [](const auto &info) { return parley::test::caseName(info.param.name); });

// A login elsewhere ends alice's line (KILL) while memos and room lines are
// on their way through her tunnels (the proxy holds each request 2 s). The
// server reads nothing of the line after it: the memos it carried are each
// told once (the client cannot know which reached the server first), or are
// at bob; the room, which the server did not end, lets its lines go within
// the sign-out's bound, and each is at bob once or counted.
TEST_F(HeadlessPairTest, AtALoginElsewhereTheMemosAndRoomLinesUnderWayAreAtBobOrTold)
{
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    HeadlessPeer elsewhere(mDispatchPort, kAlice, QStringLiteral("alice-pw"));
    ASSERT_TRUE(elsewhere.waitFor(nn::kLoginCompleted, {}, 30000));
    const QString key = openRoomWithBob();
    ASSERT_FALSE(key.isEmpty());
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mProxy.setDelay(std::chrono::milliseconds(2000));
    const QStringList memos = memoTexts("killed", 3);
    const QStringList lines{"killedline-1", "killedline-2", "killedline-3"};
    sendMemos(memos);
    say(key, lines);
    ASSERT_TRUE(cameToTheProxy("killed-001"));
    elsewhere.command(QStringLiteral("end-sessions"));
    ASSERT_TRUE(mAlice->waitFor(nn::kMyIDLoggedInOtherPlace, {}, 20000));
    EXPECT_TRUE(waitUntil([&] {
        const QMap<QString, MemoFate> fate = fates(memos);
        const bool memosSettled = std::all_of(fate.cbegin(), fate.cend(),
                                              [](const MemoFate &f) { return f.atBob + f.told > 0; });
        return memosSettled && roomLinesAtBob(lines).size() + roomLinesToldAtAlice(key).first >= lines.size();
    }, 30000));
    EXPECT_TRUE(mAlice->caughtUp());
    EXPECT_TRUE(mBob->caughtUp());
    expectEachAtBobOnceOrTold(memos, "a login elsewhere");
    const QStringList atBob = roomLinesAtBob(lines);
    for (const QString &line : lines)
        EXPECT_LE(atBob.count(line), 1) << line.toStdString();
    EXPECT_LE(roomLinesToldAtAlice(key).second, 1);
}
