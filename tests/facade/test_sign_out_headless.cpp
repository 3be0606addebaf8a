// A sign-out between real processes, on a socket and through the HTTP
// tunnel: the local service as a process of its own, alice and bob as
// parley-headless, the tests' threaded proxy on alice's tunnel. What the
// drain does with the lines the rooms still carry and with the memos a slow
// link leaves in the program's own buffers, and what `quit` says when no
// LOUT could go.
#include "HeadlessPairFixture.h"

using namespace facade::test;

namespace {

// A sign-out, or alice leaving the room, while her room with bob still
// carries her last lines.
struct RoomDrainCase {
    const char *name;
    bool throughTheProxy;
    std::chrono::milliseconds delay; // the proxy holds each request so long
    // "logout", "quit", "leave ROOMKEY" (the room's key), or lines of them.
    const char *command;
    // Typed once the first line is on its way (the proxy holds it), rather
    // than in the same input as the lines.
    bool onceTheFirstLineLeft;
    // How many lines alice is told may not have arrived (0: all are at bob).
    int told;
};

void PrintTo(const RoomDrainCase &c, std::ostream *os) { *os << c.name; }

class RoomDrainTest : public HeadlessPairTest, public ::testing::WithParamInterface<RoomDrainCase>
{
};

qsizetype linesAtTheProxy(const ThreadedHttpProxy &proxy)
{
    const QList<ThreadedHttpProxy::Request> requests = proxy.requests();
    return std::count_if(requests.cbegin(), requests.cend(),
                         [](const ThreadedHttpProxy::Request &r) { return !r.body.isEmpty(); });
}

} // namespace

