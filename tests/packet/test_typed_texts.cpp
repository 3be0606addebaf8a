// Texts the user typed travel as typed: a text that reads "%00" is not the
// empty field. The fields a command never sets, and raw fields kept from a
// server line, still go out as "%00".

#include "WireCaseSupport.h"

#include "Packet/PLRecvADSBPacket.h"
#include "Packet/PLSendADDGPacket.h"
#include "Packet/PLSendADSBPacket.h"
#include "Packet/PLSendCNIKPacket.h"
#include "Packet/PLSendENTRPacket.h"
#include "Packet/PLSendMESGPacket.h"
#include "Packet/PLSendRENGPacket.h"
#include "Utils/ParleyStringAdditions.h"

using namespace parley;
using namespace parley::test;

namespace {

// The targetCMN of a request the server passed on, kept as it came.
QString rawCMNFromAServerLine(const char *line)
{
    // Decodes the line with the receiving packet type and returns what that type holds for the
    // field. The acceptance case below expects this value to go out again as the bare empty field.
    return decodeAs<PLRecvADSBPacket>(line)->targetCMN();
}

// One wire case. make builds the packet and bytes is the exact line it must produce. field counts
// the space-separated fields from the command as 0: in "CNIK 1 %2500" field 2 is "%2500", which
// reads back as "%00".
struct TypedCase {
    const char *name;
    std::function<std::unique_ptr<PLSendPacket>()> make;
    QByteArray bytes;
    // The field that carries the text, and the text a reader unescapes from it
    // (nullptr: no check).
    int field = -1;
    const char *reads = nullptr;
};

// gtest calls this to name the parameter in failure output, instead of dumping the struct's bytes.
void PrintTo(const TypedCase &c, std::ostream *os)
{
    *os << c.name;
}

// In every case a typed text has its "%" escaped to "%25" and its spaces to "%20", so a typed
// "%00" goes out as "%2500". Only a text never set, set empty, or kept raw from a server line goes
// out as the bare "%00", and that reads back as the empty string.
const TypedCase kCases[] = {
    {"nickname never set", [] { return sendPacket<PLSendCNIKPacket>(1); }, "CNIK 1 %00\r\n", 2, ""},
    {"nickname set empty", [] { return sendPacket<PLSendCNIKPacket>(0, [](auto &p) { p.setTID(1, s("")); }); },
     "CNIK 1 %00\r\n", 2, ""},
    {"nickname %00", [] { return sendPacket<PLSendCNIKPacket>(0, [](auto &p) { p.setTID(1, s("%00")); }); },
     "CNIK 1 %2500\r\n", 2, "%00"},
    {"nickname %2500", [] { return sendPacket<PLSendCNIKPacket>(0, [](auto &p) { p.setTID(1, s("%2500")); }); },
     "CNIK 1 %252500\r\n", 2, "%2500"},
    {"nickname a %00 b", [] { return sendPacket<PLSendCNIKPacket>(0, [](auto &p) { p.setTID(1, s("a %00 b")); }); },
     "CNIK 1 a%20%2500%20b\r\n", 2, "a %00 b"},
    {"group added as %00",
     [] { return sendPacket<PLSendADDGPacket>(0, [](auto &p) { p.setTID(1, s("37"), s("%00")); }); },
     "ADDG 1 37 %2500\r\n", 3, "%00"},
    {"group added, name never set",
     [] { return sendPacket<PLSendADDGPacket>(1, [](auto &p) { p.setLocalGroupCache(s("37")); }); },
     "ADDG 1 37 %00\r\n", 3, ""},
    {"group renamed to %00",
     [] { return sendPacket<PLSendRENGPacket>(0, [](auto &p) { p.setTID(1, s("37"), s("4"), s("%00")); }); },
     "RENG 1 37 4 %2500\r\n", 4, "%00"},
    {"request message %00, the buddy's number never set",
     [] {
         // Only the message is typed here. The buddy's number is left unset and goes out as "%00"
         // in field 3, while the message lands in field 6 as "%2500".
         return sendPacket<PLSendADSBPacket>(1, [](auto &p) {
             p.setEvent(s("REQST"));
             p.setTargetID(s("bob@parley.test"));
             p.setGroupID(s("0"));
             p.setMsg(s("%00"));
         });
     },
     "ADSB 1 REQST %00 bob@parley.test 0 %2500\r\n", 6, "%00"},
    {"acceptance with the buddy's number kept raw from the server's %00",
     [] {
         // The raw value goes out untouched as field 3, and the message, never set, ends the line
         // as "%00".
         return sendPacket<PLSendADSBPacket>(1, [](auto &p) {
             p.setEvent(s("ACCPT"));
             p.setTargetCMN(rawCMNFromAServerLine("ADSB 0 REQST %00 Bob 38 1 bob@parley.test 0"));
             p.setTargetID(s("bob@parley.test"));
             p.setGroupID(s("0"));
         });
     },
     "ADSB 1 ACCPT %00 bob@parley.test 0 %00\r\n", 3, ""},
    {"room entry with the nickname and name %00, the number %00 as kept",
     [] {
         // The nickname and name are typed, so they go out escaped as fields 3 and 4. The value
         // given to setCMN is taken as wire text, so its "%00" stays the empty field among the
         // unset fields after it.
         return sendPacket<PLSendENTRPacket>(1, [](auto &p) {
             p.setID(s("me@parley.test|k"));
             p.setNickName(s("%00"));
             p.setName(s("%00"));
             p.setCMN(s("%00"));
         });
     },
     "ENTR 1 me@parley.test|k %2500 %2500 %00 %00 %00 %00 %00 %00 %00 %00 %00 %00\r\n", 3, "%00"},
    {"chat message %00",
     [] {
         // The type is not a typed text, so it goes as it is; the message in field 3 is typed and
         // gets escaped.
         return sendPacket<PLSendMESGPacket>(1, [](auto &p) {
             p.setType(s("MSG"));
             p.setMsg(s("%00"));
         });
     },
     "MESG 1 MSG %2500\r\n", 3, "%00"},
    {"chat message never set", [] { return sendPacket<PLSendMESGPacket>(1, [](auto &p) { p.setType(s("MSG")); }); },
     "MESG 1 MSG %00\r\n", 3, ""},
};

class TypedTextTest : public ::testing::TestWithParam<TypedCase>
{
};

} // namespace

