// The switchboard session on its own: handlers fed wire text, senders written
// to a stand-in switchboard.
#include "../../transport/LogCapture.h"
#include "FakeServer.h"
#include "RecordingSSDelegate.h"
#include "Sessions/PLBodyBudget.h"
#include "Sessions/PLSSSession.h"
#include "ManualClock.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace parley;
using namespace parley::test;

namespace {

    // An envelope as the switchboard writes it.
QByteArray envelope(const QString &line, int tid = 5)
{
    // The body is enciphered first and counted in Latin-1 bytes, so the header gives the tid and
    // the exact body length, and the body follows with no line end of its own. For example, tid 5
    // with an n-byte body is "CRPT 5 n\r\n" followed by n bytes.
    const QByteArray body = MirrorChatCrypto::encipher(line).toLatin1();
    return "CRPT " + QByteArray::number(tid) + ' ' + QByteArray::number(body.size()) + "\r\n" + body;
}

// Each test gets a session aimed at a local FakeServer's port, wired to a recording delegate and
// to MirrorChatCrypto. The session's own ID is "me", and it carries a profile and the key
// "room42". These profile fields and the key are what the ENTR lines checked below are built from.
class SSSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mSession = std::make_unique<PLSSSession>(QStringLiteral("127.0.0.1"), mCapture.port());
        mSession->setDelegate(&mDelegate);
        mSession->setCrypto(&mCrypto);
        mSession->setMyVelaID(QStringLiteral("me"));
        PLSSSessionProfile profile;
        profile.dpKey = QStringLiteral("a|b");
        profile.nickName = QStringLiteral("my nick");
        profile.name = QStringLiteral("Me");
        profile.cmn = QStringLiteral("cmn1");
        profile.clientVersion = QStringLiteral("1.0");
        profile.langPack = QStringLiteral("ko-KR");
        mSession->setProfile(profile);
        mSession->setKey(QStringLiteral("room42"));
    }
    void TearDown() override
    {
        // Tests that hand the session to its own disposal leave mSession null, so there is nothing
        // left to release here.
        if (!mSession)
            return; // let go by the test
        // mDelegate is a member of the fixture and goes with it, while the session is only
        // disposed later. Clearing the delegate first keeps any later call from reaching it.
        mSession->setDelegate(nullptr);
        mSession.release()->disposeLater();
    }
    void connectToCapture()
    {
        // Waits for both sides: the session must report itself connected and the server must have
        // accepted a client, so that writes in either direction have a peer.
        ASSERT_TRUE(mSession->connect());
        ASSERT_TRUE(waitUntil([&] { return mSession->isConnected() && mCapture.hasClient(); }));
    }
    // Skips the socket and hands bytes straight to the session's receive handler, so the line
    // tests need no connection.
    void feed(const QByteArray &bytes) { mSession->dataReceived(bytes); }
    void encrypt()
    {
        // Turns encryption on with the same client key that openedEnvelopes deciphers with.
        mSession->setEncrypted(true);
        mSession->setEncryptKey(MirrorChatCrypto::clientKey());
    }
    // The enveloped lines the client wrote, deciphered.
    QStringList openedEnvelopes() const
    {
        // Reads the captured bytes as back-to-back envelopes. For each one, the header runs to the
        // first CRLF, its third field is the body length, and the body follows at once. A body
        // that will not decipher is listed as "?" so counts still see it. The walk stops at the
        // first bytes not starting with "CRPT ", so plain lines are never listed.
        QStringList lines;
        QByteArray rest = mCapture.received();
        while (rest.startsWith("CRPT ")) {
            const qsizetype end = rest.indexOf("\r\n");
            const int length = rest.left(end).split(' ').value(2).toInt();
            const QString body = QString::fromLatin1(rest.mid(end + 2, length));
            MirrorChatCrypto crypto;
            lines.append(crypto.deCryptMessage(body, MirrorChatCrypto::clientKey()).value_or(QStringLiteral("?")));
            rest = rest.mid(end + 2 + length);
        }
        return lines;
    }

    FakeServer mCapture;
    RecordingSSDelegate mDelegate;
    MirrorChatCrypto mCrypto;
    // Declared last, so if it were still held when the fixture is destroyed, it would go before
    // the crypto, delegate and server it points at.
    std::unique_ptr<PLSSSession> mSession;
};

struct LineCase {
    const char *line;
    QStringList calls;
    QVariantMap first; // the first call's dictionary, when there is one
};

class SSSessionLineTest : public SSSessionTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(SSSessionLineTest, DispatchesOneDelegateCallPerEvent)
{
    // Appends the line end each wire line needs. An empty "first" skips the dictionary check for
    // cases that only test which calls happen, if any.
    feed(QByteArray(GetParam().line) + "\r\n");
    EXPECT_EQ(mDelegate.names(), GetParam().calls);
    if (!GetParam().first.isEmpty() && !mDelegate.calls.isEmpty()) {
        EXPECT_EQ(mDelegate.calls[0].second, GetParam().first);
    }
}

const QString kFile = QStringLiteral("fileInfos");
// The dictionary expected for one offered file. The size is a quint64, so an unparsable size shows
// up as all bits set.
QVariantMap fileInfo(const char *name, quint64 size, const char *cookie)
{
    return {{QStringLiteral("fileName"), QString::fromUtf8(name)},
            {QStringLiteral("fileSize"), size},
            {QStringLiteral("cookie"), QString::fromUtf8(cookie)}};
}
// The dictionary of a file event: the file list or cookie list under its key, plus the sender's ID
// and dpKey as separate strings.
QVariantMap fileEvent(const QString &key, const QVariantList &list, const char *user, const char *dpKey)
{
    return {{key, list}, {QStringLiteral("userID"), QString::fromUtf8(user)}, {QStringLiteral("dpKey"), QString::fromUtf8(dpKey)}};
}