// Five lines said into a room, and a sign-out, or the room left, right
// after them: the room's lines go within the sign-out's drain and its one
// bound, on a socket and through the tunnel, and bob has each once, in
// order. A proxy that holds each request 8 s outlasts the bound: alice is
// told, once, that all five may not have arrived (under way at the bound,
// or waiting for it), and with whom; those under way may still reach bob,
// once. A room left and then a quit: the program ends once the room's
// lines have gone.
TEST_P(RoomDrainTest, TheRoomsLastLinesGoWithinTheSignOutsBoundOrAreCounted)
{
    const RoomDrainCase &c = GetParam();
    const QString commands = QString::fromLatin1(c.command);
    const bool quits = commands.contains(QLatin1String("quit"));
    if (c.throughTheProxy)
        signInBothThroughTheProxy(false);
    else
        signInBothStraight();
    if (HasFatalFailure())
        return;
    const QString key = openRoomWithBob();
    ASSERT_FALSE(key.isEmpty());
    const QStringList texts{"roomline-1", "roomline-2", "roomline-3", "roomline-4", "roomline-5"};
    if (c.throughTheProxy) {
        ASSERT_TRUE(aliceIdleAtTheProxy());
        mProxy.setDelay(c.delay);
    }
    const qsizetype before = linesAtTheProxy(mProxy);
    const QString command = QString(commands).replace(QLatin1String("ROOMKEY"), key);
    if (c.onceTheFirstLineLeft) {
        say(key, texts);
        ASSERT_TRUE(waitUntil([&] { return linesAtTheProxy(mProxy) > before; }, 20000));
        mAlice->command(command);
    } else {
        say(key, texts, command);
    }
    if (quits || commands.contains(QLatin1String("logout"))) {
        EXPECT_FALSE(loutLine(30000).isEmpty());
    }
    if (c.told > 0) {
        ASSERT_TRUE(mAlice->waitFor(nn::kChatSessionLinesMayNotHaveArrived, {}, 20000));
    } else {
        EXPECT_TRUE(waitUntil([&] { return roomLinesAtBob(texts).size() >= texts.size(); }, 20000));
    }
    if (quits) {
        EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
    } else {
        EXPECT_TRUE(mAlice->caughtUp());
    }
    // Whatever the proxy still passes on has reached bob.
    EXPECT_TRUE(waitUntil([&] {
        const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
        return std::all_of(requests.cbegin(), requests.cend(),
                           [](const ThreadedHttpProxy::Request &r) { return r.isAnswered(); });
    }, 30000));
    if (!quits) {
        // The drain has had its chance to end and tell.
        EXPECT_TRUE(mAlice->caughtUp());
    }
    if (!c.throughTheProxy && commands.startsWith(QLatin1String("leave"))) {
        // On a socket the room is left as before, by its line's close: after the lines.
        ASSERT_TRUE(mBob->waitFor(nn::kChatSessionUserQuit, isAlice(), 20000));
        const QList<QJsonObject> lines = mBob->lines();
        const auto quit = std::find_if(lines.cbegin(), lines.cend(), [](const QJsonObject &line) {
            return line.value(QStringLiteral("name")) == QLatin1String(nn::kChatSessionUserQuit);
        });
        const auto lastLine = std::find_if(lines.crbegin(), lines.crend(), [](const QJsonObject &line) {
            return line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("message")).toString()
                .endsWith(QLatin1String("roomline-5"));
        });
        ASSERT_NE(lastLine, lines.crend());
        EXPECT_LT(std::prev(lastLine.base()) - lines.cbegin(), quit - lines.cbegin()) << "bob saw alice leave before her last line";
    }
    EXPECT_TRUE(mBob->caughtUp());
    const QStringList atBob = roomLinesAtBob(texts);
    EXPECT_EQ(roomLinesToldAtAlice(key), std::make_pair(c.told, c.told > 0 ? 1 : 0));
    if (c.told == 0) {
        EXPECT_EQ(atBob, texts);
    } else {
        // What was under way at the bound may yet have gone, once.
        for (const QString &text : texts)
            EXPECT_LE(atBob.count(text), 1) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Drain, RoomDrainTest,
    ::testing::Values(
        RoomDrainCase{"straight, quit in the same input", false, std::chrono::milliseconds(0), "quit", false, 0},
        RoomDrainCase{"straight, logout in the same input", false, std::chrono::milliseconds(0), "logout", false, 0},
        RoomDrainCase{"through a proxy that holds each request 2 s, logout as the first line leaves", true,
                      std::chrono::milliseconds(2000), "logout", true, 0},
        RoomDrainCase{"through a proxy that holds each request 2 s, quit as the first line leaves", true,
                      std::chrono::milliseconds(2000), "quit", true, 0},
        RoomDrainCase{"through a proxy that holds each request 8 s, logout as the first line leaves", true,
                      std::chrono::milliseconds(8000), "logout", true, 5},
        RoomDrainCase{"straight, leave in the same input", false, std::chrono::milliseconds(0), "leave ROOMKEY", false, 0},
        RoomDrainCase{"through a proxy that holds each request 2 s, leave in the same input", true,
                      std::chrono::milliseconds(2000), "leave ROOMKEY", false, 0},
        RoomDrainCase{"through a proxy that holds each request 2 s, leave and quit in the same input", true,
                      std::chrono::milliseconds(2000), "leave ROOMKEY\nquit", false, 0},
        RoomDrainCase{"through a proxy that holds each request 8 s, leave in the same input", true,
                      std::chrono::milliseconds(8000), "leave ROOMKEY", false, 5}),
    [](const auto &info) { return parley::test::caseName(info.param.name); });

