// Configuration and list download: the requests and the reply lines of the
// configuration, the group list and the buddy list.

#include "WireCaseSupport.h"

#include "Packet/PLRecvCONFPacket.h"
#include "Packet/PLRecvGLSTPacket.h"
#include "Packet/PLRecvLISTPacket.h"
#include "Packet/PLSendCONFPacket.h"
#include "Packet/PLSendGLSTPacket.h"
#include "Packet/PLSendLISTPacket.h"

using namespace parley;
using namespace parley::test;

namespace {

const EncodeCase kListEncodeCases[] = {
    {"CONF", [] { return sendPacket<PLSendCONFPacket>(0, [](auto &p) { p.setTID(2, QStringLiteral("17")); }); },
     "CONF 2 17 0\r\n"},
    {"CONF no cache", [] { return sendPacket<PLSendCONFPacket>(2); }, "CONF 2 %00 0\r\n"},
    {"GLST", [] { return sendPacket<PLSendGLSTPacket>(0, [](auto &p) { p.setTID(3, QStringLiteral("42")); }); },
     "GLST 3 42\r\n"},
    {"GLST empty cache", [] { return sendPacket<PLSendGLSTPacket>(0, [](auto &p) { p.setTID(3, QString()); }); },
     "GLST 3 %00\r\n"},
    {"LIST", [] { return sendPacket<PLSendLISTPacket>(4); }, "LIST 4\r\n"},
};

using ListEncodeTest = EncodeTableTest;

// Runs one encode row through expectEncodes, which checks the packet against the row's exact
// bytes.
TEST_P(ListEncodeTest, WritesExactBytes)
{
    expectEncodes(GetParam());
}

// gtest accepts test names made only of letters, digits and underscores, so each row's name, which
// may hold spaces, passes through caseName first.
INSTANTIATE_TEST_SUITE_P(Table, ListEncodeTest, ::testing::ValuesIn(kListEncodeCases),
                         [](const auto &info) { return caseName(info.param.name); });

// The thirteen buddy fields that follow idx and count, without the closing ewer flag. A macro lets
// rows join it with other literals at compile time, then add " N", " Y", " x" or nothing to test
// both full and short lines.
#define LIST_BUDDY                                                                                                     \
    "1100 bob@example.com 100123 Bob%20Kim Bob%0D%0A 010-1234 bob@mail.example 19900101 o55 S Y m7 20200101"

// Expected fields for the line with LIST_BUDDY and " N": the percent escapes come out decoded, so
// Bob%20Kim reads "Bob Kim" and Bob%0D%0A keeps its CR LF here, though the nickName() reader drops
// them.
const FieldList kBuddyFields = {{"idx", "0"},
                                {"count", "1"},
                                {"buddyFlag", "1100"},
                                {"id", "bob@example.com"},
                                {"CMN", "100123"},
                                {"name", "Bob Kim"},
                                {"nickName", "Bob\r\n"},
                                {"mobile", "010-1234"},
                                {"email", "bob@mail.example"},
                                {"birthday", "19900101"},
                                {"orchardCMN", "o55"},
                                {"birthdayTPCD", "S"},
                                {"authYN", "Y"},
                                {"mimid", "m7"},
                                {"musicDate", "20200101"},
                                {"ewerYN", "N"}};

// Each row gives a line, whether it should parse, and the fields read from it. In "10%25" the
// msgLen stays escaped while the cache is decoded. A count of 0 leaves the words after it unread.
// One word too many makes the GLST line fail. A buddy line missing its ewer flag fails but still
// yields its first 15 fields.
const DecodeCase kListDecodeCases[] = {
    {"CONF 2 17 1024", true, {{"cache", "17"}, {"msgLen", "1024"}}},
    {"CONF 2 1%207 10%25", true, {{"cache", "1 7"}, {"msgLen", "10%25"}}},
    {"CONF 2", false, {}},
    // A line that ends at the cache announces no body (its cache is no length).
    {"CONF 2 17", true, {{"cache", "17"}}},
    {"GLST 3 42", true, {{"cache", "42"}}},
    {"GLST 3 0 2 Y 5 Friends 0",
     true,
     {{"idx", "0"},
      {"count", "2"},
      {"isGroup", "Y"},
      {"groupID", "5"},
      {"groupName", "Friends"},
      {"parentGroupID", "0"}}},
    {"GLST 3 0 2 Y 5 Best%20friends 0",
     true,
     {{"idx", "0"},
      {"count", "2"},
      {"isGroup", "Y"},
      {"groupID", "5"},
      {"groupName", "Best friends"},
      {"parentGroupID", "0"}}},
    {"GLST 3 1 2 N 100123 5",
     true,
     {{"idx", "1"}, {"count", "2"}, {"isGroup", "N"}, {"buddyCMN", "100123"}, {"parentGroupID", "5"}}},
    {"GLST 3 0 0 x x x x", true, {{"idx", "0"}, {"count", "0"}}},
    {"GLST 3 0 0 x x x", true, {{"idx", "0"}, {"count", "0"}}},
    {"GLST 3 a b c", false, {}},
    {"GLST 3", false, {}},
    {"GLST 3 0 2 Y 5 Friends 0 extra", false, {}},
    {"LIST 7 0 0", true, {{"idx", "0"}, {"count", "0"}}},
    // Two adjacent spaces give an empty field; the count that follows is not a number.
    {"LIST 3  x", true, {{"idx", ""}, {"count", "x"}}},
    {"LIST 4 0 1 " LIST_BUDDY " N", true, kBuddyFields},
    {"LIST 4 0 1 " LIST_BUDDY, false, firstFields(kBuddyFields, 15)},
    {"LIST 4 0 1 1100", false, {{"idx", "0"}, {"count", "1"}, {"buddyFlag", "1100"}}},
    {"LIST 7 0", false, {{"idx", "0"}}},
    {"LIST 7", false, {}},
};

using ListDecodeTest = DecodeTableTest;

// Runs one decode row through expectDecodes; rows are named after their line at 497.
TEST_P(ListDecodeTest, ReadsExactFields)
{
    expectDecodes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, ListDecodeTest, ::testing::ValuesIn(kListDecodeCases),
                         [](const auto &info) { return caseName(info.param.line); });

TEST(ListDecode, WordsDecodeToTheirClasses)
{
    LogCapture log;
    // Each command word must decode to the matching receive class.
    expectWordDecodesTo<PLRecvCONFPacket>("CONF");
    expectWordDecodesTo<PLRecvGLSTPacket>("GLST");
    expectWordDecodesTo<PLRecvLISTPacket>("LIST");
}

TEST(ListDecode, ConfReaders)
{
    LogCapture log;
    // decodeAs gives a packet even for a line that fails to parse, as the loop below relies on
    // when it dereferences it with no null check.
    auto conf = decodeAs<PLRecvCONFPacket>("CONF 2 17 1024");
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->cache(), QStringLiteral("17"));
    EXPECT_EQ(conf->msgLen(), 1024);
    for (const char *line : {"CONF 2", "CONF 2 17"}) {
        SCOPED_TRACE(line);
        // msgLen() is -1 both for the invalid "CONF 2" and for a cache-only line, which announces
        // no body.
        EXPECT_EQ(decodeAs<PLRecvCONFPacket>(line)->msgLen(), -1);
    }
}