// Traced cases. A QUIT naming u2 reports that user, a bare "2" reports nothing, and "1" means the
// session itself disconnects. IDs and texts are percent-decoded, so "u%202" becomes "u 2". USER
// passes index 2 and count 3 as integers. A numeric line becomes an error with null sub-code and
// message. An animicon OBJECT keeps its info still encoded, while an ACK passes the whole line.
// FILE answers that carry our own ID with dpKey "a|b" are ignored; a bare "me" sender is ignored
// too. A lone field is read as a cookie.
INSTANTIATE_TEST_SUITE_P(
    Lines, SSSessionLineTest,
    ::testing::Values(
        LineCase{"QUIT 0 u2", {QStringLiteral("ssSessionUserQuitReceived")}, {{QStringLiteral("velaID"), QStringLiteral("u2")}}},
        LineCase{"QUIT 0 2", {}, {}},
        LineCase{"QUIT 0 1", {QStringLiteral("ssSessionWillDisconnect"), QStringLiteral("ssSessionDidDisconnect")}, {}},
        LineCase{"MESG 0 u2 TYPING 1", {QStringLiteral("ssSessionTypingInfoReceived")},
                 {{QStringLiteral("velaID"), QStringLiteral("u2")}, {QStringLiteral("flag"), QStringLiteral("1")}}},
        LineCase{"MESG 0 u%202 MSG hi%20there", {QStringLiteral("ssSessionMessageReceived")},
                 {{QStringLiteral("velaID"), QStringLiteral("u 2")}, {QStringLiteral("message"), QStringLiteral("hi there")}}},
        LineCase{"MESG 0 u2 AWAYMSG out", {QStringLiteral("ssSessionAwayMessageReceived")}, {}},
        LineCase{"MESG 0 u2 INK abc", {QStringLiteral("ssSessionInkMessageReceived")}, {}},
        LineCase{"MESG 0 u2 EMOTICON x", {}, {}},
        LineCase{"MESG 12", {}, {}},
        LineCase{"JOIN 0 u2 nick name", {QStringLiteral("ssSessionJoinReceived")},
                 {{QStringLiteral("velaID"), QStringLiteral("u2")}, {QStringLiteral("nickName"), QStringLiteral("nick")}, {QStringLiteral("name"), QStringLiteral("name")}}},
        LineCase{"USER 1 2 3 u3 nick name", {QStringLiteral("ssSessionUserReceived")},
                 {{QStringLiteral("velaID"), QStringLiteral("u3")}, {QStringLiteral("nickName"), QStringLiteral("nick")}, {QStringLiteral("name"), QStringLiteral("name")},
                  {QStringLiteral("index"), 2}, {QStringLiteral("count"), 3}}},
        LineCase{"SPSH 0 CUSTMSG hi%20all", {QStringLiteral("ssSessionSpshMsgReceived")},
                 {{QStringLiteral("message"), QStringLiteral("hi all")}, {QStringLiteral("type"), 3}}},
        LineCase{"SPSH 0 OTHER x", {}, {}},
        LineCase{"DSEL 0 0", {QStringLiteral("ssSessionWillCloseReceived")}, {}},
        LineCase{"PBLK 9 KEY", {QStringLiteral("ssSessionPublicKeyReceived")},
                 {{QStringLiteral("tid"), QStringLiteral("9")}, {QStringLiteral("publicKey"), QStringLiteral("KEY")}}},
        LineCase{"501 4", {QStringLiteral("ssSessionErrorReceived")},
                 {{QStringLiteral("tid"), QStringLiteral("4")}, {QStringLiteral("errCode"), QStringLiteral("501")},
                  {QStringLiteral("errSubCode"), QString()}, {QStringLiteral("errMessage"), QString()}}},
        LineCase{"WHSP 0 u2 ANIMICON OBJECT%09smile%2501", {QStringLiteral("ssSessionAnimiconReceived")},
                 {{QStringLiteral("userID"), QStringLiteral("u2")}, {QStringLiteral("animiconInfo"), QStringLiteral("smile%2501")}}},
        LineCase{"WHSP 0 u2 ANIMICON ACK", {QStringLiteral("ssSessionAnimiconAck")},
                 {{QStringLiteral("userID"), QStringLiteral("u2")}, {QStringLiteral("animiconInfo"), QStringLiteral("WHSP 0 u2 ANIMICON ACK")}}},
        LineCase{"WHSP 0 u2 ANIMICON", {}, {}},
        LineCase{"WHSP 0 u2 EMOTICON UNKNOWN%093.0", {}, {}},
        // File answers: from another device of this user (own ID, a dpKey
        // that is not ours) an acceptance or refusal cancels our offer.
        LineCase{"WHSP 0 me|c|d FILE ACK%091%09k1", {QStringLiteral("ssSessionCancelFileTransferReceived")},
                 fileEvent(QStringLiteral("fileCookies"), {QStringLiteral("k1")}, "me", "c|d")},
        LineCase{"WHSP 0 me|a|b FILE ACK%091%09k1", {}, {}},
        LineCase{"WHSP 0 me FILE ACK%091%09k1", {}, {}},
        LineCase{"WHSP 0 u2|c|d FILE ACK%091%09k1", {}, {}},
        LineCase{"WHSP 0 u2 FILE NACK%091%09f.txt|5|k1", {QStringLiteral("ssSessionNackFileTransferReceived")},
                 fileEvent(kFile, {fileInfo("f.txt", 5, "k1")}, "u2", "0")},
        LineCase{"WHSP 0 me|c|d FILE NACK%091%09f.txt|5|k1", {QStringLiteral("ssSessionCancelFileTransferReceived")},
                 fileEvent(QStringLiteral("fileCookies"), {QStringLiteral("k1")}, "me", "c|d")},
        LineCase{"WHSP 0 me|a|b FILE NACK%091%09f.txt|5|k1", {}, {}},
        LineCase{"WHSP 0 u2|x FILE REQUEST%092%09a%20b|zz|k1%09c|7|k2", {QStringLiteral("ssSessionRequestFileTransferReceived")},
                 fileEvent(kFile, {fileInfo("a b", ~quint64(0), "k1"), fileInfo("c", 7, "k2")}, "u2|x", "0")},
        LineCase{"WHSP 0 u2|x|y|z FILE CANCEL%091%09k1", {QStringLiteral("ssSessionCancelFileTransferReceived")},
                 fileEvent(QStringLiteral("fileCookies"), {QStringLiteral("k1")}, "u2|x|y|z", "0")},
        LineCase{"WHSP 0 u2 FILE REQUEST%092%09k1%09c|7|k2", {QStringLiteral("ssSessionRequestFileTransferReceived")},
                 fileEvent(kFile, {fileInfo("", ~quint64(0), "k1"), fileInfo("c", 7, "k2")}, "u2", "0")},
        LineCase{"WHSP 0 u2 FILE USEFLAG%091%09k1", {}, {}}),
    [](const auto &info) { return caseName(info.param.line); });

