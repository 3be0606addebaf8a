// Nothing lost untold when a socket line closes, between real processes:
// the local service as a process of its own (stopped and resumed to play a
// server that reads slowly), alice and bob as parley-headless on plain
// sockets. Alice's room lines and memos are each at bob or told at alice
// whatever ends her line: a sign-out, a quit or a room left while the
// server reads nothing, or a login elsewhere; and nothing is told when the
// server reads them all.
#include "HeadlessPairFixture.h"

using namespace facade::test;

namespace {

// 2,000 characters, Hangul syllables after a number (about 6 KB each on
// the wire; a memo may hold no more): a few hundred are more than the
// systems' buffers on both sides hold for a reader that reads nothing.
QStringList koreanTexts(const char *prefix, int count)
{
    // "prefix-001 " takes the prefix and five more.
    return memoTexts(prefix, count, 1995 - int(qstrlen(prefix)), QChar(0xD55C));
}

// Whether `got` holds texts of `sent` each at most once and in the order sent.
bool inOrderOnce(const QStringList &got, const QStringList &sent)
{
    qsizetype next = 0;
    for (const QString &text : got) {
        const qsizetype at = sent.indexOf(text, next);
        if (at < 0)
            return false;
        next = at + 1;
    }
    return true;
}

struct SlowServerCase {
    const char *name;
    // "logout", "quit" or "leave" (the room).
    const char *command;
};

void PrintTo(const SlowServerCase &c, std::ostream *os) { *os << c.name; }

class SlowServerRoomTest : public HeadlessPairTest, public ::testing::WithParamInterface<SlowServerCase>
{
};

class SlowServerMemoTest : public HeadlessPairTest, public ::testing::WithParamInterface<SlowServerCase>
{
};

} // namespace

// Alice says 300 long lines into her room with bob at once while the
// service reads nothing, then signs out, quits or leaves the room. Her
// drain reaches its bound with the lines still on their way (most in the
// systems' buffers): she is told all may not have arrived. Bob changes his
// status meanwhile, so that the server has something for alice as soon as
// it resumes, after her line closed. Bob has the lines the server
// read, in order, and alice's count covers the rest.
TEST_P(SlowServerRoomTest, EveryRoomLineIsAtBobOrToldAtAlice)
{
    const SlowServerCase &c = GetParam();
    const QString command = QString::fromLatin1(c.command);
    signInBothStraight();
    if (HasFatalFailure())
        return;
    const QString key = openRoomWithBob();
    ASSERT_FALSE(key.isEmpty());
    const QStringList texts = koreanTexts("roomline", 300);
    ASSERT_TRUE(mAlice->caughtUp());
    Frozen service(mService.processId());
    say(key, texts);
    // Every line has been written once alice answers what she read after them.
    ASSERT_TRUE(mAlice->caughtUp());
    mAlice->command(command == QLatin1String("leave") ? QStringLiteral("leave ") + key : command);
    EXPECT_TRUE(mAlice->waitFor(nn::kChatSessionLinesMayNotHaveArrived, {}, 30000));
    if (command != QLatin1String("leave")) {
        EXPECT_FALSE(loutLine(30000).isEmpty());
    }
    // Bob's status change waits at the server: it has something for alice
    // as soon as it runs again, while it still reads her lines.
    mBob->command(QStringLiteral("status 3"));
    ASSERT_TRUE(mBob->caughtUp());
    service.thaw();
    // The server has read what it got of alice's room, and relayed it, once
    // bob hears her leave it.
    EXPECT_TRUE(mBob->waitFor(nn::kChatSessionUserQuit, isAlice(), 60000));
    EXPECT_TRUE(mBob->caughtUp());
    if (command == QLatin1String("quit")) {
        EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
    } else {
        EXPECT_TRUE(mAlice->caughtUp());
    }
    const QStringList atBob = roomLinesAtBob(texts);
    const auto [told, tellings] = roomLinesToldAtAlice(key);
    std::fprintf(stderr, "%s: of %lld lines %lld at bob, %d told at alice\n", c.name, qlonglong(texts.size()),
                 qlonglong(atBob.size()), told);
    EXPECT_TRUE(inOrderOnce(atBob, texts)) << "bob has a line twice or out of order";
    EXPECT_EQ(tellings, 1);
    EXPECT_GE(atBob.size() + told, texts.size()) << "lines lost untold";
    EXPECT_LE(told, texts.size());
}

