/*
 * Exercises the shared packet core in both directions. Going out, PLSendPacket writes the command,
 * the tid and each parameter escaped. A subclass can fill the parameters and a body in
 * composeParams, or return false so that nothing is written. Coming in, PLRecvPacketBuilder reads
 * a line's first word: a known command word gives that command's class, a nonzero number such as
 * 301 or -5 gives an ERR packet, and the other inputs tried give nullptr. The last test feeds a
 * packet its own stored line through setParams.
 */
#include "Log.h"
#include "PacketTestSupport.h"
#include "Packet/PLRecvERRPacket.h"
#include "Packet/PLRecvPINGPacket.h"
#include "Packet/PLRecvPacketBuilder.h"
#include "Packet/PLSendPacket.h"

#include <gtest/gtest.h>

using namespace parley;

namespace {

// A body-carrying command as the command classes write them.
class BodyPacket : public PLSendPacket
{
public:
    // Defaults to "%00", which the writer passes through as is rather than escaping it to "%2500".
    QString field = QStringLiteral("%00");
    QString body;

protected:
    bool composeParams() override
    {
        // Clearing first makes each compose start from this one field, whatever mParams held
        // before.
        mParams.clear();
        mParams << field;
        // The body follows the fields. As the test below shows, its UTF-8 byte count becomes the
        // last field of the line, and the bytes themselves go after CRLF.
        appendBody(body);
        return true;
    }
};

// An enciphering command whose key is missing.
class NoKeyPacket : public PLSendPacket
{
protected:
    // Returning false makes packetString() and data() both null, so a command that cannot be built
    // writes nothing.
    bool composeParams() override { return false; }
};

} // namespace

TEST(SendPacket, WritesCommandTidAndEscapedParameters)
{
    PLSendPacket packet(7);
    packet.setCommand(QStringLiteral("GLST"));
    // The four parameters show the escaping: a space becomes %20, a null string becomes %00, the
    // literal "%00" is kept, and "%" becomes %25.
    packet.setMParams({QStringLiteral("a b"), QString(), QStringLiteral("%00"), QStringLiteral("50%")});
    EXPECT_EQ(packet.packetString(), QStringLiteral("GLST 7 a%20b %00 %00 50%25\r\n"));
    // Nothing is cached: a second call gives the same line.
    EXPECT_EQ(packet.data(), QByteArray("GLST 7 a%20b %00 %00 50%25\r\n"));
}

TEST(SendPacket, NegativeTidAndNoParameters)
{
    // A default packet has tid 0, and a negative tid is written with its sign.
    PLSendPacket packet;
    packet.setCommand(QStringLiteral("LOUT"));
    EXPECT_EQ(packet.data(), QByteArray("LOUT 0\r\n"));
    packet.setTID(-3);
    EXPECT_EQ(packet.data(), QByteArray("LOUT -3\r\n"));
}

