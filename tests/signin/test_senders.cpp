// Senders of the notification-server session, on a session connected to a
// sink: exact lines, tids, refusals that send nothing, and the sign-in text.
#include "SessionOnSink.h"

#include "Packet/PLEncipherer.h"
#include "PLRecordingShell.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/PLClientVersion.h"
#include "Utils/ParleyStringAdditions.h"

#include <QRegularExpression>

using namespace parley;
using namespace parley::test;

namespace {

// Marks its input instead of enciphering it, or fails when asked to.
class MarkingEncipherer : public PLEncipherer
{
public:
    // Wraps its input as "ENC[key|text]" so a test can read back which key and which plain text
    // reached the encipherer; while fail is set it returns an empty string instead.
    QString enCryptMessage(const QString &text, const QString &key) override
    {
        return fail ? QString() : QStringLiteral("ENC[%1|%2]").arg(key, text);
    }
    // Set by the sign-in test whose password cannot be enciphered, to make every enciphering call
    // fail.
    bool fail = false;
};

// Runs each sender against the base fixture's session and sink, with the marking encipherer and
// the recording shell installed as the shared instances for the test's length.
class SenderTest : public SessionOnSinkTest
{
protected:
    void SetUp() override
    {
        SessionOnSinkTest::SetUp();
        // Installed after the base set-up, so the session finds these two, not whatever was shared
        // before.
        PLEncipherer::setShared(&mEncipherer);
        PLShellServices::setShared(&mShell);
    }
    void TearDown() override
    {
        // Cleared in reverse order and before the base tear-down, so no shared pointer outlives
        // the fixture members it points to.
        PLShellServices::setShared(nullptr);
        PLEncipherer::setShared(nullptr);
        SessionOnSinkTest::TearDown();
    }
    MarkingEncipherer mEncipherer;
    PLRecordingShell mShell;
};

// The name becomes the test's name through the instantiation's name lambda.
struct SendCase {
    const char *name;
    // Several senders chained with && stop at the first one that answers false, so a refusal
    // midway sends nothing after it.
    std::function<bool(PLDPSession &)> send;
    // What the sink receives (empty: nothing may be sent and the sender answers false).
    QByteArray wire;
};

class SendTableTest : public SenderTest, public ::testing::WithParamInterface<SendCase>
{
};

// Builds one buddy item for the batch senders; a null target leaves targetGID out, which is how
// the move case gets an item without a target.
QVariantMap item(const char *cmn, const char *id, const char *from, const char *target)
{
    QVariantMap map{{"buddyCMN", cmn}, {"buddyID", id}, {"fromGID", from}};
    if (target)
        map.insert("targetGID", target);
    return map;
}

} // namespace

// The sender's answer must match whether any wire is expected: true exactly when the case lists
// bytes.
TEST_P(SendTableTest, SendsExactlyItsLine)
{
    const SendCase &c = GetParam();
    const bool sent = c.send(*mSession);
    EXPECT_EQ(sent, !c.wire.isEmpty());
    // A marker line after it shows that nothing else went out before.
    mSession->sendPacketString(QStringLiteral("END\r\n"));
    // The sink takes bytes in order, so once END arrives everything the senders wrote is already
    // there.
    ASSERT_TRUE(waitUntil([&] { return mSink.received().endsWith("END\r\n"); }));
    EXPECT_EQ(mSink.received(), c.wire + "END\r\n");
}