// On a slow link (the service stopped: nothing is read, and the system's
// buffers fill), memos typed and then a sign-out: when the 2-s drain ends,
// the server has read none of them. Each is told once: those still in the
// program's own buffers or the system's as not sent, and they never reach
// bob; those some of whose bytes had left as ones that may not have
// arrived. LOUT, which waited behind them, was not sent. Once the service
// runs again, a memo that reaches bob is there once.
TEST_F(HeadlessPairTest, OnASlowLinkTheMemosLeftInTheProgramsBuffersAreToldNotSent)
{
    signInBothStraight();
    if (HasFatalFailure())
        return;
    // 900 memos of 2,000 Hangul syllables (6 KB each on the wire): more than
    // the system's buffers hold for a reader that reads nothing.
    const QStringList texts = memoTexts("slow", 900, 1990, QChar(0xD55C));
    EXPECT_TRUE(mAlice->caughtUp());
    Frozen service(mService.processId());
    QElapsedTimer signOut;
    signOut.start();
    sendMemos(texts, QStringLiteral("logout"));
    EXPECT_EQ(loutLine(60000), QStringLiteral("not sent"));
    std::fprintf(stderr, "the drain ended %lld ms after the memos were written\n", qlonglong(signOut.elapsed()));
    EXPECT_TRUE(mAlice->caughtUp());
    service.thaw();
    // The server has read what it got of alice's line, and passed it on,
    // once bob hears her go.
    EXPECT_TRUE(mBob->waitFor(nn::kBuddyManagerBuddyLogout, isAlice(), 60000));
    EXPECT_TRUE(mBob->caughtUp());
    const QMap<QString, MemoFate> fate = expectEachAtBobOnceOrTold(texts, "a slow link");
    int notSent = 0, mayHaveArrived = 0;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(9).toStdString());
        if (fate[text].told == 0)
            continue;
        fate[text].mayHaveArrived ? ++mayHaveArrived : ++notSent;
        if (!fate[text].mayHaveArrived) {
            EXPECT_EQ(fate[text].atBob, 0);
        }
    }
    EXPECT_GT(notSent, 0) << "every memo left: the link was not slow enough to show the drain's end";
    EXPECT_EQ(notSent + mayHaveArrived, texts.size()) << "a memo the server never read was not told";
}

// After its socket line was lost (the service closes it at the group's
// addition), the account is left without a LOUT: `quit` says nothing was
// sent, and the driver's line on LOUT says it was not.
TEST_F(HeadlessPairTest, QuitAfterTheLineWasLostSaysLOUTWasNotSent)
{
    signInBothStraight({QStringLiteral("--fault"), QStringLiteral("drop:ADDG")});
    if (HasFatalFailure())
        return;
    mAlice->command(QStringLiteral("group-add Lost"));
    ASSERT_TRUE(mAlice->waitFor(nn::kSessionClosed, {}, 20000));
    mAlice->command(QStringLiteral("quit"));
    const auto quit = mAlice->waitForLine(
        [](const QJsonObject &line) { return line.value(QStringLiteral("command")) == QLatin1String("quit"); });
    ASSERT_TRUE(quit);
    EXPECT_FALSE(quit->value(QStringLiteral("sent")).toBool());
    EXPECT_EQ(loutLine(), QStringLiteral("not sent"));
    EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
}

// A sign-in that never completed (the service holds it: it is stopped)
// sent no LOUT: `quit` says nothing was sent, and ends the driver.
TEST_F(HeadlessPairTest, QuitBeforeTheSignInCompletedSaysNothingWasSent)
{
    startService(false);
    if (HasFatalFailure())
        return;
    Frozen service(mService.processId());
    mAlice = std::make_unique<HeadlessPeer>(mDispatchPort, kAlice, QStringLiteral("alice-pw"));
    // The driver runs: it answers while its sign-in waits.
    ASSERT_TRUE(mAlice->caughtUp());
    mAlice->command(QStringLiteral("quit"));
    const auto quit = mAlice->waitForLine(
        [](const QJsonObject &line) { return line.value(QStringLiteral("command")) == QLatin1String("quit"); });
    ASSERT_TRUE(quit);
    EXPECT_FALSE(quit->value(QStringLiteral("sent")).toBool());
    EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
    EXPECT_EQ(mAlice->posted(nn::kLoginCompleted), 0);
}