// What is said while alone waits for the first member line: the member list
// on entering (USER) or a member joining (JOIN).
class SSSessionQueueTest : public SSSessionTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(SSSessionQueueTest, AMemberLineClearsAloneAndSendsTheQueueInOrder)
{
    connectToCapture();
    // ENTR takes tid 1 and leaves the session alone, so the MESG lines below carry tids 2 and 3.
    ASSERT_TRUE(mSession->sendENTRPacket());
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().endsWith("\r\n"); }));
    // Drops the ENTR line, so the comparison below sees only what the member line released.
    mCapture.clear();
    ASSERT_TRUE(mSession->sendMessage(QStringLiteral("queued one")));
    ASSERT_TRUE(mSession->leaveMessage(QStringLiteral("queued two")));
    // A typing flag is refused while alone rather than queued, so it never appears among the
    // released lines.
    EXPECT_FALSE(mSession->sendTypingInfo(1));
    EXPECT_EQ(mSession->messageQueue().size(), 2);
    mCapture.write(GetParam());
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().count("MESG ") == 2; }));
    EXPECT_FALSE(mSession->isAlone());
    // The queue is released in the order it was filled, the chat line before the away reply. A
    // typing flag is accepted once the room has a member, and it takes the next tid, 4.
    EXPECT_EQ(mCapture.received(), QByteArray("MESG 2 MSG queued%20one\r\nMESG 3 AWAYMSG queued%20two\r\n"));
    EXPECT_TRUE(mSession->messageQueue().isEmpty());
    EXPECT_TRUE(mSession->sendTypingInfo(1));
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().endsWith("MESG 4 TYPING 1\r\n"); }));
}

INSTANTIATE_TEST_SUITE_P(MemberLines, SSSessionQueueTest,
                         ::testing::Values("USER 1 1 1 u2 nick name\r\n", "JOIN 0 u3 nick3 name3\r\n"),
                         [](const auto &info) { return caseName(info.param); });

// Lines sent while a write is on its way gather and leave together: every
// byte still arrives, in the order sent, typing flags and away replies among
// the messages; and lines still gathering when the room is let go go out
// before the line closes.
class SSSessionBurstTest : public SSSessionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SSSessionBurstTest, ABurstOfLinesArrivesWholeAndInOrder)
{
    const bool letGo = GetParam();
    connectToCapture();
    mSession->setAlone(false);
    QByteArray expected;
    // The 300 sends follow each other without waiting, so most of them find a write still under
    // way and are gathered.
    for (int i = 0; i < 300; ++i) {
        const QString text = QStringLiteral("line %1\tof the burst").arg(i);
        // Reads the tid the next send will take, so each expected line carries the same number the
        // session writes.
        const int tid = int(mSession->mTidValue());
        // Typing flags fall on i = 7, 57, 107 and so on, and away replies on i = 9, 59, 109 and so
        // on. All other lines are chat messages.
        if (i % 50 == 7) {
            ASSERT_TRUE(mSession->sendTypingInfo(1));
            expected += "MESG " + QByteArray::number(tid) + " TYPING 1\r\n";
        } else if (i % 50 == 9) {
            ASSERT_TRUE(mSession->leaveMessage(text));
            // Spaces go out as %20 and the tab as %09. For example, i = 9 gives "MESG <tid>
            // AWAYMSG line%209%09of%20the%20burst".
            expected += "MESG " + QByteArray::number(tid) + " AWAYMSG " + QByteArray::number(i).prepend("line%20")
                + "%09of%20the%20burst\r\n";
        } else {
            ASSERT_TRUE(mSession->sendMessage(text));
            expected += "MESG " + QByteArray::number(tid) + " MSG " + QByteArray::number(i).prepend("line%20")
                + "%09of%20the%20burst\r\n";
        }
    }
    if (letGo) {
        mSession->setDelegate(nullptr);
        // Ownership passes to the session's own disposal, which is given 10000 for its writing.
        // TearDown then finds mSession null. The expected bytes are unchanged, so gathered lines
        // must still be written before the line closes.
        mSession.release()->disposeAfterWriting(10000);
    }
    // Waits for at least the expected byte count, then compares exactly, so any extra, missing or
    // reordered byte fails.
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().size() >= expected.size(); }));
    EXPECT_EQ(mCapture.received(), expected);
}

