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