// In these rows the type follows the number of fields after "GLST 3": one field gives 1, six give
// 2, five give 3, and three give 0 with index -1. isLast holds exactly when index + 1 is at least
// count, e.g. 1 and 2 give true, 0 and 2 give false.
struct GlstCase {
    const char *line;
    qint32 packetType;
    qint32 index;
    qint32 count;
    bool isGroup;
    bool isLast;
};

// gtest finds this overload by argument-dependent lookup, so a failing row prints as its quoted
// line instead of raw struct bytes.
void PrintTo(const GlstCase &c, std::ostream *os)
{
    *os << '"' << c.line << '"';
}

class GlstReaderTest : public ::testing::TestWithParam<GlstCase>
{
protected:
    // Each parameterised test gets its own capture for the length of that test.
    LogCapture log;
};

TEST_P(GlstReaderTest, KindIndexAndLastLine)
{
    const GlstCase &c = GetParam();
    auto packet = decodeAs<PLRecvGLSTPacket>(c.line);
    ASSERT_NE(packet, nullptr);
    // The five-field row "0 3 1 100123 5" counts as a group through its flag "1", while "x" and
    // "N" give false.
    EXPECT_EQ(packet->packetType(), c.packetType);
    EXPECT_EQ(packet->index(), c.index);
    EXPECT_EQ(packet->count(), c.count);
    EXPECT_EQ(packet->IsGroup(), c.isGroup);
    EXPECT_EQ(packet->isLast(), c.isLast);
}

