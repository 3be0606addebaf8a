// The chat-session manager's own rules, with its rooms' sessions connected to
// a stand-in switchboard and room events fed to them as wire text.
#include "../../transport/LogCapture.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "ChatClient.h"
#include "FakeServer.h"
#include "TestSupport.h"
#include "Utils/KCUtilities.h"
#include "Utils/ParleyStringAdditions.h"

#include <QCoreApplication>

#include <algorithm>
#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;

namespace {

const QString kHost = QStringLiteral("127.0.0.1");

class ChatManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client.manager.setChatWindows(&windows);
        client.manager.setBridgePage(&bridge);
        client.manager.setBuddyString(&buddyString);
    }
    QString ownRoom(const QString &key = QStringLiteral("room1"))
    {
        client.requestRoom(kHost, capture.port(), key, {QStringLiteral("u2")});
        EXPECT_TRUE(waitUntil([&] { return client.session(key) && client.session(key)->isConnected(); }));
        return key;
    }
    QString invitedRoom(const QString &key = QStringLiteral("room1"))
    {
        client.invited(kHost, capture.port(), key);
        EXPECT_TRUE(waitUntil([&] { return client.session(key) && client.session(key)->isConnected(); }));
        return key;
    }
    void feed(const QString &key, const QByteArray &bytes) { client.session(key)->dataReceived(bytes); }
    // An invitation into a room at the stand-in switchboard, as the session
    // posts it: the sender as the server names it and as the invitation does.
    void inviteBy(const QString &key, const QString &fromID, const QString &velaID)
    {
        client.center.post(QString::fromLatin1(notifications::kInvitedToChat), nullptr,
                           {{QStringLiteral("ip"), kHost},
                            {QStringLiteral("key"), key},
                            {QStringLiteral("port"), capture.port()},
                            {QStringLiteral("fromID"), fromID},
                            {QStringLiteral("velaID"), velaID}});
    }

    FakeServer capture;
    ChatClient client{QStringLiteral("me"), /*attachOnActivation=*/false};
    RecordingChatWindows windows;
    RecordingBridgePage bridge;
    RecordingBuddyString buddyString;
};

class MissingKeyTest : public ChatManagerTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(MissingKeyTest, SwitchboardAnswerWithoutAKeyMakesNoRoom)
{
    QVariantMap info{{QStringLiteral("tid"), 1},
                     {QStringLiteral("ip"), kHost},
                     {QStringLiteral("key"), QStringLiteral("room1")},
                     {QStringLiteral("port"), capture.port()},
                     {QStringLiteral("buddyIDs"), QStringList{QStringLiteral("u2")}},
                     {QStringLiteral("sessionUUID"), QStringLiteral("uuid")}};
    info.remove(QString::fromLatin1(GetParam()));
    client.manager.switchboardServerInfoReceived(info);
    EXPECT_TRUE(client.manager.sessionKeys().isEmpty());
    EXPECT_TRUE(client.notes.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Keys, MissingKeyTest, ::testing::Values("tid", "ip", "key", "port", "buddyIDs", "sessionUUID"),
                         [](const auto &info) { return caseName(info.param); });

TEST_F(ChatManagerTest, OwnRequestIsAnnouncedBeforeItIsStoredAndActivatedAfter)
{
    QStringList seen;
    client.center.addObserver(QString::fromLatin1(notifications::kChatSessionCreated), nullptr, [&](const Notification &n) {
        const QString key = n.userInfo.value(QStringLiteral("sessionKey")).toString();
        seen.append(client.manager.sessionInfo(key) ? QStringLiteral("created:stored") : QStringLiteral("created:absent"));
    });
    client.center.addObserver(QString::fromLatin1(notifications::kChatSessionActivated), nullptr, [&](const Notification &n) {
        seen.append(client.manager.sessionInfo(QStringLiteral("room1")) ? QStringLiteral("activated:stored") : QStringLiteral("activated:absent"));
        EXPECT_EQ(n.userInfo.value(QStringLiteral("userIDs")).toStringList(), QStringList{QStringLiteral("u2")});
    });
    ownRoom();
    EXPECT_EQ(seen, (QStringList{QStringLiteral("created:absent"), QStringLiteral("activated:stored")}));
    const QVariantMap created = client.noted(notifications::kChatSessionCreated)[0];
    EXPECT_EQ(created.value(QStringLiteral("sessionUUID")), QStringLiteral("uuid-room1"));
    EXPECT_EQ(created.value(QStringLiteral("tid")).toInt(), 7);
    EXPECT_EQ(client.manager.ipForSession(QStringLiteral("room1")), kHost);
    EXPECT_EQ(client.manager.portForSession(QStringLiteral("room1")), capture.port());
    EXPECT_TRUE(client.manager.isValidSessionKey(QStringLiteral("room1")));

    seen.clear();
    invitedRoom(QStringLiteral("room2"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("created:stored")}) << "an invited room is stored first";
    EXPECT_EQ(client.noted(notifications::kChatSessionCreated).last(), (QVariantMap{{QStringLiteral("sessionKey"), QStringLiteral("room2")}}));
    EXPECT_EQ(client.noted(notifications::kChatSessionActivated).size(), 1) << "an invitation activates nothing";
}

TEST_F(ChatManagerTest, ASecondAnswerForAHeldRoomKeepsTheFirst)
{
    ownRoom();
    PLSSSession *first = client.session(QStringLiteral("room1"));
    client.invited(kHost, capture.port(), QStringLiteral("room1"));
    EXPECT_EQ(client.session(QStringLiteral("room1")), first);
}

struct ProxyCase {
    int mode;
    const char *ip;
    int port;
    int expectedMode;
    const char *expectedIP;
    int expectedPort;
};

class ProxyModeTest : public ChatManagerTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyModeTest, KeepsOnlyValidSettings)
{
    client.manager.setProxyMode(2, QStringLiteral("proxy.test"), 1080);
    const ProxyCase &c = GetParam();
    client.manager.setProxyMode(c.mode, c.ip ? QString::fromLatin1(c.ip) : QString(), c.port);
    EXPECT_EQ(client.manager.mProxyMode(), c.expectedMode);
    EXPECT_EQ(client.manager.mProxyServerIP(), c.expectedIP ? QString::fromLatin1(c.expectedIP) : QString());
    EXPECT_EQ(client.manager.mProxyServerPortNo(), c.expectedPort);
}