// Worked numbers in the cases: "memo_wnd_show=false" is 19 bytes, the count LOPT writes; PING and
// LOPT keep tid 0 while RESS takes 1; "mobile=010" gives CPRF a count of 10; b=2 and a=1 go out
// once, as "a=1&b=2", 7 bytes; an empty CPRF writes a count of 0 and no body; ADSB fills the four
// fields it lacks with %00; GLST 42 takes tid 1 and ADDG reuses 42 at tid 2; with ||, both
// negative requests must answer false for the case to pass.
INSTANTIATE_TEST_SUITE_P(
    Senders, SendTableTest,
    ::testing::Values(
        SendCase{"PINGAndLOPTKeepTidZero",
                 [](PLDPSession &s) { return s.sendPINGPacket() && s.sendLOPTPacket() && s.sendRESSPacket(); },
                 "PING 0\r\nLOPT 0 TXT 19\r\nmemo_wnd_show=falseRESS 1\r\n"},
        SendCase{"CPRFOnePair", [](PLDPSession &s) { return s.sendCPRFPacket({{"mobile", "010"}}); },
                 "CPRF 1 10\r\nmobile=010"},
        SendCase{"CPRFTwoPairsJoinedOnce",
                 [](PLDPSession &s) { return s.sendCPRFPacket({{"b", "2"}, {"a", "1"}}); }, "CPRF 1 7\r\na=1&b=2"},
        SendCase{"CPRFEmpty", [](PLDPSession &s) { return s.sendCPRFPacket({}); }, "CPRF 1 0\r\n"},
        SendCase{"ADSBWithOnlyAnEvent", [](PLDPSession &s) { return s.sendADSBPacket({{"event", "REJCT"}}); },
                 "ADSB 1 REJCT %00 %00 %00 %00\r\n"},
        SendCase{"PRVKWithoutKeyIsRefused", [](PLDPSession &s) { return s.sendPRVKPacket({{"encodeType", "BASE64"}}); },
                 ""},
        SendCase{"RENGWithoutNameIsRefused", [](PLDPSession &s) { return s.sendRENGPacket({{"groupID", "1"}}); }, ""},
        SendCase{"ADDBWithoutCMNIsRefused",
                 [](PLDPSession &s) { return s.sendADDBPacket({{"flag", "FL"}, {"targetID", "a@b"}}); }, ""},
        SendCase{"ONSTWithoutALetterIsRefused", [](PLDPSession &s) { return s.sendONSTPacket(9); }, ""},
        SendCase{"ONSTBusy", [](PLDPSession &s) { return s.sendONSTPacket(2); }, "ONST 1 B 0 %00 1\r\n"},
        SendCase{"RMBGItemWithoutFromGroupIsRefused",
                 [](PLDPSession &s) {
                     // The first item is whole but the second lacks fromGID, and the case expects
                     // nothing at all, not even a line for the good item.
                     return s.removeBuddies({item("7", "x@y", "1", nullptr), QVariantMap{{"buddyCMN", "8"}}}, "3");
                 },
                 ""},
        SendCase{"MVBGItemWithoutTargetIsRefused",
                 [](PLDPSession &s) { return s.moveBuddies({item("7", "x@y", "1", nullptr)}, "3"); }, ""},
        SendCase{"BatchWithoutItemsSendsNone", [](PLDPSession &s) { return s.copyBuddies({}, "3"); }, "CPBG 1 3 0\r\n"},
        SendCase{"PONGOnlyWhenEnabled", [](PLDPSession &s) { return s.sendPONG(); }, ""},
        SendCase{"REFRRawLine", [](PLDPSession &s) { return s.sendREFRPacket("bob@parley.test"); },
                 "REFR 1 bob@parley.test\r\n"},
        // The raw lines write no empty word and never split a value.
        SendCase{"REFRWithAnEmptyTextIsRefused", [](PLDPSession &s) { return s.sendREFRPacket(""); }, ""},
        SendCase{"REFRTextWithASpaceIsRefused", [](PLDPSession &s) { return s.sendREFRPacket("a b"); }, ""},
        SendCase{"GLSTKeepsTheCacheNumberForADDG",
                 [](PLDPSession &s) { return s.sendGLSTPacket(42) && s.sendADDGPacket("Pals"); },
                 "GLST 1 42\r\nADDG 2 42 Pals\r\n"},
        SendCase{"NegativeCacheNumbersAreRefused",
                 [](PLDPSession &s) { return s.requestCONFData(-1) || s.requestGLSTData(-1); }, ""}),
    [](const auto &info) { return std::string(info.param.name); });

// RESS takes tid 1, so KILS must use and return 2.
TEST_F(SenderTest, KILSAnswersTheTidItUsed)
{
    mSession->sendRESSPacket();
    EXPECT_EQ(mSession->sendKILSPacket(QStringLiteral("pc-2"), QStringLiteral("1")), 2);
    EXPECT_EQ(waitForLines(2), QStringList({"RESS 1", "KILS 2 1 pc-2"}));
}