INSTANTIATE_TEST_SUITE_P(Table, GlstReaderTest,
                         ::testing::Values(GlstCase{"GLST 3 42", 1, -1, 0, false, true},
                                           GlstCase{"GLST 3 0 2 Y 5 Friends 0", 2, 0, 2, true, false},
                                           GlstCase{"GLST 3 1 2 Y 6 Work 0", 2, 1, 2, true, true},
                                           GlstCase{"GLST 3 1 2 N 100123 5", 3, 1, 2, false, true},
                                           GlstCase{"GLST 3 0 3 1 100123 5", 3, 0, 3, true, false},
                                           GlstCase{"GLST 3 0 0 x x x", 3, 0, 0, false, true},
                                           GlstCase{"GLST 3 a b c", 0, -1, 0, false, true}),
                         [](const auto &info) { return caseName(info.param.line); });

// An unparsable group line is only marked invalid; it writes no log line, unlike the short buddy
// line in the next test.
TEST(ListDecode, GroupListLineOfUnknownLengthIsDroppedSilently)
{
    LogCapture log;
    auto packet = decodeAs<PLRecvGLSTPacket>("GLST 3 a b c");
    ASSERT_NE(packet, nullptr);
    EXPECT_FALSE(packet->isValid());
    EXPECT_TRUE(LogCapture::lines().isEmpty()) << LogCapture::lines().join(u'|').toStdString();
}

TEST(ListDecode, ShortBuddyLineLogsTheParseError)
{
    LogCapture log;
    decodeLine("LIST 4 0 1 1100");
    // A buddy line stopping after buddyFlag logs a parse error naming the class.
    EXPECT_TRUE(log.contains(QStringLiteral("Error: PLRecvLISTPacket parsing error   Message:")));
}

TEST(ListDecode, BuddyReaders)
{
    LogCapture log;
    // With idx 0 and count 1 this line is the last of its list.
    auto buddy = decodeAs<PLRecvLISTPacket>("LIST 4 0 1 " LIST_BUDDY " Y");
    ASSERT_NE(buddy, nullptr);
    EXPECT_EQ(buddy->index(), 0);
    EXPECT_EQ(buddy->count(), 1);
    EXPECT_TRUE(buddy->isLast());
    EXPECT_EQ(buddy->buddyFlag(), QStringLiteral("1100"));
    EXPECT_EQ(buddy->ID(), QStringLiteral("bob@example.com"));
    EXPECT_EQ(buddy->CMN(), QStringLiteral("100123"));
    EXPECT_EQ(buddy->name(), QStringLiteral("Bob Kim"));
    EXPECT_EQ(buddy->nickName(), QStringLiteral("Bob"));
    EXPECT_EQ(buddy->mobile(), QStringLiteral("010-1234"));
    EXPECT_EQ(buddy->email(), QStringLiteral("bob@mail.example"));
    EXPECT_EQ(buddy->birthDay(), QStringLiteral("19900101"));
    EXPECT_EQ(buddy->orchardCMN(), QStringLiteral("o55"));
    EXPECT_EQ(buddy->birthdayTPCD(), QStringLiteral("S"));
    EXPECT_EQ(buddy->authYN(), QStringLiteral("Y"));
    EXPECT_EQ(buddy->mimid(), QStringLiteral("m7"));
    EXPECT_EQ(buddy->musicDate(), QStringLiteral("20200101"));
    // The closing "Y" reads as ewer.
    EXPECT_TRUE(buddy->isEwer());

    struct EwerCase {
        const char *line;
        bool isEwer;
        bool isLast;
    };
    // In these rows a closing "x" also reads as ewer; "N" and the short line with no buddy fields
    // give false.
    const EwerCase cases[] = {
        {"LIST 4 1 3 " LIST_BUDDY " N", false, false},
        {"LIST 4 2 3 " LIST_BUDDY " x", true, true},
        {"LIST 7 0 0", false, true},
    };
    for (const EwerCase &c : cases) {
        SCOPED_TRACE(c.line);
        auto packet = decodeAs<PLRecvLISTPacket>(c.line);
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->isEwer(), c.isEwer);
        EXPECT_EQ(packet->isLast(), c.isLast);
    }
}