INSTANTIATE_TEST_SUITE_P(KeptOrLetGo, SSSessionBurstTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "LetGo" : "Kept"; });

// The room's socket is lost (the switchboard resets it) after it
// acknowledged the first of three chat lines: the room tells that the two
// others may not have arrived (a typing flag is no chat line), then closes
// as at any lost line.
TEST_F(SSSessionTest, ALostLineTellsTheChatLinesNotAcknowledgedBeforeTheRoomCloses)
{
    connectToCapture();
    mSession->setAlone(false);
    ASSERT_TRUE(mSession->sendMessage(QStringLiteral("one")));
    ASSERT_TRUE(mSession->sendMessage(QStringLiteral("two")));
    ASSERT_TRUE(mSession->leaveMessage(QStringLiteral("three")));
    // The typing flag gives four lines on the wire, but only three of them are chat lines.
    ASSERT_TRUE(mSession->sendTypingInfo(1));
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().count("\r\n") == 4; }));
    QTcpSocket *line = mCapture.connections().last()->socket;
    // Acknowledges tid 1, the line "one", so only "two" and "three" remain unanswered.
    line->write("MESG 1\r\n");
    line->flush();
    // SO_LINGER on with a zero timeout makes the close abortive, so abort() resets the connection
    // instead of closing it in order.
    const linger abortive{1, 0};
    ::setsockopt(int(line->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    line->abort();
    ASSERT_TRUE(waitUntil([&] { return mDelegate.names().contains(QStringLiteral("ssSessionWillCloseReceived")); }, 10000));
    const QStringList names = mDelegate.names();
    const qsizetype told = names.indexOf(QStringLiteral("ssSessionLinesMayNotHaveArrived"));
    ASSERT_GE(told, 0) << names.join(QLatin1Char(' ')).toStdString();
    EXPECT_LT(told, names.indexOf(QStringLiteral("ssSessionWillCloseReceived")));
    // The count is 2: lines two and three. The typing flag is not counted, and the acknowledged
    // line one is not counted.
    EXPECT_EQ(mDelegate.calls[told].second.value(QStringLiteral("count")), 2);
    // The notice comes exactly once, before the room reports it is closing.
    EXPECT_EQ(names.count(QStringLiteral("ssSessionLinesMayNotHaveArrived")), 1);
}

TEST_F(SSSessionTest, EntersAPlainRoomOnConnectWithItsFields)
{
    // With enter set, connect sends ENTR by itself, with tid 1. The line carries the own ID with
    // the profile's dpKey, the percent-encoded nick, the name, the key "room42", "P" for a plain
    // room and the profile's cmn and language. The pending flag clears once ENTR is sent.
    mSession->setEnter(true);
    connectToCapture();
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().endsWith("\r\n"); }));
    EXPECT_EQ(mCapture.received(),
              QByteArray("ENTR 1 me|a|b my%20nick Me room42 UTF8 P 3.0 1 1.0 ko.macm %00 cmn1 ko-KR\r\n"));
    EXPECT_FALSE(mSession->isEnterPending());
}

TEST_F(SSSessionTest, EncryptedRoomEntersAfterTheKeyExchangeOnlyOnOK)
{
    mSession->setEncrypted(true);
    mSession->setEnter(true);
    connectToCapture();
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().endsWith("\r\n"); }));
    // In an encrypted room, connect opens the key exchange with NCPT instead of entering.
    EXPECT_EQ(mCapture.received(), QByteArray("NCPT 1 me ro 0\r\n"));
    mCapture.clear();

    // The reply carries a 5-byte body after its header. It is passed to the delegate as raw bytes
    // together with the header's tid and encoding.
    mCapture.write("NCPT 1 ro BASE64 5\r\nABCDE");
    ASSERT_TRUE(waitUntil([&] { return mDelegate.calls.size() == 1; }));
    EXPECT_EQ(mDelegate.calls[0].first, QStringLiteral("ssSessionNcptPublicKeyReceived"));
    EXPECT_EQ(mDelegate.calls[0].second,
              (QVariantMap{{QStringLiteral("tid"), QStringLiteral("1")}, {QStringLiteral("encodeType"), QStringLiteral("BASE64")},
                           {QStringLiteral("publicKey"), QByteArray("ABCDE")}}));
    mSession->setEncryptKey(MirrorChatCrypto::clientKey());
    ASSERT_TRUE(mSession->sendPRVKPacket({{QStringLiteral("encodeType"), QStringLiteral("BASE64")},
                                          {QStringLiteral("sessionKey"), MirrorChatCrypto::clientKey()}}));
    // A FAIL answer to PRVK must not trigger the entry. The wait below ends once the key bytes
    // arrive, and the exact comparison then shows nothing followed them.
    mCapture.write("PRVK 2 FAIL\r\n");
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().endsWith(MirrorChatCrypto::clientKey().toLatin1()); }));
    EXPECT_EQ(mCapture.received(), "PRVK 2 BASE64 16\r\n" + MirrorChatCrypto::clientKey().toLatin1()) << "the key exchange goes in clear";
    mCapture.clear();
    // Only an OK answer makes the session enter. The ENTR then takes tid 3, goes inside an
    // envelope, and says "C" where the plain room said "P".
    mCapture.write("PRVK 2 OK\r\n");
    ASSERT_TRUE(waitUntil([&] { return !mCapture.received().isEmpty() && openedEnvelopes().size() == 1; }));
    EXPECT_EQ(openedEnvelopes(), QStringList{QStringLiteral("ENTR 3 me|a|b my%20nick Me room42 UTF8 C 3.0 1 1.0 ko.macm %00 cmn1 ko-KR\r\n")});
    EXPECT_TRUE(mCapture.received().startsWith("CRPT 3 ")) << "the envelope keeps the wrapped packet's tid";
}