// After RESS takes tid 1, the memo request takes tid 2, and the shell must record its cookie under
// that tid.
TEST_F(SenderTest, MEMOREL1RegistersItsCookieUnderItsTid)
{
    mSession->sendRESSPacket();
    EXPECT_TRUE(mSession->sendMEMOREL1Packet(true, QStringLiteral("ck9"), 4, 20, false));
    EXPECT_EQ(mShell.calls(), QStringList({"setCookie ck9 2"}));
    // The body ends with read_yn, so waiting for it means the whole body has arrived.
    ASSERT_TRUE(waitUntil([&] { return mSink.received().endsWith("read_yn=Y"); }));
    EXPECT_TRUE(mSink.received().contains("cookie=ck9&seq=4&count=20&read_yn=Y"));
}

// One sign-in per password type, checked by the first line of its plain text.
struct SignInTextCase {
    const char *passwordType;
    const char *userID;
    // The first line of the sign-in text.
    const char *firstLine;
};

class LIN4Test : public SenderTest, public ::testing::WithParamInterface<SignInTextCase>
{
};

// The settings hold an account name, a domain and two saved tokens; no case may send either token,
// and every type must wrap the whole text in the encipherer's marker with the session's key.
TEST_P(LIN4Test, ThePasswordFollowsItsType)
{
    const SignInTextCase &c = GetParam();
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(QStringLiteral("alice"), QStringLiteral("accountname"));
    defaults.setObject(QStringLiteral("parley.test"), QStringLiteral("accountDomain"));
    defaults.setObject(QStringLiteral("tok-1"), QStringLiteral("accountToken"));
    defaults.setObject(QStringLiteral("tok-2"), QStringLiteral("accountToken:alice@parley.test"));
    // Several cases sign in with the account the saved tokens belong to, and one with another
    // account.
    mSession->setUserID(QLatin1String(c.userID), QStringLiteral("pw"), false);
    mSession->setLoginOTP(QStringLiteral("otp-9"));
    mSession->setEncryptKey(QStringLiteral("KEY"));
    ASSERT_TRUE(mSession->sendLIN4Packet(QLatin1String(c.passwordType)));
    // The marker's closing bracket ends the body, so its arrival means the sign-in text is
    // complete.
    ASSERT_TRUE(waitUntil([&] { return mSink.received().endsWith("]"); }));
    const QString wire = QString::fromUtf8(mSink.received());
    // The header names NE3 whatever type the text uses.
    EXPECT_TRUE(wire.startsWith(QStringLiteral("LIN4 1 %1 NE3 ").arg(QLatin1String(c.userID))));
    // Eight is the length of "ENC[KEY|", so text starts at the plain sign-in text.
    const QString text = wire.mid(wire.indexOf(QStringLiteral("ENC[KEY|")) + 8);
    EXPECT_TRUE(text.startsWith(QLatin1String(c.firstLine))) << text.toStdString();
    // The machine identity: PC-ID kept in the defaults, the OS string's shape.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 4);
    // The third line must be the PC-ID now held in the settings, at 32 characters.
    EXPECT_EQ(lines[2], defaults.objectForKey(QStringLiteral("PCID")).toString());
    EXPECT_EQ(lines[2].size(), 32);
    // The OS string is the fifth word of the second line; value(4) gives an empty string when the
    // line is shorter, which fails the match rather than crashing.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^OSX-\\d+\\.\\d+\\.\\d+$"))
                    .match(lines[1].split(u' ').value(4))
                    .hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("Y N N N"));
    // The build's version, between the language and the character set, and
    // every line with its count of words, none of them empty.
    EXPECT_EQ(lines[1].split(u' ').value(1), PLClientVersion());
    // Word counts per line; two adjacent spaces or a trailing one would add an empty word, which
    // the next check rejects.
    const int words[] = {4, 7, 1, 4};
    for (int i = 0; i < 4; ++i) {
        const QStringList w = lines[i].split(u' ');
        EXPECT_EQ(w.size(), words[i]) << lines[i].toStdString();
        EXPECT_FALSE(w.contains(QString())) << lines[i].toStdString();
    }
}