INSTANTIATE_TEST_SUITE_P(Modes, ProxyModeTest,
                         ::testing::Values(ProxyCase{1, nullptr, 80, 2, "proxy.test", 1080},
                                           ProxyCase{0, nullptr, 0, 0, nullptr, 0},
                                           ProxyCase{4, "h", 1, 2, "proxy.test", 1080},
                                           ProxyCase{-1, "h", 1, 2, "proxy.test", 1080},
                                           ProxyCase{3, "socks.test", 1081, 3, "socks.test", 1081}),
                         [](const auto &info) {
                             const ProxyCase &c = info.param;
                             return (c.mode < 0 ? "modeMinus" + std::to_string(-c.mode) : "mode" + std::to_string(c.mode))
                                 + "_" + (c.ip ? caseName(c.ip) : "noHost") + "_port" + std::to_string(c.port);
                         });

struct MemberListCase {
    QList<QStringList> openWindows;
    bool activates;
};

class MemberListTest : public ChatManagerTest, public ::testing::WithParamInterface<MemberListCase> {};

TEST_P(MemberListTest, LastLineHandsTheRoomToAnOpenWindowOfTheseMembers)
{
    windows.openWindows = GetParam().openWindows;
    const QString key = invitedRoom();
    feed(key, "USER 1 1 3 u1 n1 m1\r\nUSER 1 2 3 u2 n2 m2\r\n");
    EXPECT_TRUE(client.noted(notifications::kChatSessionActivated).isEmpty());
    feed(key, "USER 1 3 3 u3 n3 m3\r\n");
    const QList<QVariantMap> activated = client.noted(notifications::kChatSessionActivated);
    ASSERT_EQ(activated.size(), GetParam().activates ? 1 : 0);
    if (GetParam().activates) {
        EXPECT_EQ(activated[0], (QVariantMap{{QStringLiteral("activateType"), QStringLiteral("recreation")},
                                             {QStringLiteral("sessionKey"), key}}));
    }
    EXPECT_EQ(client.noted(notifications::kChatSessionUserInfoReceived).size(), 3);
    EXPECT_EQ(client.manager.userCountForSession(key), 3);
    ASSERT_FALSE(windows.asked.isEmpty());
    EXPECT_EQ(windows.asked.size(), 1) << "only the last line asks";
}

INSTANTIATE_TEST_SUITE_P(Windows, MemberListTest,
                         ::testing::Values(MemberListCase{{{QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("u3")}}, true},
                                           MemberListCase{{{QStringLiteral("u1"), QStringLiteral("u2")}}, false},
                                           MemberListCase{{}, false}),
                         [](const auto &info) {
                             std::string name;
                             for (const QStringList &members : info.param.openWindows)
                                 name += (name.empty() ? "windowOf_" : "_windowOf_") + caseName(members.join(u' ').toStdString());
                             return name.empty() ? std::string("noWindow") : name;
                         });

// A user signed in twice is in a room with each login, under one ID: the
// user's own ID ("me") is listed as his other login, and a member signed in
// twice is listed twice. Neither is anybody new: the room's members are the
// partners, each once, and no line is refused in the log. The last line of
// the list, whatever it names, hands the room to an open window of exactly
// the partners, and is told; other lines that name nobody new are not.
struct OwnLoginListCase {
    const char *name;
    QByteArray lines;
    QStringList members;
    QStringList told; // the IDs of the lines told, in order
};

class OwnLoginListTest : public ChatManagerTest, public ::testing::WithParamInterface<OwnLoginListCase> {};

TEST_P(OwnLoginListTest, ListsEachPartnerOnceAndTheLastLineStillHandsTheRoomOver)
{
    const OwnLoginListCase &c = GetParam();
    LogCapture log;
    if (!c.members.isEmpty())
        windows.openWindows = {c.members};
    const QString key = invitedRoom();
    feed(key, c.lines);
    EXPECT_EQ(client.manager.sessionInfo(key)->userIDsInRoom(), c.members);
    QStringList told;
    for (const QVariantMap &line : client.noted(notifications::kChatSessionUserInfoReceived))
        told << line.value(QStringLiteral("velaID")).toString();
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(windows.asked, QList<QStringList>{c.members}) << "the last line asks, with the partners";
    const QList<QVariantMap> activated = client.noted(notifications::kChatSessionActivated);
    ASSERT_EQ(activated.size(), c.members.isEmpty() ? 0 : 1);
    EXPECT_FALSE(log.contains(QStringLiteral("break :"))) << log.captured().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lists, OwnLoginListTest,
    ::testing::Values(
        OwnLoginListCase{"ownLoginListedLast", "USER 1 1 3 u1 n1 m1\r\nUSER 1 2 3 u2 n2 m2\r\nUSER 1 3 3 me n m\r\n",
                         {QStringLiteral("u1"), QStringLiteral("u2")}, {QStringLiteral("u1"), QStringLiteral("u2"), QStringLiteral("me")}},
        OwnLoginListCase{"ownLoginListedFirst", "USER 1 1 3 me n m\r\nUSER 1 2 3 u1 n1 m1\r\nUSER 1 3 3 u2 n2 m2\r\n",
                         {QStringLiteral("u1"), QStringLiteral("u2")}, {QStringLiteral("u1"), QStringLiteral("u2")}},
        OwnLoginListCase{"memberTwiceLast", "USER 1 1 3 u2 n2 m2\r\nUSER 1 2 3 u1 n1 m1\r\nUSER 1 3 3 u2 n2 m2\r\n",
                         {QStringLiteral("u1"), QStringLiteral("u2")}, {QStringLiteral("u2"), QStringLiteral("u1"), QStringLiteral("u2")}},
        OwnLoginListCase{"memberTwiceInARow", "USER 1 1 3 u1 n1 m1\r\nUSER 1 2 3 u1 n1 m1\r\nUSER 1 3 3 u2 n2 m2\r\n",
                         {QStringLiteral("u1"), QStringLiteral("u2")}, {QStringLiteral("u1"), QStringLiteral("u2")}},
        OwnLoginListCase{"ownLoginAlone", "USER 1 1 1 me n m\r\n", {}, {QStringLiteral("me")}}),
    [](const auto &info) { return std::string(info.param.name); });

