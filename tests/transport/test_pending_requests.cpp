// The table of requests a connection waits to have answered.
#include "Sessions/PLPendingRequests.h"

#include <gtest/gtest.h>

using parley::PLPendingRequests;

namespace {

const PLPendingRequests::Clock::time_point kStart{};

} // namespace

TEST(PLPendingRequests, EachRequestTakesOneAnswerOfItsWordOrAnyWordByTid)
{
    PLPendingRequests table;
    table.addLine(u"LIST 7\r\n", kStart);
    table.add(0, QStringLiteral("LOPT"), kStart);
    table.add(0, QStringLiteral("LOPT"), kStart);
    table.addLine(u"CPRM 23 0\r\n", kStart);
    table.addLine(u"\r\n", kStart); // a tunnel poll asks nothing
    EXPECT_EQ(table.size(), 3);

    EXPECT_TRUE(table.isPending(u"LIST", 7));
    EXPECT_FALSE(table.take(u"GLST", 7)) << "another word's answer";
    EXPECT_TRUE(table.take(u"LIST", 7));
    EXPECT_FALSE(table.take(u"LIST", 7)) << "answered once";
    EXPECT_TRUE(table.take(u"LOPT", 0)) << "sent again while it waited: one answer";
    EXPECT_FALSE(table.take(u"LOPT", 0));
    EXPECT_TRUE(table.hasWord(u"CPRM"));
    EXPECT_TRUE(table.take(23)) << "an error answers whatever went out under its tid";
    EXPECT_FALSE(table.take(23));
    EXPECT_EQ(table.size(), 0);

    table.add(1, QStringLiteral("PVER"), kStart);
    EXPECT_FALSE(table.takeWord(u"AUTH"));
    EXPECT_TRUE(table.takeWord(u"PVER"));
    EXPECT_FALSE(table.takeWord(u"PVER"));
}

// Sixty thousand waiting (three times the burst of chat lines the room
// tests send) forget none; one is forgotten when it has waited a quarter of
// an hour, at the next request.
TEST(PLPendingRequests, ARequestIsForgottenAfterWaitingAQuarterOfAnHour)
{
    PLPendingRequests table;
    constexpr int kMany = 60000;
    for (int tid = 1; tid <= kMany; ++tid)
        table.add(tid, QStringLiteral("MESG"), kStart);
    EXPECT_EQ(table.size(), kMany);
    for (int tid = 2; tid <= kMany; ++tid)
        ASSERT_TRUE(table.take(tid)) << tid;

    const auto later = kStart + PLPendingRequests::kForgetAfter - std::chrono::seconds(1);
    table.add(kMany + 1, QStringLiteral("MESG"), later);
    EXPECT_TRUE(table.isPending(1));
    table.add(kMany + 2, QStringLiteral("MESG"), kStart + PLPendingRequests::kForgetAfter);
    EXPECT_FALSE(table.isPending(1));
    EXPECT_TRUE(table.isPending(kMany + 1));
    EXPECT_EQ(table.size(), 2);
}

// Lines a server or another user can make the client send at will (its
// answers to PINGs, its replies to a peer's requests) are never more than
// the number kept: past it the oldest waiting request is forgotten.
TEST(PLPendingRequests, AtMostTheNumberKeptWait)
{
    PLPendingRequests table;
    constexpr qint64 kMore = 1000;
    for (qint64 tid = 1; tid <= PLPendingRequests::kMaxWaiting + kMore; ++tid)
        table.add(tid, QStringLiteral("CTOC"), kStart);
    EXPECT_EQ(table.size(), PLPendingRequests::kMaxWaiting);
    EXPECT_FALSE(table.isPending(kMore)) << "the oldest are forgotten";
    EXPECT_TRUE(table.isPending(kMore + 1));
    EXPECT_TRUE(table.isPending(PLPendingRequests::kMaxWaiting + kMore));
    // A hundred thousand answers to a PING wait as one.
    for (int i = 0; i < 100000; ++i)
        table.add(0, QStringLiteral("PING"), kStart);
    EXPECT_TRUE(table.take(u"PING", 0));
    EXPECT_FALSE(table.isPending(0));
}

namespace {

using parley::PLAwaitedReply;

// Every ending a waiter heard, in order.
struct Heard {
    QList<PLAwaitedReply> replies;
    PLPendingRequests::Completion completion()
    {
        return [this](const PLAwaitedReply &reply) { replies.append(reply); };
    }
};

} // namespace