TEST_F(SSSessionTest, EncryptedRoomWrapsEverythingButTheKeyExchange)
{
    connectToCapture();
    encrypt();
    mSession->setAlone(false);
    ASSERT_TRUE(mSession->sendMessage(QStringLiteral("hush")));
    ASSERT_TRUE(mSession->sendAnimicon(QStringLiteral("wink"), QStringLiteral("u2")));
    ASSERT_TRUE(waitUntil([&] { return openedEnvelopes().size() == 2; }));
    // Chat lines and whispers go out enciphered, each with its own tid, 1 and 2.
    EXPECT_EQ(openedEnvelopes(), (QStringList{QStringLiteral("MESG 1 MSG hush\r\n"),
                                              QStringLiteral("WHSP 2 u2 ANIMICON OBJECT%09wink\r\n")}));
    mCapture.clear();
    ASSERT_TRUE(mSession->sendEncryptedSessionKey(QStringLiteral("K"), QStringLiteral("BASE64")));
    ASSERT_TRUE(mSession->sendNCPTPacket());
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().count("\r\n") == 2; }));
    // Key-exchange lines keep counting tids, 3 and 4, but go out in clear.
    EXPECT_EQ(mCapture.received(), QByteArray("ESSK 3 K BASE64\r\nNCPT 4 me ro 0\r\n"));
}

TEST_F(SSSessionTest, EncryptedRoomSendsNothingWhenItCannotEncipher)
{
    connectToCapture();
    mSession->setEncrypted(true);
    mSession->setAlone(false);
    // With encryption on and no key set, the send is refused rather than written plain.
    EXPECT_FALSE(mSession->sendMessage(QStringLiteral("no key yet")));
    mSession->setEncryptKey(MirrorChatCrypto::clientKey());
    mCrypto.mode = MirrorChatCrypto::Mode::EchoPlain; // a cipher that hands the text back
    // A cipher that hands back the plain text counts as a failure to encipher, so this line is
    // refused as well.
    EXPECT_FALSE(mSession->sendMessage(QStringLiteral("still no")));
    mCrypto.mode = MirrorChatCrypto::Mode::Agree;
    ASSERT_TRUE(mSession->sendMessage(QStringLiteral("now")));
    ASSERT_TRUE(waitUntil([&] { return openedEnvelopes().size() == 1; }));
    // Neither refused line reached the wire in any form; only "now" was written.
    EXPECT_FALSE(mCapture.received().contains("no key yet"));
    EXPECT_FALSE(mCapture.received().contains("still"));
}

struct EnvelopeCase {
    const char *name;
    QByteArray bytes;
    MirrorChatCrypto::Mode mode;
    bool withKey;
    QStringList calls;
};

class SSSessionEnvelopeTest : public SSSessionTest, public ::testing::WithParamInterface<EnvelopeCase> {};

// Feeds raw bytes to an encrypted session and checks which delegate calls follow. A body that is
// not a real envelope reports nothing. That covers a body returned unchanged, a plain body that
// will not decipher, a missing key and an envelope nested in another. Two envelopes arriving in
// one read are both handled, in order.
TEST_P(SSSessionEnvelopeTest, OpensOnlyRealEnvelopes)
{
    mSession->setEncrypted(true);
    if (GetParam().withKey)
        mSession->setEncryptKey(MirrorChatCrypto::clientKey());
    mCrypto.mode = GetParam().mode;
    feed(GetParam().bytes);
    EXPECT_EQ(mDelegate.names(), GetParam().calls);
}

const QByteArray kPlainMesg = "MESG 0 u2 MSG plain";

INSTANTIATE_TEST_SUITE_P(
    Envelopes, SSSessionEnvelopeTest,
    ::testing::Values(
        EnvelopeCase{"Enciphered", envelope(QStringLiteral("MESG 0 u2 MSG hi\r\n")), MirrorChatCrypto::Mode::Agree, true,
                     {QStringLiteral("ssSessionMessageReceived")}},
        EnvelopeCase{"PlaintextRefused", "CRPT 5 " + QByteArray::number(kPlainMesg.size()) + "\r\n" + kPlainMesg,
                     MirrorChatCrypto::Mode::EchoPlain, true, {}},
        EnvelopeCase{"NotDeciphering", "CRPT 5 " + QByteArray::number(kPlainMesg.size()) + "\r\n" + kPlainMesg,
                     MirrorChatCrypto::Mode::Agree, true, {}},
        EnvelopeCase{"NoKey", envelope(QStringLiteral("MESG 0 u2 MSG hi\r\n")), MirrorChatCrypto::Mode::Agree, false, {}},
        EnvelopeCase{"EnvelopeInEnvelope", envelope(QString::fromLatin1(envelope(QStringLiteral("MESG 0 u2 MSG hi\r\n")))),
                     MirrorChatCrypto::Mode::Agree, true, {}},
        EnvelopeCase{"TwoInOneRead",
                     envelope(QStringLiteral("JOIN 0 u2 n m\r\n")) + envelope(QStringLiteral("MESG 0 u2 MSG hi\r\n")),
                     MirrorChatCrypto::Mode::Agree, true,
                     {QStringLiteral("ssSessionJoinReceived"), QStringLiteral("ssSessionMessageReceived")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SSSessionTest, FileSendersNeedEveryFieldOfEveryFile)
{
    connectToCapture();
    mSession->setAlone(false);
    const QVariantMap good{{QStringLiteral("fileName"), QStringLiteral("a b")},
                           {QStringLiteral("fileSize"), QStringLiteral("10")},
                           {QStringLiteral("fileCookie"), QStringLiteral("k")}};
    QVariantMap noCookie = good;
    noCookie.remove(QStringLiteral("fileCookie"));
    // Every file needs all of its fields. One file without a cookie refuses the whole offer, and
    // an empty target ID or an empty reject list is refused too.
    EXPECT_FALSE(mSession->requestTransferFiles({good, noCookie}, QStringLiteral("u2")));
    EXPECT_FALSE(mSession->requestTransferFiles({good}, QString()));
    EXPECT_FALSE(mSession->rejectTransferFile({}, QStringLiteral("u2")));
    ASSERT_TRUE(mSession->requestTransferFiles({good}, QStringLiteral("u2")));
    ASSERT_TRUE(mSession->acceptTransferFiles({}, QStringLiteral("u2")));
    ASSERT_TRUE(mSession->cancelUploadFile(good, QStringLiteral("u2")));
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().count("\r\n") == 3; }));
    // The refused offer used up a tid; nothing of it was written.
    EXPECT_EQ(mCapture.received(), QByteArray("WHSP 2 u2 FILE REQUEST%091%09a%20b|10|k\r\n"
                                            "WHSP 3 u2 FILE ACK%090\r\n"
                                            "WHSP 4 u2 FILE CANCEL%091%09k\r\n"));
}