INSTANTIATE_TEST_SUITE_P(SlowServer, SlowServerRoomTest,
                         ::testing::Values(SlowServerCase{"logout", "logout"}, SlowServerCase{"quit", "quit"},
                                           SlowServerCase{"leave", "leave"}),
                         [](const auto &info) { return parley::test::caseName(info.param.name); });

// The same with 300 long memos on the signed-in line, then a sign-out or a
// quit: every memo is at bob once or told at alice once, and one told as
// never sent never reaches bob.
TEST_P(SlowServerMemoTest, EveryMemoIsAtBobOrToldAtAlice)
{
    const SlowServerCase &c = GetParam();
    signInBothStraight();
    if (HasFatalFailure())
        return;
    const QStringList texts = koreanTexts("memo", 300);
    ASSERT_TRUE(mAlice->caughtUp());
    Frozen service(mService.processId());
    sendMemos(texts);
    ASSERT_TRUE(mAlice->caughtUp());
    mAlice->command(QString::fromLatin1(c.command));
    const QString lout = loutLine(30000);
    EXPECT_NE(lout, QStringLiteral("left")) << "the service read nothing, LOUT included";
    mBob->command(QStringLiteral("status 3"));
    ASSERT_TRUE(mBob->caughtUp());
    service.thaw();
    // The server has read what it got of alice's line, and passed it on,
    // once bob hears her go.
    EXPECT_TRUE(mBob->waitFor(nn::kBuddyManagerBuddyLogout, isAlice(), 60000));
    EXPECT_TRUE(mBob->caughtUp());
    const QMap<QString, MemoFate> fate = expectEachAtBobOnceOrTold(texts, c.name);
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(8).toStdString());
        if (fate[text].told > 0 && !fate[text].mayHaveArrived) {
            EXPECT_EQ(fate[text].atBob, 0) << "a memo told as never sent reached bob";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SlowServer, SlowServerMemoTest,
                         ::testing::Values(SlowServerCase{"logout", "logout"}, SlowServerCase{"quit", "quit"}),
                         [](const auto &info) { return parley::test::caseName(info.param.name); });

// A login elsewhere ends alice's line while the server has read few of her
// 200 long memos: the service is stopped while she sends them and while
// her second login asks to end the others, then resumes. The server reads
// nothing of her line after the KILL; every memo is at bob once or told at
// alice once, as at a lost line, and one told as never sent never reaches bob.
TEST_F(HeadlessPairTest, ALoginElsewhereTellsTheMemosNotKnownToHaveArrived)
{
    signInBothStraight();
    if (HasFatalFailure())
        return;
    HeadlessPeer elsewhere(mDispatchPort, kAlice, QStringLiteral("alice-pw"), {},
                           QStringList{QStringLiteral("PARLEY_ENDPOINTS=") + mEndpoints});
    ASSERT_TRUE(elsewhere.waitFor(nn::kLoginCompleted, {}, 30000));
    const QStringList texts = koreanTexts("killed", 200);
    ASSERT_TRUE(mAlice->caughtUp());
    Frozen service(mService.processId());
    sendMemos(texts);
    ASSERT_TRUE(mAlice->caughtUp());
    elsewhere.command(QStringLiteral("end-sessions"));
    ASSERT_TRUE(elsewhere.caughtUp());
    service.thaw();
    EXPECT_TRUE(mAlice->waitFor(nn::kMyIDLoggedInOtherPlace, {}, 30000));
    // The server read what it did of alice's first line before it ended
    // it: her second login stays, and bob sees alice only once both are gone.
    elsewhere.command(QStringLiteral("logout"));
    EXPECT_TRUE(mBob->waitFor(nn::kBuddyManagerBuddyLogout, isAlice(), 60000));
    EXPECT_TRUE(mBob->caughtUp());
    EXPECT_TRUE(mAlice->caughtUp());
    const QMap<QString, MemoFate> fate = expectEachAtBobOnceOrTold(texts, "a login elsewhere");
    int atBob = 0;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(10).toStdString());
        atBob += fate[text].atBob;
        if (fate[text].told > 0 && !fate[text].mayHaveArrived) {
            EXPECT_EQ(fate[text].atBob, 0) << "a memo told as never sent reached bob";
        }
    }
    EXPECT_LT(atBob, texts.size()) << "the server read every memo before the KILL: the test shows nothing";
}