// The same logins joining and leaving: the user's own other login is nobody
// to the room; a member's second login joins nobody new, and its leaving
// leaves him in the room. He leaves (the last partner: the room alone) with
// his last login.
TEST_F(ChatManagerTest, OwnAndSecondLoginsJoinAndLeaveNobody)
{
    LogCapture log;
    const QString key = ownRoom();
    feed(key, "JOIN 0 u2 n2 m2\r\nJOIN 0 me n m\r\nJOIN 0 u2 n2 m2\r\nJOIN 0 u3 n3 m3\r\n");
    QStringList joins;
    for (const QVariantMap &join : client.noted(notifications::kChatSessionUserJoin))
        joins << join.value(QStringLiteral("velaID")).toString();
    EXPECT_EQ(joins, (QStringList{QStringLiteral("u2"), QStringLiteral("u3")}));
    EXPECT_EQ(client.manager.sessionInfo(key)->userIDsInRoom(), (QStringList{QStringLiteral("u2"), QStringLiteral("u3")}));

    feed(key, "QUIT 0 me\r\nQUIT 0 u2\r\n");
    EXPECT_TRUE(client.noted(notifications::kChatSessionUserQuit).isEmpty());
    EXPECT_EQ(client.manager.userCountForSession(key), 2);
    feed(key, "QUIT 0 u3\r\nQUIT 0 me\r\n");
    ASSERT_EQ(client.noted(notifications::kChatSessionUserQuit).size(), 1);
    EXPECT_FALSE(client.session(key)->isAlone()) << "u2 is still in with one login";
    feed(key, "QUIT 0 u2\r\n");
    const QList<QVariantMap> quits = client.noted(notifications::kChatSessionUserQuit);
    ASSERT_EQ(quits.size(), 2);
    EXPECT_EQ(quits[0], (QVariantMap{{QStringLiteral("velaID"), QStringLiteral("u3")}, {QStringLiteral("isLast"), false}, {QStringLiteral("sessionKey"), key}}));
    EXPECT_EQ(quits[1], (QVariantMap{{QStringLiteral("velaID"), QStringLiteral("u2")}, {QStringLiteral("isLast"), true}, {QStringLiteral("sessionKey"), key}}));
    EXPECT_TRUE(client.session(key)->isAlone());
    EXPECT_FALSE(log.contains(QStringLiteral("break :"))) << log.captured().join(u'\n').toStdString();
}

TEST_F(ChatManagerTest, LastMemberLeavingMakesTheRoomAlone)
{
    const QString key = ownRoom();
    feed(key, "JOIN 0 u2 n2 m2\r\nJOIN 0 u3 n3 m3\r\n");
    ASSERT_FALSE(client.session(key)->isAlone());
    feed(key, "QUIT 0 u2\r\n");
    feed(key, "QUIT 0 u3\r\n");
    const QList<QVariantMap> quits = client.noted(notifications::kChatSessionUserQuit);
    ASSERT_EQ(quits.size(), 2);
    EXPECT_EQ(quits[0], (QVariantMap{{QStringLiteral("velaID"), QStringLiteral("u2")}, {QStringLiteral("isLast"), false}, {QStringLiteral("sessionKey"), key}}));
    EXPECT_EQ(quits[1].value(QStringLiteral("isLast")), true);
    EXPECT_TRUE(client.session(key)->isAlone());
    EXPECT_EQ(client.manager.userCountForSession(key), 0);
}

// Lines wait for a member only while nobody else is in the room (a member's
// coming sends them). Left with the room, they come back named with those it
// was made for, or who invited the user, so that they can be told once the
// window is gone; never the user's own ID, nor a member who came and went.
struct PartnersCase {
    const char *name;
    bool invited;      // by u4 (else an own request for u2, me and u3)
    QByteArray before; // fed before the lines are said
    QStringList partners;
};

class PartnersTest : public ChatManagerTest, public ::testing::WithParamInterface<PartnersCase> {};