TEST(ListDecode, NicknameLosesEveryLineBreak)
{
    LogCapture log;
    // CR and LF are removed wherever they stand in the nickname, whether alone, in pairs, or at
    // either end: "%0DB%0Ai%0D%0Ag%0A%0D" becomes "Big".
    auto buddy = decodeAs<PLRecvLISTPacket>(
        "LIST 4 0 1 1100 b@x 1 B %0DB%0Ai%0D%0Ag%0A%0D 010 b@x 19900101 o S Y m 20200101 N");
    ASSERT_NE(buddy, nullptr);
    EXPECT_EQ(buddy->nickName(), QStringLiteral("Big"));
}

// The name and nickname read together: the nickname is shared with the name
// only when the line carries the same text for both and that text has no
// line break to take out.
TEST(ListDecode, NameAndNicknameTogether)
{
    struct Case {
        const char *names; // the name and nickname fields
        const char *name;
        const char *nickName;
        bool shared;
    };
    // Only the nickname loses line breaks, so "B%0Di" keeps its CR in the name but not in the
    // nickname, and the two are not shared. The "%00" row gives two empty strings, which the
    // sharing check at 664 leaves out.
    const Case cases[] = {
        {"Bob Bob", "Bob", "Bob", true},
        {"Bob%20Kim Bob%20Kim", "Bob Kim", "Bob Kim", true},
        {"%00 %00", "", "", true},
        {"Bob%20Kim Bob", "Bob Kim", "Bob", false},
        {"Bob Bob%20", "Bob", "Bob ", false},
        {"B%0Di B%0Di", "B\ri", "Bi", false},
        {"Bo%0A Bo%0A", "Bo\n", "Bo", false},
    };
    for (const Case &c : cases) {
        const QString line = QStringLiteral("LIST 4 0 1 1100 b@x 1 %1 010 b@x 19900101 o S Y m 20200101 N")
                                 .arg(QLatin1String(c.names));
        SCOPED_TRACE(line.toStdString());
        auto buddy = decodeAs<PLRecvLISTPacket>(line);
        ASSERT_NE(buddy, nullptr);
        QString name, nickName;
        // The combined reader must agree with name() and nickName() read separately, including
        // whether the nickname is null.
        buddy->nameAndNickName(name, nickName);
        EXPECT_EQ(name, QString::fromLatin1(c.name));
        EXPECT_EQ(nickName, QString::fromLatin1(c.nickName));
        // The same as read one by one.
        EXPECT_EQ(name, buddy->name());
        EXPECT_EQ(nickName, buddy->nickName());
        EXPECT_EQ(nickName.isNull(), buddy->nickName().isNull());
        // Sharing is measured as both strings pointing at the same character data, and it is
        // expected only for non-empty shared rows, since the "%00" row's empty strings prove
        // nothing.
        EXPECT_EQ(!nickName.isEmpty() && nickName.constData() == name.constData(), c.shared && *c.name);
    }
}

} // namespace