// However a request ends, each of its waiters hears it once, with its job:
// answered when its answer is taken (a reply of several lines with its last
// one), failed, with why, when its line closes or it is forgotten.
TEST(PLPendingRequests, EachWaiterHearsOnceHowItsRequestEnded)
{
    using Table = PLPendingRequests;
    const auto later = kStart + PLPendingRequests::kForgetAfter;
    const struct {
        const char *name;
        std::function<void(Table &)> end;
        const char *failure; // null: answered
    } cases[] = {
        {"its answer", [](Table &t) { EXPECT_TRUE(t.take(u"CPRF", 7)); }, nullptr},
        {"an error under its tid", [](Table &t) { EXPECT_TRUE(t.take(7)); }, nullptr},
        {"its answer's word, whatever the tid", [](Table &t) { EXPECT_TRUE(t.takeWord(u"CPRF")); }, nullptr},
        {"its line closed", [](Table &t) { t.clear(); }, "the line closed"},
        {"its line was left", [](Table &t) { t.clear(QStringLiteral("the line was left")); }, "the line was left"},
        {"the sign-in ended", [](Table &t) { t.failWaiters(QStringLiteral("the sign-in ended")); }, "the sign-in ended"},
        {"it waited too long", [&](Table &t) { t.add(100, QStringLiteral("PING"), later); }, "it had waited 15 minutes"},
        {"too many newer requests",
         [](Table &t) {
             for (qint64 tid = 100; tid < 100 + PLPendingRequests::kMaxWaiting; ++tid)
                 t.add(tid, QStringLiteral("CTOC"), kStart);
         },
         "65536 newer requests were sent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Heard first, second;
        QObject context;
        {
            Table table;
            table.add(7, QStringLiteral("CPRF"), kStart);
            ASSERT_TRUE(table.wait(7, &context, {{"desc", "set profile"}}, first.completion()));
            ASSERT_TRUE(table.wait(7, &context, {{"desc", "link"}}, second.completion()));
            EXPECT_EQ(table.job(7, &context)->value("desc"), "set profile");
            c.end(table);
            EXPECT_EQ(table.waiterCount(), 0);
            EXPECT_FALSE(table.job(7, &context));
            table.clear(); // nothing is heard twice, nor when the table goes
        }
        for (const Heard *heard : {&first, &second}) {
            ASSERT_EQ(heard->replies.size(), 1);
            const PLAwaitedReply &reply = heard->replies.front();
            EXPECT_EQ(reply.tid, 7);
            EXPECT_EQ(reply.isAnswered(), c.failure == nullptr);
            if (c.failure) {
                EXPECT_EQ(reply.failure, QLatin1String(c.failure));
            }
        }
        EXPECT_EQ(first.replies.front().job.value("desc"), "set profile");
        EXPECT_EQ(second.replies.front().job.value("desc"), "link");
    }
}

// A reply of several lines keeps its waiter until its last line; what the
// taker knew of the answer reaches the waiter.
TEST(PLPendingRequests, AWaiterOfAReplyOfSeveralLinesHearsItsLastLine)
{
    PLPendingRequests table;
    QObject context;
    Heard heard;
    table.add(3, QStringLiteral("LIST"), kStart);
    ASSERT_TRUE(table.wait(3, &context, {}, heard.completion()));
    for (int line = 0; line < 4; ++line)
        EXPECT_TRUE(table.isPending(u"LIST", 3)); // the lines before the last look only
    EXPECT_TRUE(heard.replies.isEmpty());
    EXPECT_TRUE(table.answer(3, {{"errorCode", "309"}}));
    ASSERT_EQ(heard.replies.size(), 1);
    EXPECT_EQ(heard.replies.front().answer.value("errorCode"), "309");
    EXPECT_FALSE(table.answer(3, {})) << "answered once";
    EXPECT_EQ(heard.replies.size(), 1);
}

// Only a request that went out is waited for; a waiter whose owner gives up
// ends alone (heard, or not), and the request still waits for its answer.
TEST(PLPendingRequests, AWaiterWaitsOnARequestThatWentOutAndMayEndAlone)
{
    PLPendingRequests table;
    QObject owner, other;
    Heard ownerHeard, otherHeard;
    EXPECT_FALSE(table.wait(9, &owner, {}, ownerHeard.completion())) << "nothing went out under 9";
    table.add(9, QStringLiteral("CMSG"), kStart);
    EXPECT_FALSE(table.wait(9, nullptr, {}, {})) << "no context, no waiter";
    ASSERT_TRUE(table.wait(9, &owner, {{"desc", "CMSG"}}, ownerHeard.completion()));
    ASSERT_TRUE(table.wait(9, &other, {}, otherHeard.completion()));
    const QList<QVariantMap> ownerJobs{QVariantMap{{"desc", "CMSG"}}};
    EXPECT_EQ(table.jobs(&owner), ownerJobs);

    EXPECT_TRUE(table.fail(9, &owner, QStringLiteral("1000 newer memos were sent")));
    EXPECT_FALSE(table.fail(9, &owner, QStringLiteral("again")));
    ASSERT_EQ(ownerHeard.replies.size(), 1);
    EXPECT_EQ(ownerHeard.replies.front().failure, QStringLiteral("1000 newer memos were sent"));
    EXPECT_TRUE(table.isPending(u"CMSG", 9)) << "its refusal may still come";

    EXPECT_TRUE(table.release(9, &other));
    EXPECT_TRUE(otherHeard.replies.isEmpty()) << "its owner let it go";
    EXPECT_EQ(table.waiterCount(), 0);
}

// A completion is never called into a context that is gone, whether it went
// before the answer or before the line closed.
TEST(PLPendingRequests, AContextThatIsGoneHearsNothing)
{
    PLPendingRequests table;
    int calls = 0;
    table.add(1, QStringLiteral("CPRF"), kStart);
    table.add(2, QStringLiteral("WGET"), kStart);
    {
        QObject gone;
        ASSERT_TRUE(table.wait(1, &gone, {}, [&calls](const PLAwaitedReply &) { ++calls; }));
        ASSERT_TRUE(table.wait(2, &gone, {}, [&calls](const PLAwaitedReply &) { ++calls; }));
    }
    EXPECT_EQ(table.waiterCount(), 0);
    EXPECT_TRUE(table.take(u"CPRF", 1));
    table.clear();
    EXPECT_EQ(calls, 0);
}