TEST_P(PartnersTest, LinesLeftWaitingNameTheRoomsPartners)
{
    const PartnersCase &c = GetParam();
    const QString key = QStringLiteral("room1");
    if (c.invited) {
        inviteBy(key, QStringLiteral("u4|dp|1"), QStringLiteral("u4"));
    } else {
        client.requestRoom(kHost, capture.port(), key, {QStringLiteral("u2"), QStringLiteral("me"), QStringLiteral("u3")});
    }
    ASSERT_TRUE(waitUntil([&] { return client.session(key) && client.session(key)->isConnected(); }));
    if (!c.before.isEmpty())
        feed(key, c.before);
    ASSERT_TRUE(client.manager.sendMessage(QStringLiteral("one"), key));
    ASSERT_TRUE(client.manager.leaveMessage(QStringLiteral("two"), key));
    ASSERT_EQ(client.session(key)->messageQueue().size(), 2);
    ASSERT_TRUE(client.manager.disconnectSession(key));
    const QList<QVariantMap> undelivered = client.noted(notifications::kChatSessionUndelivered);
    ASSERT_EQ(undelivered.size(), 1);
    EXPECT_EQ(undelivered[0].value(QStringLiteral("sessionKey")), key);
    EXPECT_EQ(undelivered[0].value(QStringLiteral("messages")).toList().size(), 2);
    EXPECT_EQ(undelivered[0].value(QLatin1String(notifications::kKeyBuddyIDs)).toStringList(), c.partners);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, PartnersTest,
    ::testing::Values(
        PartnersCase{"ownRequestNobodyJoined", false, "", {QStringLiteral("u2"), QStringLiteral("u3")}},
        PartnersCase{"invitationNobodyListed", true, "", {QStringLiteral("u4")}},
        PartnersCase{"ownRequestEverybodyLeft", false, "JOIN 0 u5 n5 m5\r\nQUIT 0 u5\r\n",
                     {QStringLiteral("u2"), QStringLiteral("u3")}},
        PartnersCase{"invitationEverybodyLeft", true, "USER 1 1 2 u5 n5 m5\r\nUSER 1 2 2 me n m\r\nQUIT 0 u5\r\n",
                     {QStringLiteral("u4")}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatManagerTest, AJoinOfAMemberAlreadyPresentDeliversNothing)
{
    const QString key = ownRoom();
    feed(key, "JOIN 0 u2 n2 m2\r\nJOIN 0 u2 other other\r\n");
    const QList<QVariantMap> joins = client.noted(notifications::kChatSessionUserJoin);
    ASSERT_EQ(joins.size(), 1);
    EXPECT_EQ(joins[0].value(QStringLiteral("name")), QStringLiteral("m2"));
    EXPECT_EQ(client.manager.userInfosInSession(key).value(0).toMap().value(QStringLiteral("name")), QStringLiteral("m2"));
}

TEST_F(ChatManagerTest, FileOffersActivateEvenAnActiveRoomAndReachTheTransferManager)
{
    const QString key = ownRoom();
    ASSERT_TRUE(client.session(key)->isActivated());
    feed(key, "WHSP 0 u2|x|y FILE REQUEST%092%09a.txt|3|k1%09b.txt|4|k2\r\n");
    const QList<QVariantMap> activated = client.noted(notifications::kChatSessionActivated);
    ASSERT_EQ(activated.size(), 2);
    EXPECT_EQ(activated[1].value(QStringLiteral("activateType")), QStringLiteral("fileTransfer"));
    EXPECT_EQ(activated[1].value(QStringLiteral("fileCookies")).toStringList(), (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
    EXPECT_EQ(activated[1].value(QStringLiteral("senderID")), QStringLiteral("u2"));
    ASSERT_EQ(client.files.offers.size(), 1);
    EXPECT_EQ(client.files.offers[0].value(QStringLiteral("dpKey")), QStringLiteral("x|y"));
    EXPECT_EQ(client.files.offers[0].value(QStringLiteral("sessionKey")), key);

    feed(key, "WHSP 0 u2 FILE CANCEL%092%09k1%09k2\r\nWHSP 0 u2 FILE NACK%091%09c.txt|5|k3\r\n");
    EXPECT_EQ(client.files.cancelled, (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
    EXPECT_EQ(client.files.rejected, QStringList{QStringLiteral("k3")});
}

TEST_F(ChatManagerTest, WarningOfTypeOneLinksTheReportPage)
{
    const QString key = ownRoom();
    RecordingReceiver window;
    client.manager.setMessageReceiver(&window, key);
    feed(key, "JOIN 0 stranger n m\r\n"); // not a buddy: left out of the report
    const QString text = QString(88, QLatin1Char('a')) + QString(512, QLatin1Char('b'));
    windows.chatTexts.insert(key, text);
    feed(key, "SPSH 0 BANKWARN careful\r\nSPSH 0 HARDWARN stop\r\n");
    const QStringList messages = window.messages();
    ASSERT_EQ(messages.size(), 2);
    ASSERT_EQ(bridge.parameters.size(), 1);
    EXPECT_EQ(bridge.parameters[0], QLatin1String("buddy%3d%26text%3d") + base64Encode(QString(512, QLatin1Char('b'))));
    EXPECT_EQ(messages[0], QStringLiteral("careful<br><br><a href='https://report.parley.test/?p=%1' target=\"_blank\">%2</a>")
                               .arg(bridge.parameters[0], KCLocalizedString(QStringLiteral("Reporting"))));
    EXPECT_EQ(messages[1], QStringLiteral("stop"));
    EXPECT_EQ(window.named(QStringLiteral("messageReceived"))[1].value(QStringLiteral("activateType")), QStringLiteral("spshMessage"));
}

struct AckCase {
    const char *line;
    bool reported;
};

class AnimiconAckTest : public ChatManagerTest, public ::testing::WithParamInterface<AckCase> {};

TEST_P(AnimiconAckTest, ReportsOnlyAMissingAnimicon)
{
    const QString key = ownRoom();
    RecordingReceiver window;
    client.manager.setMessageReceiver(&window, key);
    feed(key, QByteArray(GetParam().line) + "\r\n");
    const QList<QVariantMap> acks = window.named(QStringLiteral("ackAnimicon"));
    ASSERT_EQ(acks.size(), GetParam().reported ? 1 : 0);
    if (GetParam().reported) {
        EXPECT_EQ(acks[0], (QVariantMap{{QStringLiteral("sessionKey"), key},
                                        {QStringLiteral("userID"), QStringLiteral("u2")},
                                        {QStringLiteral("message"), QStringLiteral("u2 ") + KCLocalizedString(QStringLiteral("NotInstallAnimicon"))}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Acks, AnimiconAckTest,
                         ::testing::Values(AckCase{"WHSP 0 u2 ANIMICON ACK%090", true},
                                           AckCase{"WHSP 0 u2 ANIMICON ACK%091", false},
                                           AckCase{"WHSP 0 u2 ANIMICON ACK", false},
                                           AckCase{"WHSP 0 u2 ANIMICON ACK%09x", true}),
                         [](const auto &info) { return caseName(info.param.line); });

struct KeyCase {
    const char *name;
    MirrorChatCrypto::Mode mode;
    const char *notification; // null: the exchange goes on
};

class KeyExchangeTest : public ChatManagerTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyExchangeTest, ServerKeyIsAnsweredOrTheFailureNamed)
{
    client.setEncrypted(true);
    client.crypto.mode = GetParam().mode;
    const QString key = ownRoom();
    ASSERT_TRUE(waitUntil([&] { return capture.received().startsWith("NCPT 1 me ro 0\r\n"); }));
    feed(key, "NCPT 1 ro BASE64 " + QByteArray::number(MirrorChatCrypto::serverKey().size()) + "\r\n" + MirrorChatCrypto::serverKey());
    if (GetParam().notification) {
        ASSERT_EQ(client.notes.last().first, QString::fromLatin1(GetParam().notification));
        EXPECT_TRUE(client.session(key)->encryptKey().isNull());
        return;
    }
    EXPECT_EQ(client.session(key)->encryptKey(), MirrorChatCrypto::clientKey());
    ASSERT_TRUE(waitUntil([&] { return capture.received().contains("PRVK 2 BASE64 16\r\n" + MirrorChatCrypto::clientKey().toLatin1()); }));
    // A later public key is answered with ESSK.
    feed(key, "PBLK 0 " + MirrorChatCrypto::serverKey() + "\r\n");
    ASSERT_TRUE(waitUntil([&] { return capture.received().endsWith("ESSK 3 " + MirrorChatCrypto::clientKey().toLatin1() + " BASE64\r\n"); }));
}

INSTANTIATE_TEST_SUITE_P(Exchanges, KeyExchangeTest,
                         ::testing::Values(KeyCase{"Agreed", MirrorChatCrypto::Mode::Agree, nullptr},
                                           KeyCase{"CertificateRefused", MirrorChatCrypto::Mode::RefuseCertificate, notifications::kCertError},
                                           KeyCase{"NoContext", MirrorChatCrypto::Mode::NoContext, notifications::kCertInitError}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ChatManagerTest, DetachedReceiverLeavesEventsToNotifications)
{
    const QString key = ownRoom();
    RecordingReceiver window;
    client.manager.setMessageReceiver(&window, key);
    feed(key, "JOIN 0 u2 n m\r\nMESG 0 u2 MSG one\r\n");
    client.manager.setMessageReceiver(nullptr, key);
    feed(key, "MESG 0 u2 MSG two\r\n");
    EXPECT_EQ(window.messages(), QStringList{QStringLiteral("one")});
    ASSERT_EQ(client.noted(notifications::kChatSessionMessageReceived).size(), 1);
    EXPECT_EQ(client.noted(notifications::kChatSessionMessageReceived)[0].value(QStringLiteral("message")), QStringLiteral("two"));
}

TEST_F(ChatManagerTest, UnknownRoomsAreRefused)
{
    EXPECT_FALSE(client.manager.sendMessage(QStringLiteral("x"), QStringLiteral("nowhere")));
    EXPECT_FALSE(client.manager.leaveMessage(QStringLiteral("x"), QStringLiteral("nowhere")));
    EXPECT_FALSE(client.manager.sendTypingInfo(1, QStringLiteral("nowhere")));
    EXPECT_FALSE(client.manager.disconnectSession(QStringLiteral("nowhere")));
    EXPECT_FALSE(client.manager.isValidSessionKey(QStringLiteral("nowhere")));
    EXPECT_FALSE(client.manager.cancelUploadFile({{QStringLiteral("fileCookie"), QStringLiteral("k")}}, QStringLiteral("nowhere"), QStringLiteral("u2")));
    EXPECT_EQ(client.manager.ipForSession(QStringLiteral("nowhere")), QString());
}

// Both are states a user reaches: an offer rejected after its room went
// (with the line, say), an invitation to a room the user is in already (two
// of its members asked, or one asked twice). Neither writes a guard line.
TEST_F(ChatManagerTest, ARejectIntoAGoneRoomAndASecondInvitationAreQuiet)
{
    const QString key = invitedRoom();
    PLSSSession *held = client.session(key);
    const parley::test::LogCapture log;
    EXPECT_FALSE(client.manager.rejectTransferFile({{QStringLiteral("fileCookie"), QStringLiteral("k")}},
                                                   QStringLiteral("gone"), QStringLiteral("u2")));
    inviteBy(key, QStringLiteral("u2@parley.test"), QStringLiteral("u2@parley.test"));
    inviteBy(key, QStringLiteral("u3@parley.test"), QStringLiteral("u3@parley.test"));
    EXPECT_EQ(client.manager.sessionKeys(), QStringList{key});
    EXPECT_EQ(client.session(key), held) << "the room held was replaced";
    EXPECT_TRUE(log.captured().isEmpty()) << log.captured().join(QLatin1Char('\n')).toStdString();
}

// A room the user left whose last lines are still on their way (its tunnel
// exchange held: the stand-in proxy answers nothing) is among the rooms a
// later sign-out answers as draining: the program's end waits for it too.
TEST_F(ChatManagerTest, ASignOutWaitsForARoomLeftBeforeWhoseLinesAreOnTheirWay)
{
    FakeServer proxy;
    client.manager.setProxyMode(1, kHost, proxy.port());
    const QString key = QStringLiteral("room1");
    client.requestRoom(kHost, 7001, key, {QStringLiteral("u2")});
    ASSERT_TRUE(waitUntil([&] { return proxy.received().contains("ENTR "); }));
    PLSSSession *room = client.session(key);
    feed(key, "JOIN 0 u2 n2 m2\r\n");
    ASSERT_TRUE(client.manager.sendMessage(QStringLiteral("last words"), key));
    ASSERT_TRUE(client.manager.disconnectSession(key));
    EXPECT_TRUE(client.manager.sessionKeys().isEmpty());
    ASSERT_TRUE(room->isDraining());
    EXPECT_EQ(client.manager.leaveRooms(), QList<PLSession *>{room});
}

TEST_F(ChatManagerTest, ResetForgetsRoomsWithoutClosingThem)
{
    const QString key = ownRoom();
    client.manager.reset();
    EXPECT_TRUE(client.manager.sessionKeys().isEmpty());
    EXPECT_TRUE(client.noted(notifications::kChatSessionWillClose).isEmpty());
}

} // namespace

namespace {

TEST_F(ChatManagerTest, OwnRequestThroughTheRelayEntersOnlyAfterTheRelayAnswers)
{
    FakeServer relay;
    client.manager.setRelayInfoProvider([&] {
        return QVariantMap{{QStringLiteral("host"), kHost}, {QStringLiteral("portNo"), relay.port()}};
    });
    client.requestRoom(QStringLiteral("10.1.2.3"), 7001, QStringLiteral("room1"), {QStringLiteral("u2")});
    ASSERT_TRUE(waitUntil([&] { return relay.received().endsWith("\r\n"); }));
    EXPECT_EQ(relay.received(), QByteArray("RCON 1 10.1.2.3 7001\r\n")) << "no ENTR before the relay has connected the room";
    EXPECT_FALSE(client.session(QStringLiteral("room1"))->isEnterPending());
    relay.write("RCON 1\r\n");
    ASSERT_TRUE(waitUntil([&] { return relay.received().contains("ENTR 2 "); }));
}

// An invitation makes the client connect where the inviter says and tell
// the room who the user is: a blocked user's is ignored, whether the server
// names it as the sender or the invitation names it; and invitations past
// the rooms a client keeps are refused (logged once).
TEST_F(ChatManagerTest, InvitationsFromBlockedUsersAndPastTheRoomBoundAreIgnored)
{
    // Blocked on the user's buddy list.
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    buddies.reset();
    PLBuddyPtr mallory = buddies.createBuddyForCMN(QStringLiteral("900009"));
    mallory->setVelaID(QStringLiteral("mallory@parley.test"));
    mallory->setBuddyFlags(QStringLiteral("0010"));
    const auto invite = [&](const QString &key, const QString &fromID, const QString &velaID) {
        inviteBy(key, fromID, velaID);
    };
    invite(QStringLiteral("r-a"), QStringLiteral("mallory@parley.test"), QStringLiteral("bob@parley.test"));
    invite(QStringLiteral("r-b"), QStringLiteral("bob@parley.test"), QStringLiteral("mallory@parley.test"));
    invite(QStringLiteral("r-c"), QStringLiteral("mallory@parley.test|dp|1"), QString());
    EXPECT_TRUE(client.manager.sessionKeys().isEmpty());
    EXPECT_TRUE(client.noted(notifications::kChatSessionCreated).isEmpty());
    QCoreApplication::processEvents();
    EXPECT_FALSE(capture.hasClient()) << "no connection for a blocked user's room";
    buddies.reset();

    parley::test::LogCapture log;
    // From many users, a few rooms each.
    for (int i = 0; i < PLChatSessionManager::kMaxRooms + 5; ++i) {
        const QString user = QStringLiteral("u%1@parley.test").arg(i % 21);
        invite(QStringLiteral("room-%1").arg(i), user, user);
    }
    EXPECT_EQ(client.manager.sessionKeys().size(), PLChatSessionManager::kMaxRooms);
    EXPECT_EQ(log.count(QStringLiteral("chat invitations refused")), 1);
    // A room that ends makes room for the next invitation.
    ASSERT_TRUE(client.manager.disconnectSession(QStringLiteral("room-0")));
    invite(QStringLiteral("room-new"), QStringLiteral("bob@parley.test"), QStringLiteral("bob@parley.test"));
    EXPECT_TRUE(client.manager.sessionKeys().contains(QStringLiteral("room-new")));
}

// One user's invitations hold a few rooms at most: past them his oldest room
// that nobody else is in and no window shows is left for the new one, and
// with none such his invitation is ignored; another user's invitation is
// followed all the same. Once the user blocks him, his rooms are left.
TEST_F(ChatManagerTest, OneUsersRoomsNeverStopAnothersInvitation)
{
    constexpr int kCap = PLChatSessionManager::kMaxRoomsPerInviter;
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    buddies.reset();
    PLBuddyPtr mallory = buddies.createBuddyForCMN(QStringLiteral("900009"));
    mallory->setVelaID(QStringLiteral("mallory@parley.test"));
    mallory->setBuddyFlags(QStringLiteral("1000"));
    const auto invite = [&](const QString &key, const QString &inviter) { inviteBy(key, inviter, inviter); };
    const auto roomsOf = [&](const QString &prefix) {
        QStringList keys = client.manager.sessionKeys().filter(prefix);
        keys.sort();
        return keys;
    };
    const QString kMallory = QStringLiteral("mallory@parley.test");

    // Empty rooms without a window: each new one takes the oldest one's place.
    for (int i = 0; i < kCap + 3; ++i)
        invite(QStringLiteral("m-%1").arg(i, 2, 10, QLatin1Char('0')), kMallory);
    QStringList expected;
    for (int i = 3; i < kCap + 3; ++i)
        expected << QStringLiteral("m-%1").arg(i, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(roomsOf(QStringLiteral("m-")), expected);
    EXPECT_EQ(client.noted(notifications::kChatSessionWillClose).size(), 3);

    // Rooms with somebody in them are his to keep, and no more come.
    for (const QString &key : expected)
        feed(key, "USER 1 1 1 eve n m\r\n");
    parley::test::LogCapture log;
    invite(QStringLiteral("m-new"), kMallory);
    invite(QStringLiteral("m-newer"), kMallory);
    EXPECT_EQ(roomsOf(QStringLiteral("m-")), expected);
    EXPECT_EQ(log.count(QStringLiteral("chat invitations of mallory@parley.test refused")), 1);

    // Another user's invitation is followed.
    invite(QStringLiteral("carol-1"), QStringLiteral("carol@parley.test"));
    EXPECT_EQ(roomsOf(QStringLiteral("carol-")), QStringList{QStringLiteral("carol-1")});

    // Blocked: his rooms are left, no one else's.
    mallory->setBuddyFlags(QStringLiteral("0010"));
    client.center.post(QString::fromLatin1(notifications::kBuddyManagerBuddyUpdated), nullptr,
                       {{QString::fromLatin1(notifications::kKeyVelaID), kMallory}});
    EXPECT_TRUE(roomsOf(QStringLiteral("m-")).isEmpty());
    EXPECT_EQ(roomsOf(QStringLiteral("carol-")), QStringList{QStringLiteral("carol-1")});
    EXPECT_EQ(client.noted(notifications::kChatSessionWillClose).size(), 3 + kCap);
    buddies.reset();
}

// A stand-in switchboard for rooms the client refuses: it keeps every
// connection, answers each ENTR when told to, and counts the connections
// that entered and those that closed after entering.
class RefusalSwitchboard
{
public:
    explicit RefusalSwitchboard(bool answers)
        : mServer([answers](FakeServer::Connection &room) {
              for (const QByteArray &line : room.takeLines()) {
                  const QList<QByteArray> fields = line.split(' ');
                  if (fields.value(0) != "ENTR")
                      continue;
                  room.stage = kEntered;
                  if (answers)
                      room.write("ENTR " + fields.value(1) + "\r\n");
              }
          })
    {
    }
    quint16 port() const { return mServer.port(); }
    int open() const { return mServer.openCount(); }
    int entered() const { return countRooms([](const FakeServer::Connection &room) { return room.stage == kEntered; }); }
    int leftAfterEntering() const
    {
        return countRooms([](const FakeServer::Connection &room) { return room.stage == kEntered && !room.isOpen(); });
    }

private:
    static constexpr int kEntered = 1;
    int countRooms(const std::function<bool(const FakeServer::Connection &)> &which) const
    {
        return int(std::count_if(mServer.connections().cbegin(), mServer.connections().cend(),
                                 [&](const std::shared_ptr<FakeServer::Connection> &room) { return which(*room); }));
    }

    FakeServer mServer;
};

// Past the rooms one user's invitations hold, his invitation is refused: the
// room is entered and left as soon as the switchboard lets the user in, so
// that he sees the user join and leave. Nothing of it is kept or announced,
// and the log says so once for a run of his refusals.
TEST_F(ChatManagerTest, ARoomPastTheInvitersBoundIsEnteredAndLeftAtOnce)
{
    constexpr int kCap = PLChatSessionManager::kMaxRoomsPerInviter;
    const QString kMallory = QStringLiteral("mallory@parley.test");
    for (int i = 0; i < kCap; ++i) {
        const QString key = QStringLiteral("m-%1").arg(i);
        inviteBy(key, kMallory, kMallory);
        feed(key, "USER 1 1 1 mallory@parley.test n m\r\n");
    }
    const qsizetype created = client.noted(notifications::kChatSessionCreated).size();
    RefusalSwitchboard board(true);
    parley::test::LogCapture log;
    for (const char *key : {"refused-1", "refused-2"})
        client.center.post(QString::fromLatin1(notifications::kInvitedToChat), nullptr,
                           {{QStringLiteral("ip"), kHost},
                            {QStringLiteral("key"), QString::fromLatin1(key)},
                            {QStringLiteral("port"), board.port()},
                            {QStringLiteral("fromID"), kMallory},
                            {QStringLiteral("velaID"), kMallory}});
    ASSERT_TRUE(waitUntil([&] { return board.leftAfterEntering() == 2; }));
    EXPECT_EQ(board.entered(), 2);
    EXPECT_EQ(client.manager.refusedRooms().count(), 0);
    EXPECT_EQ(client.manager.sessionKeys().filter(QStringLiteral("refused-")), QStringList());
    EXPECT_EQ(client.manager.sessionKeys().size(), kCap);
    EXPECT_EQ(client.noted(notifications::kChatSessionCreated).size(), created);
    EXPECT_EQ(log.count(QStringLiteral("chat invitations of mallory@parley.test refused")), 1);
}

// Refusals cost little however many come: a few at once, and one whose
// switchboard never lets the user in is left after its time-out. Past the
// rooms of all, invitations are refused the same way.
TEST_F(ChatManagerTest, RefusalsAreFewAtOnceAndEachEndsInTime)
{
    for (int i = 0; i < PLChatSessionManager::kMaxRooms; ++i) {
        const QString user = QStringLiteral("u%1@parley.test").arg(i % 21);
        inviteBy(QStringLiteral("room-%1").arg(i), user, user);
    }
    ASSERT_EQ(client.manager.sessionKeys().size(), PLChatSessionManager::kMaxRooms);
    RefusalSwitchboard silent(false);
    client.manager.refusedRooms().setTimeoutMs(300);
    constexpr int kMore = PLRefusedRooms::kMaxAtOnce + 4;
    for (int i = 0; i < kMore; ++i)
        client.center.post(QString::fromLatin1(notifications::kInvitedToChat), nullptr,
                           {{QStringLiteral("ip"), kHost},
                            {QStringLiteral("key"), QStringLiteral("late-%1").arg(i)},
                            {QStringLiteral("port"), silent.port()},
                            {QStringLiteral("fromID"), QStringLiteral("late@parley.test")},
                            {QStringLiteral("velaID"), QStringLiteral("late@parley.test")}});
    EXPECT_EQ(client.manager.refusedRooms().count(), PLRefusedRooms::kMaxAtOnce);
    ASSERT_TRUE(waitUntil([&] { return silent.entered() == PLRefusedRooms::kMaxAtOnce; }));
    EXPECT_TRUE(waitUntil([&] { return client.manager.refusedRooms().count() == 0 && silent.open() == 0; }));
    EXPECT_EQ(silent.entered(), PLRefusedRooms::kMaxAtOnce);
    EXPECT_EQ(client.manager.sessionKeys().size(), PLChatSessionManager::kMaxRooms);
}

// A friend the user chats with a lot: the rooms the user opened with him are
// the user's, not counted among his invitations, and a room of his that a
// window shows stays, even with nobody else in it, while his newer
// invitations take the places of his idle rooms.
TEST_F(ChatManagerTest, AFriendsRoomsTheUserOpenedOrWatchesAreKept)
{
    constexpr int kCap = PLChatSessionManager::kMaxRoomsPerInviter;
    const QString kFriend = QStringLiteral("u2");
    const auto roomsOf = [&](const QString &prefix) {
        QStringList keys = client.manager.sessionKeys().filter(prefix);
        keys.sort();
        return keys;
    };
    const auto numbered = [](const char *prefix, int i) {
        return QLatin1String(prefix) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
    };
    QStringList mine;
    for (int i = 0; i < kCap + 2; ++i)
        mine << ownRoom(numbered("mine-", i));
    for (int i = 0; i < kCap; ++i)
        inviteBy(numbered("his-", i), kFriend, kFriend);
    const QString watched = numbered("his-", 0);
    client.manager.setMessageReceiver(&client.receiver, watched);

    for (int i = kCap; i < kCap + 3; ++i)
        inviteBy(numbered("his-", i), kFriend, kFriend);
    QStringList expected{watched};
    for (int i = 4; i < kCap + 3; ++i)
        expected << numbered("his-", i);
    EXPECT_EQ(roomsOf(QStringLiteral("his-")), expected);
    EXPECT_EQ(roomsOf(QStringLiteral("mine-")), mine);
}

// The budget of large room bodies belongs to the manager that owns the rooms:
// its rooms count in it, another manager's do not, and a room that goes
// gives back what it held.
TEST_F(ChatManagerTest, TheRoomsOfAManagerShareItsBodyBudget)
{
    constexpr qint64 kLarge = 16 * 1024 * 1024;
    ChatClient other{QStringLiteral("other"), false};
    const QString key = invitedRoom();
    other.invited(kHost, capture.port(), QStringLiteral("elsewhere"));
    ASSERT_TRUE(waitUntil([&] { return other.session(QStringLiteral("elsewhere")) != nullptr; }));
    feed(key, "CRPT 5 " + QByteArray::number(kLarge) + "\r\n" + QByteArray(1000, 'x'));
    EXPECT_EQ(client.manager.roomsBodyBudget().held(), kLarge);
    EXPECT_EQ(other.manager.roomsBodyBudget().held(), 0);
    other.session(QStringLiteral("elsewhere"))->dataReceived("CRPT 5 " + QByteArray::number(kLarge) + "\r\n");
    EXPECT_EQ(other.manager.roomsBodyBudget().held(), kLarge);
    ASSERT_TRUE(client.manager.disconnectSession(key));
    EXPECT_EQ(client.manager.roomsBodyBudget().held(), 0);
    EXPECT_EQ(other.manager.roomsBodyBudget().held(), kLarge);
}

TEST_F(ChatManagerTest, InvitationNeverGoesThroughTheRelay)
{
    FakeServer relay;
    client.manager.setRelayInfoProvider([&] {
        return QVariantMap{{QStringLiteral("host"), kHost}, {QStringLiteral("portNo"), relay.port()}};
    });
    const QString key = invitedRoom();
    ASSERT_TRUE(waitUntil([&] { return capture.received().startsWith("ENTR 1 "); }));
    EXPECT_FALSE(relay.hasClient());
    EXPECT_FALSE(client.session(key)->isPRSMode());
}

} // namespace