// The length counts UTF-8 bytes, not characters. "한글" is two characters but six bytes. "a", NUL,
// "b" is three bytes, so that wire is 12 + 3 = 15 bytes, given explicitly so the NUL is kept. An
// empty body writes a length of 0 and nothing after CRLF.
TEST(SendPacket, BodyLengthCountsTheBytesSent)
{
    const struct {
        QString body;
        QByteArray wire;
    } cases[] = {
        {QStringLiteral("a=1\r\n"), QByteArray("TEST 1 x 5\r\na=1\r\n")},
        {QString::fromUtf8("한글"), QByteArray("TEST 1 x 6\r\n\xed\x95\x9c\xea\xb8\x80")},
        {QString(QStringLiteral("a%1b")).arg(QChar(0)), QByteArray("TEST 1 x 3\r\na\0b", 15)},
        {QString(), QByteArray("TEST 1 x 0\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wire.toHex().toStdString());
        BodyPacket packet;
        packet.setTID(1);
        packet.setCommand(QStringLiteral("TEST"));
        packet.field = QStringLiteral("x");
        packet.body = c.body;
        // The body is not escaped, the fields are.
        EXPECT_EQ(packet.data(), c.wire);
    }
}

TEST(SendPacket, APacketThatCannotComposeProducesNoLine)
{
    NoKeyPacket packet;
    packet.setCommand(QStringLiteral("LSIN"));
    EXPECT_TRUE(packet.packetString().isNull());
    EXPECT_TRUE(packet.data().isNull());
}

TEST(RecvBuilder, DecodesKnownWordsAndErrorReplies)
{
    // The builder picks PLRecvPINGPacket for "PING" and keeps the line as given, without CRLF.
    auto ping = PLRecvPacketBuilder::setPacketString(QStringLiteral("PING 5"));
    ASSERT_NE(ping, nullptr);
    EXPECT_NE(dynamic_cast<PLRecvPINGPacket *>(ping.get()), nullptr);
    EXPECT_EQ(ping->command(), QStringLiteral("PING"));
    EXPECT_EQ(ping->tID(), 5);
    EXPECT_TRUE(ping->isValid());
    EXPECT_EQ(ping->packetString(), QStringLiteral("PING 5"));
}

// A numeric first word makes a PLRecvERRPacket whose command is "ERR" and whose tID is 0, while
// the error's own tid stays as text in errTID. The sub-code and message are null when the line
// stops before them. The message is unescaped, words past it are ignored, and a negative code is
// accepted.
TEST(RecvBuilder, ErrorReplies)
{
    const struct {
        const char *line;
        int code;
        const char *tid;
        const char *subCode; // nullptr: absent
        const char *message; // nullptr: absent
    } cases[] = {
        {"301 12", 301, "12", nullptr, nullptr},
        {"911 0 2 Server%20busy", 911, "0", "2", "Server busy"},
        {"911 0 2 Server%20busy extra ignored", 911, "0", "2", "Server busy"},
        {"-5 3 x", -5, "3", "x", nullptr},
        {"911 0  x", 911, "0", "", "x"}, // two spaces: an empty field keeps its position
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        auto packet = PLRecvPacketBuilder::setPacketString(QString::fromUtf8(c.line));
        ASSERT_NE(packet, nullptr);
        auto *error = dynamic_cast<PLRecvERRPacket *>(packet.get());
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->command(), QStringLiteral("ERR"));
        EXPECT_EQ(error->tID(), 0);
        EXPECT_TRUE(error->isValid());
        EXPECT_EQ(error->errCode(), c.code);
        EXPECT_EQ(error->errTID(), QString::fromUtf8(c.tid));
        EXPECT_EQ(error->errSubCode().isNull(), c.subCode == nullptr);
        if (c.subCode) {
            EXPECT_EQ(error->errSubCode(), QString::fromUtf8(c.subCode));
        }
        EXPECT_EQ(error->errMessage().isNull(), c.message == nullptr);
        if (c.message) {
            EXPECT_EQ(error->errMessage(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(error->packetString(), QString::fromUtf8(c.line));
    }
}

// With only the code, the packet is still built and keeps errCode 500, but it is invalid and logs
// one parse error. The capture's scope ends before lines() is read, and the lines it recorded stay
// readable.
TEST(RecvBuilder, AnErrorReplyWithoutTidIsInvalidAndLogged)
{
    std::unique_ptr<PLRecvPacket> packet;
    {
        parley::test::LogCapture capture;
        packet = PLRecvPacketBuilder::setPacketString(QStringLiteral("500"));
    }
    ASSERT_NE(packet, nullptr);
    EXPECT_FALSE(packet->isValid());
    EXPECT_EQ(packet->intValue(QStringLiteral("errCode")), 500);
    const QStringList &logged = parley::test::LogCapture::lines();
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().startsWith(QStringLiteral("Error: PLRecvERRPacket parsing error   Message:")));
    EXPECT_TRUE(logged.first().endsWith(QStringLiteral(" \nPacket String: 500")));
}

TEST(RecvBuilder, UnknownAndNonNumericWordsAreDropped)
{
    // Each of these is dropped: a zero code, a word with no class, lowercase words, a leading
    // space, an empty line, and a command with no tid.
    for (const char *line : {"0 12", "ABCD 1", "list 1", "ping 1", "", " PING 1", "PING"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(PLRecvPacketBuilder::setPacketString(QString::fromUtf8(line)), nullptr);
    }
    EXPECT_EQ(PLRecvPacketBuilder::setPacketString(QString()), nullptr);
}

TEST(RecvBuilder, NonNumericTidReadsAsZero)
{
    // A tid that is not a number reads as 0, and the packet is still built.
    auto packet = PLRecvPacketBuilder::setPacketString(QStringLiteral("PING abc"));
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->tID(), 0);
}

TEST(RecvBuilder, RecvPacketForCommandMakesFreshInstances)
{
    // sharedRecvPacketBuilder returns the same instance every time, while recvPacketForCommand
    // makes a new packet on each call, invalid until a line is read into it. ERR and LOUT give no
    // packet through this path.
    PLRecvPacketBuilder &builder = PLRecvPacketBuilder::sharedRecvPacketBuilder();
    EXPECT_EQ(&builder, &PLRecvPacketBuilder::sharedRecvPacketBuilder());
    auto a = builder.recvPacketForCommand(QStringLiteral("PING"));
    auto b = builder.recvPacketForCommand(QStringLiteral("PING"));
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_FALSE(a->isValid());
    EXPECT_EQ(builder.recvPacketForCommand(QStringLiteral("ERR")), nullptr);
    EXPECT_EQ(builder.recvPacketForCommand(QStringLiteral("LOUT")), nullptr);
}

TEST(RecvBuilder, RemoveEmptyStrings)
{
    // Both null and empty strings are removed, and the rest keep their order.
    const QStringList in{QString(), QStringLiteral("a"), QLatin1String(""), QStringLiteral("b"), QLatin1String("")};
    EXPECT_EQ(PLRecvPacketBuilder::removeEmptyStringWithArray(in), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(PLRecvPacketBuilder::removeEmptyStringWithArray({}).isEmpty());
}

// A packet lets go of its line before it reads the next one, so as to reuse
// its buffer: its own line given back to it must still read whole.
TEST(RecvPacket, ReadsItsOwnLineAgain)
{
    const QString line = QStringLiteral("GLST 3 0 1 Y 7 n%20m 0");
    // The line is copied into a new string, so the packet's stored line shares no data with the
    // test's own.
    auto packet = PLRecvPacketBuilder::setPacketString(QString(line.constData(), line.size()));
    ASSERT_TRUE(packet && packet->isValid());
    // The argument is the packet's own stored line, the case described above the test.
    packet->setParams(packet->packetString());
    EXPECT_TRUE(packet->isValid());
    EXPECT_EQ(packet->packetString(), line);
    EXPECT_EQ(packet->command(), QStringLiteral("GLST"));
    // groupName still reads "n m", unescaped from "n%20m", after the second parse.
    EXPECT_EQ(packet->value(QStringLiteral("groupName")), QStringLiteral("n m"));
}
