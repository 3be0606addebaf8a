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
    EXPECT_EQ(table.size(), 4);

    EXPECT_TRUE(table.isPending(u"LIST", 7));
    EXPECT_FALSE(table.take(u"GLST", 7)) << "another word's answer";
    EXPECT_TRUE(table.take(u"LIST", 7));
    EXPECT_FALSE(table.take(u"LIST", 7)) << "answered once";
    EXPECT_TRUE(table.take(u"LOPT", 0));
    EXPECT_TRUE(table.take(u"LOPT", 0)) << "sent twice, answered twice";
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

// However many wait, none is forgotten for its number; one is forgotten
// only when it has waited a quarter of an hour, at the next request.
TEST(PLPendingRequests, ARequestIsForgottenOnlyAfterWaitingAQuarterOfAnHour)
{
    PLPendingRequests table;
    constexpr int kMany = 100000;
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
