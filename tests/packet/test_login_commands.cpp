// Login-sequence commands: the exact lines the client writes and the fields it
// reads from the servers' answers.

#include "WireCaseSupport.h"

#include "Packet/PLRecvAUTHPacket.h"
#include "Packet/PLRecvKILLPacket.h"
#include "Packet/PLRecvLIN4Packet.h"
#include "Packet/PLRecvLOPTPacket.h"
#include "Packet/PLRecvLSINPacket.h"
#include "Packet/PLRecvNCPTPacket.h"
#include "Packet/PLRecvPINGPacket.h"
#include "Packet/PLRecvPONGPacket.h"
#include "Packet/PLRecvPRVKPacket.h"
#include "Packet/PLRecvPVERPacket.h"
#include "Packet/PLRecvREQSPacket.h"
#include "Packet/PLRecvTOKNPacket.h"
#include "Packet/PLSendAUTHPacket.h"
#include "Packet/PLSendLIN4Packet.h"
#include "Packet/PLSendLOPTPacket.h"
#include "Packet/PLSendLOUTPacket.h"
#include "Packet/PLSendLSINPacket.h"
#include "Packet/PLSendNCPTPacket.h"
#include "Packet/PLSendPINGPacket.h"
#include "Packet/PLSendPRVKPacket.h"
#include "Packet/PLSendPVERPacket.h"
#include "Packet/PLSendREQSPacket.h"

using namespace parley;
using namespace parley::test;