TEST_P(TypedTextTest, GoesOutAsTypedAndIsReadBackAsTyped)
{
    const TypedCase &c = GetParam();
    auto packet = c.make();
    // Only the bytes of data() are checked, never how the packet holds its fields.
    const QByteArray bytes = packet->data();
    EXPECT_EQ(bytes, c.bytes);
    if (c.reads) {
        // chopped(2) drops the closing "\r\n" before the split. Splitting at spaces is enough
        // because escaping turns any space inside a text into "%20".
        const QList<QByteArray> fields = bytes.chopped(2).split(' ');
        // Keeps the at() below from reading past the last field.
        ASSERT_GT(fields.size(), c.field);
        // Unescaping the one field must give back exactly the text typed, or the empty string for
        // a bare "%00".
        EXPECT_EQ(stringByParleyDecoding(QString::fromUtf8(fields.at(c.field))), s(c.reads));
    }
}

INSTANTIATE_TEST_SUITE_P(Packets, TypedTextTest, ::testing::ValuesIn(kCases));

// The generic parameter list is wire text: "%00" in it is the empty field.
TEST(TypedText, AParameterListSetAsWireTextKeepsTheEmptyField)
{
    // The number given to the constructor goes out as field 1.
    PLSendPacket packet(2);
    packet.setCommand(s("TEST"));
    // Only an exact "%00" is kept as the empty field. "%2500" has its "%" escaped, which gives
    // "%252500", and the null QString also goes out as "%00".
    packet.setMParams({s("%00"), s("%2500"), QString()});
    EXPECT_EQ(packet.data(), QByteArray("TEST 2 %00 %252500 %00\r\n"));
}