// The two TKN cases would share a name, so the fifth case, index 4, gets a suffix to keep test
// names unique.
INSTANTIATE_TEST_SUITE_P(
    Types, LIN4Test,
    ::testing::Values(SignInTextCase{"NE3", "alice@parley.test", "ENC[KEY|pw] NE3 N "},
                      SignInTextCase{"PLN", "alice@parley.test", "pw PLN N "},
                      SignInTextCase{"OTP", "alice@parley.test", "otp-9 OTP N "},
                      // The token it was given, never one the settings hold
                      // (saved since by another process, or another account's).
                      SignInTextCase{"TKN", "alice@parley.test", "pw TKN N "},
                      SignInTextCase{"TKN", "bob@parley.test", "pw TKN N "}),
    [](const auto &info) { return std::string(info.param.passwordType) + (info.index == 4 ? "OtherAccount" : ""); });

// Both types need the encipherer (NE3 for the password and the whole text, PLN for the text), so
// each must refuse and send nothing.
TEST_F(SenderTest, ASignInWhosePasswordCannotBeEncipheredSendsNothing)
{
    mEncipherer.fail = true;
    mSession->setUserID(QStringLiteral("alice@parley.test"), QStringLiteral("pw"), false);
    mSession->setEncryptKey(QStringLiteral("KEY"));
    EXPECT_FALSE(mSession->sendLIN4Packet(QStringLiteral("NE3")));
    EXPECT_FALSE(mSession->sendLIN4Packet(QStringLiteral("PLN")));
    mSession->sendPacketString(QStringLiteral("END\r\n"));
    // Only the marker line arrives, which shows neither refused sign-in wrote a partial line.
    EXPECT_EQ(waitForLines(1), QStringList({"END"}));
}

// Only an exact "@parley.test" is dropped; a domain that merely ends in those letters, like
// evilparley.test, stays whole.
TEST_F(SenderTest, LoginIdDropsOnlyThePortalsOwnDomain)
{
    const struct {
        const char *userID;
        const char *loginId;
    } cases[] = {{"alice@parley.test", "alice"}, {"alice@other.test", "alice@other.test"},
                 {"alice@evilparley.test", "alice@evilparley.test"}, {"alice", "alice"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.userID);
        mSession->setUserID(QLatin1String(c.userID), QStringLiteral("pw"), false);
        EXPECT_EQ(mSession->loginId(), QLatin1String(c.loginId));
    }
    mSession->setUserID(QStringLiteral("alice@parley.test"), QStringLiteral("Secret"), false);
    // The hash is the MD5 of the password followed by the login id: "Secret" plus "alice".
    EXPECT_EQ(mSession->encryptedPassword(), QStringLiteral("%1").arg(md5String(QStringLiteral("Secretalice"))));
    // With the flag true, the given string is taken as an already hashed password and returned
    // unchanged.
    mSession->setPassword(QStringLiteral("stored-hash"), true);
    EXPECT_EQ(mSession->encryptedPassword(), QStringLiteral("stored-hash"));
}

// The PC-ID is cleared first, so the first OTP sign-in must create one and the second must reuse
// it.
TEST_F(SenderTest, ASecondOneTimePasswordSignInReusesTheSavedPCID)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setObject(QVariant(), QStringLiteral("PCID"));
    mSession->setUserID(QStringLiteral("alice@parley.test"), QStringLiteral("pw"), false);
    mSession->setLoginOTP(QStringLiteral("otp-1"));
    mSession->setEncryptKey(QStringLiteral("KEY"));
    ASSERT_TRUE(mSession->sendLSINOTPPacket());
    const QString pcid = defaults.objectForKey(QStringLiteral("PCID")).toString();
    EXPECT_EQ(pcid.size(), 18); // the time of the first one, to the millisecond, and "0"
    ASSERT_TRUE(mSession->sendLSINOTPPacket());
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("PCID")).toString(), pcid);
    const QStringList lines = waitForLines(2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(pcid));
    // "LSIN 1" and "LSIN 2" are six characters each; everything after them, PC-ID included, must
    // match.
    EXPECT_EQ(lines[0].mid(6), lines[1].mid(6)); // all but "LSIN n"
}