namespace {

// The sign-in text of a LIN4 packet with every field at its default.
const QByteArray kDefaultSignIn = "%00 %00 N N\r\n%00 %00 %00 %00 N N N\r\n%00\r\nN N N N\r\n";

// Sets every sign-in field of a LIN4 packet to a short, distinct value so each one can be picked
// out in kFilledSignIn. The expected lines show the user ID going on the command line rather than
// into the sign-in text, and the key "sk" showing up as E(sk) in the enciphered form.
void fillSignIn(PLSendLIN4Packet &p)
{
    p.setUserID(QStringLiteral("u@x"));
    p.setPassword(QStringLiteral("pw"));
    p.setPasswordType(QStringLiteral("2"));
    p.setHiddenRetryYN(QStringLiteral("Y"));
    p.setLocKey(QStringLiteral("LK"));
    p.setLangDotOS(QStringLiteral("ko.macm"));
    p.setClientVersion(QStringLiteral("3.0"));
    p.setCharEncodeType(QStringLiteral("UTF8"));
    p.setMasterID(QStringLiteral("M1"));
    p.setOsString(QStringLiteral("OSX"));
    p.setPcName(QStringLiteral("pc1"));
    p.setLocaleName(QStringLiteral("ko_KR"));
    p.setPCID(QStringLiteral("abcd"));
    p.setMultiSessionYN(QStringLiteral("Y"));
    p.setMobileYN(QStringLiteral("N"));
    p.setNoteOnlyYN(QStringLiteral("N"));
    p.setMVoipYN(QStringLiteral("Y"));
    p.setEncryptKey(QStringLiteral("sk"));
}

// Its sign-in text: values as they are, line by line in the protocol's order.
const QByteArray kFilledSignIn = "pw 2 Y LK\r\nko.macm 3.0 UTF8 M1 OSX pc1 ko_KR\r\nabcd\r\nY N N Y\r\n";

// Fills each LSIN field this function has a setter call for. The expected line shows the values in
// this order, except for a lone N between the PC ID and the PC name, which this function never
// sets.
void fillLegacySignIn(PLSendLSINPacket &p)
{
    p.setUserID(QStringLiteral("u@x"));
    p.setPassword(QStringLiteral("pw"));
    p.setEncodeType(QStringLiteral("1"));
    p.setVersion(QStringLiteral("3.0"));
    p.setCharEncodeType(QStringLiteral("UTF8"));
    p.setLangDotOS(QStringLiteral("ko.macm"));
    p.setMasterID(QStringLiteral("M"));
    p.setPCID(QStringLiteral("abcd"));
    p.setMyPCName(QStringLiteral("pc"));
    p.setMyLocationKey(QStringLiteral("LK"));
    p.setEncryptKey(QStringLiteral("sk"));
}

// Each row pairs a packet built by sendPacket with the exact bytes it must write. The number after
// the command word is the one passed to sendPacket, unless setTID is called, in which case its
// first argument replaces it. Across the rows, spaces inside values become %20, unset or empty
// values become %00, and a body's declared length counts UTF-8 bytes rather than characters.
const EncodeCase kLoginEncodeCases[] = {
    {"PVER defaults", [] { return sendPacket<PLSendPVERPacket>(1); }, "PVER 1 %00 %00 %00\r\n"},
    {"PVER all",
     [] {
         // The packet is built with 0, but setTID makes the line start "PVER 3". The space in "PV
         // 2" is written as %20 so the item count stays fixed.
         return sendPacket<PLSendPVERPacket>(0, [](auto &p) {
             p.setTID(3, QStringLiteral("1.0.5"), QStringLiteral("PV 2"), QStringLiteral("ko.macm"));
         });
     },
     "PVER 3 1.0.5 PV%202 ko.macm\r\n"},
    {"AUTH", [] { return sendPacket<PLSendAUTHPacket>(0, [](auto &p) { p.setTID(2, QStringLiteral("MD5")); }); },
     "AUTH 2 MD5\r\n"},
    {"REQS",
     [] {
         // The next row passes an empty QString as the user, and it is written as %00 rather than
         // dropped.
         return sendPacket<PLSendREQSPacket>(
             0, [](auto &p) { p.setTID(3, QStringLiteral("MD5"), QStringLiteral("user@example.com")); });
     },
     "REQS 3 MD5 user@example.com\r\n"},
    {"REQS empty user",
     [] { return sendPacket<PLSendREQSPacket>(0, [](auto &p) { p.setTID(3, QStringLiteral("MD5"), QString()); }); },
     "REQS 3 MD5 %00\r\n"},
    {"NCPT",
     [] {
         // The trailing 0 comes from no setter here; the packet writes it by itself after the two
         // given values.
         return sendPacket<PLSendNCPTPacket>(0,
                                             [](auto &p) { p.setTID(4, QStringLiteral("a b"), QStringLiteral("r")); });
     },
     "NCPT 4 a%20b r 0\r\n"},
    {"PRVK",
     [] {
         // The 24 after the key type is the key's length in bytes, and the key follows the header
         // line. With the key unset, the next row writes %00 with length 3, the size of that
         // marker.
         return sendPacket<PLSendPRVKPacket>(
             0, [](auto &p) { p.setTID(6, QStringLiteral("1"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVW=")); });
     },
     "PRVK 6 1 24\r\nABCDEFGHIJKLMNOPQRSTUVW="},
    {"PRVK key left unset", [] { return sendPacket<PLSendPRVKPacket>(6); }, "PRVK 6 %00 3\r\n%00"},
    {"LOPT",
     [] {
         // The length 5 includes the CR and LF inside "a=1\r\n", and the body follows the header
         // unescaped.
         return sendPacket<PLSendLOPTPacket>(7, [](auto &p) {
             p.setBodyType(QStringLiteral("1"));
             p.setBody(QStringLiteral("a=1\r\n"));
         });
     },
     "LOPT 7 1 5\r\na=1\r\n"},
    {"LOPT counts UTF-8 bytes",
     [] {
         // The length 9 is the UTF-8 byte count: "n=" is 2 bytes, each Hangul syllable is 3 and
         // the space is 1.
         return sendPacket<PLSendLOPTPacket>(7, [](auto &p) {
             p.setBodyType(QStringLiteral("2"));
             p.setBody(QStringLiteral("n=한 글"));
         });
     },
     "LOPT 7 2 9\r\nn=\xED\x95\x9C \xEA\xB8\x80"},
    {"LOPT body left unset", [] { return sendPacket<PLSendLOPTPacket>(7); }, "LOPT 7 %00 3\r\n%00"},
    {"PING", [] { return sendPacket<PLSendPINGPacket>(0); }, "PING 0\r\n"},
    {"LOUT", [] { return sendPacket<PLSendLOUTPacket>(9); }, "LOUT 9\r\n"},
    {"LIN4 plain defaults",
     [] {
         // With every sign-in field unset, the plain body is kDefaultSignIn. Its four lines are
         // 13, 23, 5 and 9 bytes, which gives the length 50, and the user ID item is %00.
         return sendPacket<PLSendLIN4Packet>(1, [](auto &p) {
             p.setEncType(QStringLiteral("PLN"));
             p.setEncryptKey(QStringLiteral("sk"));
         });
     },
     "LIN4 1 %00 PLN 50\r\n" + kDefaultSignIn},
    {"LIN4 plain counts UTF-8 bytes",
     [] {
         // Setting only the PC name replaces one N in the second body line with 6 UTF-8 bytes, so
         // the length grows from 50 to 55.
         return sendPacket<PLSendLIN4Packet>(1, [](auto &p) {
             p.setEncType(QStringLiteral("PLN"));
             p.setEncryptKey(QStringLiteral("sk"));
             p.setPcName(QStringLiteral("맥북"));
         });
     },
     "LIN4 1 %00 PLN 55\r\n%00 %00 N N\r\n%00 %00 %00 %00 N \xEB\xA7\xA5\xEB\xB6\x81 N\r\n%00\r\nN N N N\r\n"},
    {"LIN4 enciphered",
     [] {
         // NE3 enciphers the sign-in text. The expected body is the fake encipherer's E(sk)
         // followed by kFilledSignIn, so the length is 5 + 61 = 66.
         return sendPacket<PLSendLIN4Packet>(8, [](auto &p) {
             fillSignIn(p);
             p.setEncType(QStringLiteral("NE3"));
         });
     },
     "LIN4 8 u@x NE3 66\r\nE(sk)" + kFilledSignIn},
    {"LIN4 plain filled",
     [] {
         // The four lines of kFilledSignIn are 11, 35, 6 and 9 bytes, giving the length 61 in the
         // plain form.
         return sendPacket<PLSendLIN4Packet>(8, [](auto &p) {
             fillSignIn(p);
             p.setEncType(QStringLiteral("PLN"));
         });
     },
     "LIN4 8 u@x PLN 61\r\n" + kFilledSignIn},
    {"LIN4 unknown form has no body",
     [] {
         // Any encryption type other than PLN or NE3 gives length 0 and no body, even though every
         // field is filled.
         return sendPacket<PLSendLIN4Packet>(8, [](auto &p) {
             fillSignIn(p);
             p.setEncType(QStringLiteral("XYZ"));
         });
     },
     "LIN4 8 u@x XYZ 0\r\n"},
    {"LSIN", [] { return sendPacket<PLSendLSINPacket>(2, fillLegacySignIn); },
     "LSIN 2 E(sk)u@x%20pw%201%203.0%20UTF8%20ko.macm%20M%20abcd%20N%20pc%20LK\r\n"},
    {"LSIN defaults with a key",
     [] { return sendPacket<PLSendLSINPacket>(2, [](auto &p) { p.setEncryptKey(QStringLiteral("k")); }); },
     "LSIN 2 E(k)%2500%20%2500%20%2500%20%2500%20%2500%20%2500%20%2500%20%2500%20N%20%2500%20%2500\r\n"},
};

// No case hands this encipherer to a packet, yet the enciphered rows expect its E(key) output. The
// fixture only has to keep it alive while a case encodes.
class LoginEncodeTest : public EncodeTableTest
{
protected:
    FakeEncipherer encipherer;
};

// Runs one row of kLoginEncodeCases while the fixture's encipherer exists.
TEST_P(LoginEncodeTest, WritesExactBytes)
{
    expectEncodes(GetParam());
}

// Test names come from each row's name through caseName.
INSTANTIATE_TEST_SUITE_P(Table, LoginEncodeTest, ::testing::ValuesIn(kLoginEncodeCases),
                         [](const auto &info) { return caseName(info.param.name); });

// The enciphering packets write nothing when they cannot encipher, and say why.
struct NoLineCase {
    // Used for the generated test name and, through PrintTo, in failure messages.
    const char *name;
    // When false, the test creates no FakeEncipherer at all.
    bool installEncipherer;
    // Copied into the fake's fails flag; it has no effect when installEncipherer is false.
    bool encipheringFails;
    // Called only after the encipherer and the log capture are in place.
    std::function<std::unique_ptr<PLSendPacket>()> make;
};

// Prints just the name, so a failing case shows up readably instead of as the raw contents of a
// struct that holds a std::function.
void PrintTo(const NoLineCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each row trips one guard: a missing key, an empty key, a failing encipherer or no encipherer.
// The first row uses PLN, so even the plain LIN4 form refuses to write without a key.
const NoLineCase kNoLineCases[] = {
    {"LIN4 plain without key", true, false,
     [] { return sendPacket<PLSendLIN4Packet>(1, [](auto &p) { p.setEncType(QStringLiteral("PLN")); }); }},
    {"LIN4 enciphered without key", true, false,
     [] { return sendPacket<PLSendLIN4Packet>(1, [](auto &p) { p.setEncType(QStringLiteral("NE3")); }); }},
    {"LIN4 with an empty key", true, false,
     [] {
         return sendPacket<PLSendLIN4Packet>(1, [](auto &p) {
             p.setEncType(QStringLiteral("NE3"));
             p.setEncryptKey(QStringLiteral(""));
         });
     }},
    {"LIN4 enciphering fails", true, true,
     [] {
         return sendPacket<PLSendLIN4Packet>(1, [](auto &p) {
             fillSignIn(p);
             p.setEncType(QStringLiteral("NE3"));
         });
     }},
    {"LIN4 no encipherer installed", false, false,
     [] {
         return sendPacket<PLSendLIN4Packet>(1, [](auto &p) {
             fillSignIn(p);
             p.setEncType(QStringLiteral("NE3"));
         });
     }},
    {"LSIN without key", true, false,
     [] { return sendPacket<PLSendLSINPacket>(2, [](auto &p) { p.setUserID(QStringLiteral("u")); }); }},
    {"LSIN enciphering fails", true, true, [] { return sendPacket<PLSendLSINPacket>(2, fillLegacySignIn); }},
    {"LSIN no encipherer installed", false, false, [] { return sendPacket<PLSendLSINPacket>(2, fillLegacySignIn); }},
};

class LoginNoLineTest : public ::testing::TestWithParam<NoLineCase>
{
};

TEST_P(LoginNoLineTest, ProducesNoLineAndLogsTheGuard)
{
    const NoLineCase &c = GetParam();
    // The unique_ptr lets the encipherer be absent. When it is present, it lives to the end of the
    // test and so covers both serialisations below.
    std::unique_ptr<FakeEncipherer> encipherer;
    if (c.installEncipherer) {
        encipherer = std::make_unique<FakeEncipherer>();
        encipherer->fails = c.encipheringFails;
    }
    // Starts capturing before the packet is built, so the guard message is collected whenever it
    // is written.
    LogCapture log;
    auto packet = c.make();
    // Both the text and the byte forms must be null, not just empty.
    EXPECT_TRUE(packet->packetString().isNull());
    EXPECT_TRUE(packet->data().isNull());
    // Every row expects this same message, whatever the cause, so only its presence is checked.
    EXPECT_TRUE(log.contains(QStringLiteral("break : object is nil")));
}

INSTANTIATE_TEST_SUITE_P(Table, LoginNoLineTest, ::testing::ValuesIn(kNoLineCases),
                         [](const auto &info) { return caseName(info.param.name); });

// Both data() calls must encipher on their own. The second output holds the changed password, and
// the fake counts two calls, so nothing is cached from the first.
TEST(LoginEncode, EnciphersAfreshOnEveryLine)
{
    FakeEncipherer encipherer;
    PLSendLIN4Packet packet(3);
    fillSignIn(packet);
    packet.setEncType(QStringLiteral("NE3"));
    // The first serialisation has to succeed, or the count checked below would mean nothing.
    ASSERT_FALSE(packet.data().isNull());
    packet.setPassword(QStringLiteral("other"));
    EXPECT_TRUE(packet.data().contains("E(sk)other 2 Y LK\r\n"));
    EXPECT_EQ(encipherer.calls, 2);
}

// Each row gives a received line, whether the packet should be valid, and the fields it should
// hold. Fields read before a short line ends are kept even when the packet is invalid. NCPT
// accepts only three or four items after the tid and PRVK exactly one; other counts stay valid
// with no fields. LIN4 and TOKN keep encType escapes such as %20, while PVER and the NCPT range
// decode them.
const DecodeCase kLoginDecodeCases[] = {
    {"PVER 1 Y", true, {{"upgrade", "Y"}}},
    {"PVER 1 new%20version", true, {{"upgrade", "new version"}}},
    {"PVER 1", false, {}},
    {"AUTH 2 MD5", true, {{"authType", "MD5"}}},
    {"AUTH 2", false, {}},
    {"REQS 2 ns1 10.0.0.1 5004", true, {{"serverName", "ns1"}, {"ip", "10.0.0.1"}, {"port", "5004"}}},
    {"REQS 2 ns1", false, {{"serverName", "ns1"}}},
    {"REQS 2 ns1 10.0.0.1", false, {{"serverName", "ns1"}, {"ip", "10.0.0.1"}}},
    {"NCPT 9 1 200", true, {{"encodeType", "1"}, {"bodyLen", "200"}}},
    {"NCPT 9 PRM 1 200", true, {{"range", "PRM"}, {"encodeType", "1"}, {"bodyLen", "200"}}},
    {"NCPT 9 P%20R 1 200", true, {{"range", "P R"}, {"encodeType", "1"}, {"bodyLen", "200"}}},
    {"NCPT 9", true, {}},
    {"NCPT 9 a", true, {}},
    {"NCPT 9 a b c d", true, {}},
    {"PRVK 5 OK", true, {{"success", "OK"}}},
    {"PRVK 5 OK x", true, {}},
    {"PRVK 5", true, {}},
    {"LSIN 3 abc%20def", true, {{"encryptedBody", "abc def"}}},
    {"LSIN 3", true, {}},
    {"LIN4 3 x NE3 120", true, {{"encType", "NE3"}, {"bodyLen", "120"}}},
    {"LIN4 3 x P%20N 5", true, {{"encType", "P%20N"}, {"bodyLen", "5"}}},
    {"LIN4 3 x NE3", true, {{"encType", "NE3"}}},
    {"LIN4 3", true, {}},
    {"TOKN 0 NE3 64", true, {{"encType", "NE3"}, {"bodyLen", "64"}}},
    {"TOKN 0 N%20E 1", true, {{"encType", "N%20E"}, {"bodyLen", "1"}}},
    {"TOKN 0", true, {}},
    {"LOPT 4 OK", true, {{"result", "OK"}}},
    {"LOPT 4", false, {}},
    {"KILL 0 2 abc", true, {}},
    {"KILL 0 2", true, {}},
    {"PING 5", true, {}},
    {"PONG 7 x", true, {}},
};

using LoginDecodeTest = DecodeTableTest;

TEST_P(LoginDecodeTest, ReadsExactFields)
{
    expectDecodes(GetParam());
}

// Each test is named from its line.
INSTANTIATE_TEST_SUITE_P(Table, LoginDecodeTest, ::testing::ValuesIn(kLoginDecodeCases),
                         [](const auto &info) { return caseName(info.param.line); });

// Each call checks that a line starting with the given word decodes to that receive class.
TEST(LoginDecode, WordsDecodeToTheirClasses)
{
    LogCapture log;
    expectWordDecodesTo<PLRecvPVERPacket>("PVER");
    expectWordDecodesTo<PLRecvAUTHPacket>("AUTH");
    expectWordDecodesTo<PLRecvREQSPacket>("REQS");
    expectWordDecodesTo<PLRecvLSINPacket>("LSIN");
    expectWordDecodesTo<PLRecvLIN4Packet>("LIN4");
    expectWordDecodesTo<PLRecvTOKNPacket>("TOKN");
    expectWordDecodesTo<PLRecvNCPTPacket>("NCPT");
    expectWordDecodesTo<PLRecvPRVKPacket>("PRVK");
    expectWordDecodesTo<PLRecvLOPTPacket>("LOPT");
    expectWordDecodesTo<PLRecvKILLPacket>("KILL");
    expectWordDecodesTo<PLRecvPINGPacket>("PING");
    expectWordDecodesTo<PLRecvPONGPacket>("PONG");
    // Outgoing only: no decoder.
    EXPECT_EQ(decodeLine("LOUT 1"), nullptr);
}

// Numeric readers return -1 for a missing item, and a missing range reads as a null QString. Text
// readers return decoded values, so %0A in encryptedBody becomes a newline.
TEST(LoginDecode, ReadersGiveValuesAndAbsentMarkers)
{
    LogCapture log;
    const auto reqs = decodeAs<PLRecvREQSPacket>("REQS 2 ns1 10.0.0.1 5004");
    EXPECT_EQ(reqs->serverName(), QStringLiteral("ns1"));
    EXPECT_EQ(reqs->serverIP(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(reqs->serverPort(), 5004);
    // With the IP and port both missing, serverPort gives -1 rather than 0.
    EXPECT_EQ(decodeAs<PLRecvREQSPacket>("REQS 2 ns1")->serverPort(), -1);

    EXPECT_EQ(decodeAs<PLRecvNCPTPacket>("NCPT 9 1 200")->bodyLen(), 200);
    EXPECT_TRUE(decodeAs<PLRecvNCPTPacket>("NCPT 9 1 200")->range().isNull());
    EXPECT_EQ(decodeAs<PLRecvNCPTPacket>("NCPT 9")->bodyLen(), -1);
    EXPECT_EQ(decodeAs<PLRecvLIN4Packet>("LIN4 3 x NE3 120")->bodyLen(), 120);
    EXPECT_EQ(decodeAs<PLRecvLIN4Packet>("LIN4 3")->bodyLen(), -1);
    EXPECT_EQ(decodeAs<PLRecvTOKNPacket>("TOKN 0 NE3")->bodyLen(), -1);
    EXPECT_EQ(decodeAs<PLRecvTOKNPacket>("TOKN 0 NE3")->encType(), QStringLiteral("NE3"));
    EXPECT_EQ(decodeAs<PLRecvPRVKPacket>("PRVK 5 OK")->success(), QStringLiteral("OK"));
    EXPECT_EQ(decodeAs<PLRecvLSINPacket>("LSIN 3 a%0Ab")->encryptedBody(), QStringLiteral("a\nb"));
    EXPECT_EQ(decodeAs<PLRecvPVERPacket>("PVER 1 Y")->upgrade(), QStringLiteral("Y"));
    EXPECT_EQ(decodeAs<PLRecvAUTHPacket>("AUTH 1 MD5")->authType(), QStringLiteral("MD5"));
}

// One KILL line with the break code and parameters it should yield; nullptr means the reader must
// return a null QString.
struct KillCase {
    const char *line;
    const char *brCode;
    const char *brParams;
};

// KILL stays valid at every length. The break code and parameters are read only when the line has
// at least four items; the parameters stay raw (a%20b), and items past the fourth are ignored.
TEST(LoginDecode, KillCarriesBreakCodeOnlyOnLongLines)
{
    const KillCase cases[] = {
        {"KILL 0 2 abc", "2", "abc"},
        {"KILL 0 7 a%20b extra", "7", "a%20b"},
        {"KILL 0 2", nullptr, nullptr},
        {"KILL 0", nullptr, nullptr},
    };
    for (const KillCase &c : cases) {
        SCOPED_TRACE(c.line);
        const auto packet = decodeAs<PLRecvKILLPacket>(c.line);
        const PLRecvKILLPacket &kill = *packet;
        EXPECT_TRUE(kill.isValid());
        EXPECT_EQ(kill.brCode(), c.brCode ? QString::fromUtf8(c.brCode) : QString());
        // QString equality does not tell null from empty, so nullness is checked on its own.
        EXPECT_EQ(kill.brCode().isNull(), c.brCode == nullptr);
        EXPECT_EQ(kill.brParams(), c.brParams ? QString::fromUtf8(c.brParams) : QString());
    }
}

// Logging a parse error is separate from validity. LSIN 3 and TOKN 0 decode as valid yet log,
// while PRVK with an extra item, a bare KILL and an empty NCPT log nothing.
TEST(LoginDecode, ShortLinesLogTheParseErrorEvenWhenValid)
{
    struct Case {
        const char *line;
        const char *className;
        bool logged;
    };
    const Case cases[] = {
        {"REQS 2 ns1", "PLRecvREQSPacket", true},   {"LSIN 3", "PLRecvLSINPacket", true},
        {"LIN4 3 x", "PLRecvLIN4Packet", true},     {"TOKN 0", "PLRecvTOKNPacket", true},
        {"PRVK 5 OK x", "PLRecvPRVKPacket", false}, {"KILL 0", "PLRecvKILLPacket", false},
        {"NCPT 9", "PLRecvNCPTPacket", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh capture for each case, so one line's message cannot satisfy another case's
        // check.
        LogCapture log;
        decodeLine(c.line);
        // The message names the receiving class, and the run of spaces before "Message:" is part
        // of the expected text.
        const QString expected = QStringLiteral("Error: %1 parsing error   Message:").arg(QLatin1String(c.className));
        // On failure, prints every captured line joined by '|'.
        EXPECT_EQ(log.contains(expected), c.logged) << LogCapture::lines().join(u'|').toStdString();
        if (c.logged) {
            // When the error is logged, the original line must follow a newline and "Packet
            // String: ".
            EXPECT_TRUE(log.contains(QStringLiteral("\nPacket String: ") + QString::fromUtf8(c.line)));
        }
    }
}

} // namespace