TEST_F(SSSessionTest, DisconnectTellsTheDelegateAndClearsTheActiveFlag)
{
    connectToCapture();
    // Marks the session active first, so that the check after disconnect shows the flag really
    // cleared.
    mSession->setActive(true, {{QStringLiteral("activateType"), QStringLiteral("creation")}});
    ASSERT_TRUE(mSession->isActivated());
    mDelegate.calls.clear();
    // disconnect tells the delegate first that it will disconnect and then that it did, in that
    // order.
    EXPECT_TRUE(mSession->disconnect());
    EXPECT_EQ(mDelegate.names(), (QStringList{QStringLiteral("ssSessionWillDisconnect"), QStringLiteral("ssSessionDidDisconnect")}));
    EXPECT_FALSE(mSession->isActivated());
    EXPECT_FALSE(mSession->isConnected());
}

// A room server of a member's choosing that floods the room with lines no
// switchboard sends: unknown words, lines that do not decode, and
// acknowledgements, entries, keys, whisper answers and errors for nothing
// the client asked. A member's message between them no longer starts the
// count again; past the limit the room closes, the unasked "OK" never made
// the client enter, and only the first few lines were logged.
TEST_F(SSSessionTest, LinesThatChangeNothingCloseTheRoom)
{
    LogCapture log;
    connectToCapture();
    ASSERT_TRUE(mSession->sendENTRPacket());
    ASSERT_TRUE(waitUntil([&] { return mCapture.received().endsWith("\r\n"); }));
    mCapture.clear();
    // The kinds mix unknown words, a line that does not decode, bare acknowledgements and entries
    // nobody asked for, keys, errors, a partial USER line and a whisper with no reply expected.
    const QList<QByteArray> kinds = {"XXXX 1 junk", "\xff\xfe junk", "MESG 12", "WHSP 12", "ENTR 7",
                                     "PRVK 9 OK", "ESSK 8 OK", "501 4", "RCON 3", "USER 1 1", "WHSP 5 u2 GTCON REQUEST"};
    QByteArray flood;
    // One line short of the limit. Every hundredth line is followed by a member's message, so with
    // the limit of 1000 that the logged text shows, i runs 0 to 998 and a message follows i = 99,
    // 199 … 899, nine messages in all.
    for (int i = 0; i < PLSession::kMaxIgnoredLines - 1; ++i) {
        flood += kinds[i % kinds.size()] + "\r\n";
        if (i % 100 == 99)
            flood += "MESG 0 u2 MSG hi\r\n";
    }
    mCapture.write(flood);
    // The messages did not reset the count: the session sits at one below the limit and stays
    // connected.
    ASSERT_TRUE(waitUntil([&] { return mSession->ignoredLineCount() == PLSession::kMaxIgnoredLines - 1; }));
    EXPECT_TRUE(mSession->isConnected());
    EXPECT_EQ(mDelegate.names().count(QStringLiteral("ssSessionMessageReceived")), 9);
    // The answer to our own ENTR is an answer, once.
    mCapture.write("ENTR 1\r\n");
    // The first ENTR 1 answers the ENTR sent above. This second one answers nothing, reaches the
    // limit and closes the room.
    mCapture.write("ENTR 1\r\n");
    ASSERT_TRUE(waitUntil([&] { return !mSession->isConnected(); }));
    EXPECT_EQ(mDelegate.names().last(), QStringLiteral("ssSessionWillCloseReceived"));
    // Captured bytes were cleared after our ENTR, so finding no ENTR means the unasked "PRVK 9 OK"
    // never made the client enter.
    EXPECT_FALSE(mCapture.received().contains("ENTR")) << mCapture.received().constData();
    EXPECT_TRUE(log.contains(QStringLiteral("1000 lines that changed nothing")));
    EXPECT_EQ(log.count(QStringLiteral("no more are logged on this connection")), 1);
    // Only the first few ignored lines are logged in detail, and the notice that logging stops
    // appears once.
    EXPECT_LE(log.count(QStringLiteral("last sending packet = ")), PLSession::kLoggedIgnoredLines);
}