namespace {

struct ServerReadsAllCase {
    const char *name;
    int lines; // room lines, then as many memos
    // The service is stopped before the lines and resumes right after the
    // sign-out, within its bound.
    bool resumesWithinTheBound;
};

void PrintTo(const ServerReadsAllCase &c, std::ostream *os) { *os << c.name; }

class ServerReadsAllTest : public HeadlessPairTest, public ::testing::WithParamInterface<ServerReadsAllCase>
{
};

} // namespace

// Room lines and memos, then a sign-out, to a server that reads them all:
// every one is at bob, once and in order, nothing is told, and LOUT left.
// A service stopped meanwhile that resumes right after the sign-out is read
// within the drain's bound; an ordinary sign-out right after a few of each
// waits for nothing.
TEST_P(ServerReadsAllTest, EveryLineAndMemoIsAtBobAndNothingIsTold)
{
    const ServerReadsAllCase &c = GetParam();
    signInBothStraight();
    if (HasFatalFailure())
        return;
    const QString key = openRoomWithBob();
    ASSERT_FALSE(key.isEmpty());
    const QStringList lines = c.resumesWithinTheBound ? koreanTexts("line", c.lines) : memoTexts("line", c.lines);
    const QStringList memos = c.resumesWithinTheBound ? koreanTexts("memo", c.lines) : memoTexts("memo", c.lines);
    ASSERT_TRUE(mAlice->caughtUp());
    std::optional<Frozen> service;
    if (c.resumesWithinTheBound)
        service.emplace(mService.processId());
    say(key, lines);
    sendMemos(memos);
    ASSERT_TRUE(mAlice->caughtUp());
    mAlice->command(QStringLiteral("logout"));
    if (service)
        service->thaw();
    EXPECT_EQ(loutLine(30000), QStringLiteral("left"));
    EXPECT_TRUE(waitUntil([&] { return roomLinesAtBob(lines).size() >= lines.size(); }, 30000));
    EXPECT_TRUE(waitUntil([&] {
        const QMap<QString, MemoFate> fate = fates(memos);
        return std::all_of(fate.cbegin(), fate.cend(), [](const MemoFate &f) { return f.atBob > 0; });
    }, 30000));
    EXPECT_TRUE(mAlice->caughtUp());
    EXPECT_TRUE(mBob->caughtUp());
    EXPECT_EQ(roomLinesAtBob(lines), lines);
    EXPECT_EQ(roomLinesToldAtAlice(key), std::make_pair(0, 0));
    EXPECT_EQ(mAlice->posted(nn::kSendNoteErrorReceived), 0);
    const QMap<QString, MemoFate> fate = fates(memos);
    for (const QString &memo : memos)
        EXPECT_EQ(fate[memo].atBob, 1) << memo.left(8).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    SignOut, ServerReadsAllTest,
    ::testing::Values(ServerReadsAllCase{"the service resumes within the bound", 100, true},
                      ServerReadsAllCase{"an ordinary sign-out after five of each", 5, false}),
    [](const auto &info) { return parley::test::caseName(info.param.name); });
