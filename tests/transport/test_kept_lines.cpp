// The lines a connection keeps until the server is known to have read them:
// what an answer confirms, what the server's reading of the stream
// confirms, and how the rest is sorted when the line ends.
#include "Sessions/PLKeptLines.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using parley::PLKeptLines;

namespace {

struct Answer {
    const char *word;
    qint64 tid;
    bool found;
};

struct KeptCase {
    const char *name;
    QList<QByteArray> lines;
    QList<Answer> answers;
    qint64 readUpTo;  // -1: nothing read
    qint64 sentBytes; // what the system sent when the line ended
    QList<QString> mayNotHaveArrived;
    QList<QString> neverLeft;
};

void PrintTo(const KeptCase &c, std::ostream *os) { *os << c.name; }

class KeptLinesTest : public ::testing::TestWithParam<KeptCase>
{
};

// Five lines of 10 bytes each ("MESG n ..."): the stream's bytes 0-9 are
// line 1, 10-19 line 2, and so on.
const QList<QByteArray> kFive{"MESG 1 a\r\n", "MESG 2 a\r\n", "WHSP 3 a\r\n", "MESG 4 a\r\n", "MESG 5 a\r\n"};

} // namespace

TEST_P(KeptLinesTest, WhatIsConfirmedIsForgottenAndTheRestSortedByWhatTheSystemSent)
{
    const KeptCase &c = GetParam();
    PLKeptLines kept;
    qint64 bytes = 0;
    for (const QByteArray &line : c.lines) {
        kept.written(line);
        bytes += line.size();
    }
    EXPECT_EQ(kept.bytesWritten(), bytes);
    for (const Answer &answer : c.answers)
        EXPECT_EQ(kept.answered(QString::fromLatin1(answer.word), answer.tid), answer.found)
            << answer.word << " " << answer.tid;
    if (c.readUpTo >= 0)
        kept.readUpTo(c.readUpTo);
    const PLKeptLines::Sorted sorted = kept.takeUnconfirmed(c.sentBytes);
    EXPECT_EQ(sorted.mayNotHaveArrived, c.mayNotHaveArrived);
    EXPECT_EQ(sorted.neverLeft, c.neverLeft);
    EXPECT_TRUE(kept.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KeptLinesTest,
    ::testing::Values(
        // Taken and acknowledged by the systems, answered by nobody: nothing
        // is confirmed, every line may not have arrived.
        KeptCase{"nothing answered, all sent", kFive, {}, -1, 50, {"MESG 1", "MESG 2", "WHSP 3", "MESG 4", "MESG 5"}, {}},
        // An answer confirms its line and every line before it: the server
        // reads in order.
        KeptCase{"the third answered", kFive, {{"WHSP", 3, true}}, -1, 50, {"MESG 4", "MESG 5"}, {}},
        KeptCase{"answers in order",
                 kFive,
                 {{"MESG", 1, true}, {"MESG", 2, true}, {"MESG", 2, false}},
                 -1,
                 50,
                 {"WHSP 3", "MESG 4", "MESG 5"},
                 {}},
        // An answer to a line confirmed already (out of order), to another
        // word under the tid, or to nothing kept confirms nothing more.
        KeptCase{"late and stray answers",
                 kFive,
                 {{"MESG", 4, true}, {"MESG", 2, false}, {"MESG", 5, true}, {"MESG", 9, false}},
                 -1,
                 50,
                 {},
                 {}},
        KeptCase{"another word under the tid", kFive, {{"CRPT", 2, false}, {"MESG", 20, false}}, -1, 50,
                 {"MESG 1", "MESG 2", "WHSP 3", "MESG 4", "MESG 5"}, {}},
        // The system sent 25 bytes: of the lines not answered, the second
        // and the third (in part) may not have arrived, the last two never
        // left.
        KeptCase{"the bound: sent in part", kFive, {{"MESG", 1, true}}, -1, 25, {"MESG 2", "WHSP 3"}, {"MESG 4", "MESG 5"}},
        KeptCase{"the bound: a line sent to its last byte", kFive, {}, -1, 20, {"MESG 1", "MESG 2"},
                 {"WHSP 3", "MESG 4", "MESG 5"}},
        KeptCase{"the bound: nothing sent", kFive, {}, -1, 0, {}, {"MESG 1", "MESG 2", "WHSP 3", "MESG 4", "MESG 5"}},
        // The server read 30 bytes of the stream (a clean end after its
        // system acknowledged them): the lines within them are confirmed,
        // one read in part is not.
        KeptCase{"read to a line's end", kFive, {}, 30, 50, {"MESG 4", "MESG 5"}, {}},
        KeptCase{"read into a line", kFive, {}, 35, 50, {"MESG 4", "MESG 5"}, {}},
        KeptCase{"read all", kFive, {}, 50, 50, {}, {}},
        // A line named by a long word and tid is cut to its head, and still
        // matched by it.
        KeptCase{"heads only", {"ABCD 4294967294 x y z\r\n", "LOUT 7\r\n"}, {{"ABCD", 4294967294LL, true}}, -1, 31,
                 {"LOUT 7"}, {}}),
    [](const auto &info) { return parley::test::caseName(info.param.name); });

// A burst of lines waits for answers that come in order: each answer finds
// its line at the front, and the count stays bounded by what waits.
TEST(PLKeptLines, AnswersInOrderKeepOnlyWhatWaits)
{
    PLKeptLines kept;
    for (int tid = 1; tid <= 10000; ++tid) {
        kept.written(QByteArray("MESG ") + QByteArray::number(tid) + " MSG hello\r\n");
        if (tid > 3) {
            ASSERT_TRUE(kept.answered(u"MESG", tid - 3));
        }
    }
    EXPECT_EQ(kept.size(), 3);
    EXPECT_FALSE(kept.isFull());
    kept.clear();
    EXPECT_EQ(kept.bytesWritten(), 0);
    for (qsizetype i = 0; i < PLKeptLines::kMaxLines; ++i)
        kept.written("PING 0\r\n");
    EXPECT_TRUE(kept.isFull());
}