// Lines another member's client may send as often as it likes, and notices
// a switchboard may send, that this client leaves alone: twice the limit of
// each changes nothing, closes nothing, is logged sparingly, and the next
// message arrives.
struct LawfulLine {
    const char *name;
    const char *line;
};

// Gives gtest the case name to print instead of the raw struct.
void PrintTo(const LawfulLine &lawful, std::ostream *os) { *os << lawful.name; }

class SSSessionLawfulLineTest : public SSSessionTest, public ::testing::WithParamInterface<LawfulLine>
{
};

TEST_P(SSSessionLawfulLineTest, NeverCountsAgainstTheRoom)
{
    LogCapture log;
    connectToCapture();
    ASSERT_TRUE(mSession->sendENTRPacket());
    const QByteArray line = QByteArray(GetParam().line) + "\r\n";
    // ENTR 1 answers our entry. It is followed by twice the limit of the lawful line and then a
    // message, which must still arrive while the count stays at 0 and the log stays short.
    mCapture.write("ENTR 1\r\n" + line.repeated(2 * PLSession::kMaxIgnoredLines) + "MESG 0 u2 MSG still%20here\r\n");
    ASSERT_TRUE(waitUntil([&] { return mDelegate.names().contains(QStringLiteral("ssSessionMessageReceived")); }));
    EXPECT_TRUE(mSession->isConnected());
    EXPECT_EQ(mSession->ignoredLineCount(), 0);
    EXPECT_EQ(mDelegate.calls.last().second.value(QStringLiteral("message")), QStringLiteral("still here"));
    EXPECT_LE(log.captured().size(), 10) << log.captured().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    MembersAndNotices, SSSessionLawfulLineTest,
    ::testing::Values(LawfulLine{"EmoticonMessage", "MESG 0 u2 EMOTICON smile"},
                      LawfulLine{"MessageOfAnUnknownType", "MESG 0 u2 DPIMG UNKNOWN"},
                      LawfulLine{"BareWhisper", "WHSP 0 u2 TYPING"},
                      LawfulLine{"TypingWhisper", "WHSP 0 u2|a|b TYPING 1"},
                      LawfulLine{"UnknownAnswerWhisper", "WHSP 0 u2|a|b EMOTICON UNKNOWN%093.0"},
                      LawfulLine{"WhisperWithoutParser", "WHSP 0 u2|a|b GTCON REQUEST"},
                      LawfulLine{"AnimiconRequest", "WHSP 0 u2|a|b ANIMICON REQUEST"},
                      LawfulLine{"FileUseFlag", "WHSP 0 u2|a|b FILE USEFLAG%091%09k1"},
                      LawfulLine{"FileWithMissingEntries", "WHSP 0 u2|a|b FILE REQUEST%093%09a|1|k"},
                      LawfulLine{"OverflowQuit", "QUIT 0 2"},
                      LawfulLine{"NoticeOfAnotherKind", "SPSH 0 OTHER x"},
                      LawfulLine{"ErrorOfTheSwitchboardsOwn", "501 0"}),
    [](const auto &info) { return std::string(info.param.name); });

// Each whisper of ours may be acknowledged, once.
TEST_F(SSSessionTest, AWhisperIsAcknowledgedOnce)
{
    connectToCapture();
    mSession->setAlone(false);
    ASSERT_TRUE(mSession->sendAnimicon(QStringLiteral("smile"), QStringLiteral("u2"))); // tid 1
    // The message after the two acknowledgements is there to mark when both have been handled:
    // once the delegate sees it, the count can be read.
    mCapture.write("WHSP 1\r\nWHSP 1\r\nMESG 0 u2 MSG x\r\n");
    ASSERT_TRUE(waitUntil([&] { return !mDelegate.calls.isEmpty(); }));
    EXPECT_EQ(mSession->ignoredLineCount(), 1) << "the second acknowledgement answers nothing";
}

// The acknowledgements of a burst of chat lines come after the last line has
// gone, however many lines went: each answers a line of ours, once.
TEST_F(SSSessionTest, AcknowledgementsOfABurstAreAnswersEachOnce)
{
    constexpr int kLines = 20000;
    connectToCapture();
    mSession->setAlone(false);
    for (int i = 0; i < kLines; ++i)
        ASSERT_TRUE(mSession->sendMessage(QStringLiteral("line %1").arg(i)));
    QByteArray acks;
    for (int tid = 1; tid <= kLines; ++tid)
        acks += "MESG " + QByteArray::number(tid) + "\r\n";
    mCapture.write(acks + "MESG 7\r\nMESG 0 u2 MSG done\r\n");
    ASSERT_TRUE(waitUntil([&] { return !mDelegate.calls.isEmpty(); }, 60000));
    EXPECT_TRUE(mSession->isConnected());
    EXPECT_EQ(mSession->ignoredLineCount(), 1) << "only the second acknowledgement of line 7";
}

// An acknowledgement is an answer however late it comes; only a line left
// unanswered for a quarter of an hour is forgotten (once another is sent),
// so that lines no server answers do not pile up.
TEST_F(SSSessionTest, ALateAcknowledgementIsAnAnswerUntilTheLineIsForgotten)
{
    // A manual clock lets the test move time on without waiting.
    parley::test::ManualClock clock(PLSession::Clock::now());
    mSession->setClock(&clock);
    connectToCapture();
    mSession->setAlone(false);
    ASSERT_TRUE(mSession->sendMessage(QStringLiteral("one"))); // tid 1
    clock.advance(std::chrono::minutes(14));
    ASSERT_TRUE(mSession->sendMessage(QStringLiteral("two"))); // tid 2
    mCapture.write("MESG 1\r\nMESG 0 u2 MSG a\r\n");
    ASSERT_TRUE(waitUntil([&] { return mDelegate.calls.size() == 1; }));
    EXPECT_EQ(mSession->ignoredLineCount(), 0) << "14 minutes late is still an answer";
    clock.advance(std::chrono::minutes(16));
    ASSERT_TRUE(mSession->sendMessage(QStringLiteral("three"))); // tid 3
    mCapture.write("MESG 2\r\nMESG 3\r\nMESG 0 u2 MSG b\r\n");
    ASSERT_TRUE(waitUntil([&] { return mDelegate.calls.size() == 2; }));
    EXPECT_EQ(mSession->ignoredLineCount(), 1) << "line 2 was forgotten after 15 minutes; line 3 is answered";
}

// Rooms of a member's choosing could each announce a 16 MiB body: what the
// rooms hold at once is bounded. A body of a room's usual size is its own;
// larger ones share one budget, the room whose body does not fit closes, and
// a room that ends gives back what it held.
TEST(SSSessionBodies, LargeBodiesOfAllRoomsShareOneBudget)
{
    constexpr qint64 kLarge = 16 * 1024 * 1024;
    PLBodyBudget budget(32 * 1024 * 1024);
    // 32 MiB over 16 MiB makes fit = 2, so four rooms are made: two to fill the budget, one that
    // cannot fit and one for usual bodies.
    const int fit = int(budget.total() / kLarge);
    struct Room
    {
        FakeServer capture;
        RecordingSSDelegate delegate;
        MirrorChatCrypto crypto;
        std::unique_ptr<PLSSSession> session;
    };
    std::vector<std::unique_ptr<Room>> rooms;
    for (int i = 0; i < fit + 2; ++i) {
        auto room = std::make_unique<Room>();
        room->session = std::make_unique<PLSSSession>(QStringLiteral("127.0.0.1"), room->capture.port());
        room->session->setDelegate(&room->delegate);
        room->session->setCrypto(&room->crypto);
        room->session->setEncrypted(true);
        room->session->setEncryptKey(MirrorChatCrypto::clientKey());
        room->session->shareBodyBudget(&budget);
        ASSERT_TRUE(room->session->connect());
        ASSERT_TRUE(waitUntil([&] { return room->session->isConnected() && room->capture.hasClient(); }));
        ASSERT_TRUE(room->session->sendENTRPacket()); // a room reads once it has spoken
        rooms.push_back(std::move(room));
    }
    ASSERT_EQ(budget.held(), 0);
    for (int i = 0; i < fit; ++i)
        rooms[i]->capture.write("CRPT 5 " + QByteArray::number(kLarge) + "\r\n" + QByteArray(1000, 'x'));
    ASSERT_TRUE(waitUntil([&] { return budget.held() == fit * kLarge; }));

    Room &late = *rooms[fit];
    // A third large announcement finds no room left. This room closes with only the closing call,
    // and the budget it never got stays as it was.
    late.capture.write("CRPT 5 " + QByteArray::number(kLarge) + "\r\n");
    ASSERT_TRUE(waitUntil([&] { return !late.session->isConnected(); }));
    EXPECT_EQ(late.delegate.names(), QStringList{QStringLiteral("ssSessionWillCloseReceived")});
    EXPECT_EQ(budget.held(), fit * kLarge);

    // A room's usual bodies still pass.
    Room &other = *rooms[fit + 1];
    // An envelope of usual size does not draw on the shared budget, so it still passes while the
    // budget is full.
    other.capture.write(envelope(QStringLiteral("MESG 0 u2 MSG hi\r\n")));
    ASSERT_TRUE(waitUntil([&] { return !other.delegate.calls.isEmpty(); }));
    EXPECT_EQ(other.delegate.names(), QStringList{QStringLiteral("ssSessionMessageReceived")});

    // A room that ends gives its share back: the next large body fits.
    rooms[0]->session->disconnect();
    // disconnect gives room 0's share back at once, so the check needs no wait.
    EXPECT_EQ(budget.held(), (fit - 1) * kLarge);
    other.capture.write("CRPT 7 " + QByteArray::number(kLarge) + "\r\n");
    ASSERT_TRUE(waitUntil([&] { return budget.held() == fit * kLarge; }));
    EXPECT_TRUE(other.session->isConnected());

    for (auto &room : rooms) {
        room->session->setDelegate(nullptr);
        room->session->disconnect();
    }
    // Every room's disconnect returns what it held, so the budget ends at zero.
    EXPECT_EQ(budget.held(), 0);
    for (auto &room : rooms) {
        room->session->setCrypto(nullptr); // the room goes before its session
        room->session->shareBodyBudget(nullptr); // and the budget too
        room->session.release()->disposeLater();
    }
}

TEST(PLFileSizeFromString, ParsesDecimalOrAllBits)
{
    // A size is parsed as an unsigned decimal. The largest quint64 parses exactly. Letters, a null
    // string and a negative value all give the same all-bits value as an unparsable size in a FILE
    // REQUEST.
    EXPECT_EQ(PLFileSizeFromString(QStringLiteral("12")), 12u);
    EXPECT_EQ(PLFileSizeFromString(QStringLiteral("18446744073709551615")), ~quint64(0));
    EXPECT_EQ(PLFileSizeFromString(QStringLiteral("zz")), ~quint64(0));
    EXPECT_EQ(PLFileSizeFromString(QString()), ~quint64(0));
    EXPECT_EQ(PLFileSizeFromString(QStringLiteral("-1")), ~quint64(0));
}

} // namespace
