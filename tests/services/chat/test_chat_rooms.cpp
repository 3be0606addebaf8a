// Chat rooms end to end: clients in this process, each with its own manager,
// in rooms on the local service's switchboard over loopback.
#include "ChatClient.h"
#include "ChatManagement/PLEncrypUtilChatCrypto.h"
#include "Sessions/PLCertAlert.h"
#include "ServiceFixture.h"
#include "SwitchboardServer.h"
#include "TestPki.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;
using localservice::SwitchboardServer;

namespace {

// The only address any client here dials; the RESS test checks that the notification server hands
// out this same host for the switchboard.
const QString kRoomsHost = QStringLiteral("127.0.0.1");

// Fixture for every room test: each test starts a fresh local service and keeps a pointer to its
// switchboard. The helpers below use that pointer to create rooms and to wait on membership, and
// tests use it to inspect the recorded wire traffic.
class ChatRoomTest : public localservice::test::ServiceTest
{
protected:
    // A fatal failure here stops gtest from running the test body, so later code never sees a null
    // switchboard.
    void SetUp() override
    {
        startService();
        mSwitchboard = mService->switchboardServer();
        ASSERT_NE(mSwitchboard, nullptr);
        // Recording starts before any client connects, so the encryption tests can search the
        // whole byte stream afterwards.
        mSwitchboard->setRecordTraffic(true);
    }

    // A room requested by `owner`, who is in it when this returns.
    QString openRoom(ChatClient &owner, const QStringList &buddies)
    {
        // The key exists on the server before the client tries to enter it; an unknown key is
        // refused, as UnknownRoomKeyIsNotEntered shows.
        const QString key = mSwitchboard->createRoom();
        owner.requestRoom(kRoomsHost, mSwitchboard->port(), key, buddies);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void. On a timeout the key is still returned, and the calling test fails later
        // on its own checks.
        EXPECT_TRUE(waitUntil([&] { return mSwitchboard->memberIDs(key).contains(owner.loginID); }));
        return key;
    }

    // `guest` is invited into the room and has its member list.
    void invite(ChatClient &guest, const QString &key)
    {
        // The count is taken before the guest joins, because the guest's member list leaves out
        // the guest himself. With only the owner present, `present` is 1, and the guest's manager
        // must then report exactly one user.
        const int present = int(mSwitchboard->memberIDs(key).size());
        guest.invited(kRoomsHost, mSwitchboard->port(), key);
        // First the guest's side has its member list, then the server lists the guest; both steps
        // happen asynchronously.
        EXPECT_TRUE(waitUntil([&] { return guest.manager.userCountForSession(key) == present; }));
        EXPECT_TRUE(waitUntil([&] { return mSwitchboard->memberIDs(key).contains(guest.loginID); }));
    }

    // Forwards with the default timeout so test lambdas stay short; the burst tests call
    // parley::test::waitUntil directly with a larger one.
    static bool waitUntil(const std::function<bool()> &condition) { return parley::test::waitUntil(condition); }

    // Owned by the service and set in SetUp; it stays null until then.
    SwitchboardServer *mSwitchboard = nullptr;
};

// Gathers one field from each recorded map, in order, so whole sequences can be compared. A map
// without the field contributes an empty string, because an invalid QVariant converts to an empty
// QString.
QStringList texts(const QList<QVariantMap> &infos, const char *key = "message")
{
    QStringList list;
    for (const QVariantMap &info : infos)
        list.append(info.value(QString::fromLatin1(key)).toString());
    return list;
}

// Alice asks for the room and Bob is invited. The test checks how each side's window opens and
// which notifications each side receives.
TEST_F(ChatRoomTest, OneToOneChatInBothDirections)
{
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob"));
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    // The own request opened a window at once.
    ASSERT_EQ(alice.noted(notifications::kChatSessionActivated).size(), 1);
    // "creation" marks a window opened by the user's own request, not by an incoming line.
    EXPECT_EQ(alice.noted(notifications::kChatSessionActivated)[0].value(QStringLiteral("activateType")), QStringLiteral("creation"));

    invite(bob, key);
    // Alice's count excludes herself, so 1 means Bob has arrived on her side.
    ASSERT_TRUE(waitUntil([&] { return alice.manager.userCountForSession(key) == 1; }));
    // Bob has no window yet: his member list arrives as notifications.
    const QList<QVariantMap> list = bob.noted(notifications::kChatSessionUserInfoReceived);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].value(QStringLiteral("velaID")), QStringLiteral("alice"));
    EXPECT_EQ(list[0].value(QStringLiteral("name")), QStringLiteral("Name alice"));
    // Index and count are 1-based: a list holding only alice arrives as entry 1 of 1.
    EXPECT_EQ(list[0].value(QStringLiteral("index")).toInt(), 1);
    EXPECT_EQ(list[0].value(QStringLiteral("count")).toInt(), 1);
    // Alice already has a window, so Bob's arrival reaches her receiver directly and not as a
    // notification.
    ASSERT_EQ(alice.receiver.named(QStringLiteral("userJoined")).size(), 1);
    EXPECT_EQ(alice.receiver.named(QStringLiteral("userJoined"))[0].value(QStringLiteral("nickName")), QStringLiteral("nick bob"));

    // The tabs and the literal "%41" must reach Bob byte for byte (checked at 91), so nothing in
    // transit may split the fields or decode the percent sequence.
    ASSERT_TRUE(alice.manager.sendMessage(QStringLiteral("Arial\t0\t\thello there %41"), key));
    ASSERT_TRUE(waitUntil([&] { return bob.receiver.messages().size() == 1; }));
    // The first message opened Bob's window, which then received it.
    const QList<QVariantMap> activated = bob.noted(notifications::kChatSessionActivated);
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0].value(QStringLiteral("activateType")), QStringLiteral("message"));
    EXPECT_EQ(activated[0].value(QStringLiteral("senderID")), QStringLiteral("alice"));
    EXPECT_EQ(bob.receiver.messages(), QStringList{QStringLiteral("Arial\t0\t\thello there %41")});
    EXPECT_EQ(bob.receiver.named(QStringLiteral("messageReceived"))[0].value(QStringLiteral("velaID")), QStringLiteral("alice"));
    // Once the first line has opened Bob's window, it goes to his receiver only, so no message
    // notification is posted for it.
    EXPECT_TRUE(bob.noted(notifications::kChatSessionMessageReceived).isEmpty());

    ASSERT_TRUE(bob.manager.sendMessage(QStringLiteral("hi back"), key));
    ASSERT_TRUE(bob.manager.leaveMessage(QStringLiteral("gone fishing"), key));
    // Waiting only for the away message is enough: "hi back" was sent first on the same
    // connection, so it has already arrived.
    ASSERT_TRUE(waitUntil([&] { return alice.receiver.named(QStringLiteral("awayMessageReceived")).size() == 1; }));
    EXPECT_EQ(alice.receiver.messages(), QStringList{QStringLiteral("hi back")});
    EXPECT_EQ(texts(alice.receiver.named(QStringLiteral("awayMessageReceived"))), QStringList{QStringLiteral("gone fishing")});
    EXPECT_EQ(bob.noted(notifications::kChatSessionActivated).size(), 1) << "a second message activates nothing";
}

// Lines sent before any buddy has joined are held in the session's queue and flushed, in their
// original order, when Bob joins.
TEST_F(ChatRoomTest, MessagesSentWhileAloneAreDeliveredOnceTheBuddyJoins)
{
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob"));
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    EXPECT_TRUE(alice.manager.sendMessage(QStringLiteral("first"), key));
    EXPECT_TRUE(alice.manager.leaveMessage(QStringLiteral("away"), key));
    EXPECT_TRUE(alice.manager.sendMessage(QStringLiteral("second"), key));
    // Typing notices are not queued; with nobody else in the room the call reports failure and
    // nothing is kept.
    EXPECT_FALSE(alice.manager.sendTypingInfo(1, key)) << "typing while alone sends nothing";
    // Three queued entries: two plain messages and the away message, and none of them has reached
    // the switchboard yet.
    EXPECT_EQ(alice.session(key)->messageQueue().size(), 3);
    EXPECT_EQ(mSwitchboard->messageCount(), 0);

    invite(bob, key);
    // Only the two plain messages count here; the away message is recorded under its own call
    // name.
    ASSERT_TRUE(waitUntil([&] { return bob.receiver.messages().size() == 2; }));
    EXPECT_EQ(bob.receiver.messages(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    EXPECT_EQ(texts(bob.receiver.named(QStringLiteral("awayMessageReceived"))), QStringList{QStringLiteral("away")});
    // Order across kinds: first, away, second.
    QStringList order;
    // Per-kind lists cannot show how the two kinds interleave, so the raw call log is walked in
    // order, keeping both kinds.
    for (const Call &call : bob.receiver.calls)
        if (call.first == QLatin1String("messageReceived") || call.first == QLatin1String("awayMessageReceived"))
            order.append(call.second.value(QStringLiteral("message")).toString());
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("away"), QStringLiteral("second")}));
    EXPECT_TRUE(alice.session(key)->messageQueue().isEmpty());
    // The queue is empty again and the switchboard has relayed exactly the three held lines, none
    // twice.
    EXPECT_EQ(mSwitchboard->messageCount(), 3);
}

TEST_F(ChatRoomTest, InvitationIntoARunningRoomWithThreeMembers)
{
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob")), carol(QStringLiteral("carol"));
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    invite(bob, key);
    ASSERT_TRUE(alice.manager.sendMessage(QStringLiteral("before carol"), key));
    ASSERT_TRUE(waitUntil([&] { return bob.receiver.messages().size() == 1; }));

    // Each earlier member sees two others once Carol is in: Alice counts Bob and Carol, and Bob
    // counts Alice and Carol.
    invite(carol, key);
    ASSERT_TRUE(waitUntil([&] {
        return alice.manager.userCountForSession(key) == 2 && bob.manager.userCountForSession(key) == 2;
    }));
    const QList<QVariantMap> list = carol.noted(notifications::kChatSessionUserInfoReceived);
    // Carol, the newcomer, receives one entry per existing member in join order; the second entry
    // reads index 2 of count 2.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(texts(list, "velaID"), (QStringList{QStringLiteral("alice"), QStringLiteral("bob")}));
    EXPECT_EQ(list[1].value(QStringLiteral("index")).toInt(), 2);
    EXPECT_EQ(list[1].value(QStringLiteral("count")).toInt(), 2);
    // Alice saw both arrivals in order, while Bob, who joined after himself, saw only Carol's.
    EXPECT_EQ(texts(alice.receiver.named(QStringLiteral("userJoined")), "velaID"),
              (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
    EXPECT_EQ(texts(bob.receiver.named(QStringLiteral("userJoined")), "velaID"), QStringList{QStringLiteral("carol")});

    ASSERT_TRUE(carol.manager.sendMessage(QStringLiteral("hello all"), key));
    ASSERT_TRUE(waitUntil([&] { return alice.receiver.messages().size() == 1 && bob.receiver.messages().size() == 2; }));
    EXPECT_EQ(alice.receiver.messages(), QStringList{QStringLiteral("hello all")});
    EXPECT_EQ(bob.receiver.messages().last(), QStringLiteral("hello all"));
    EXPECT_TRUE(carol.receiver.messages().isEmpty()) << "nobody hears their own message back";

    // An animicon goes to every member, one whisper each.
    alice.manager.sendAnimicon(QStringLiteral("smile%0901"), key);
    ASSERT_TRUE(waitUntil([&] {
        return bob.receiver.named(QStringLiteral("animiconReceived")).size() == 1
            && carol.receiver.named(QStringLiteral("animiconReceived")).size() == 1;
    }));
    // The sender ID arrives in this compound form rather than as the plain login name.
    EXPECT_EQ(bob.receiver.named(QStringLiteral("animiconReceived"))[0].value(QStringLiteral("userID")),
              QStringLiteral("alice|dp|alice"));
}

// Both sides use the test crypto. Every room line, including the file offer and the typing notice,
// must appear on the wire only inside envelopes, and a key replaced mid-room must keep the room
// working.
TEST_F(ChatRoomTest, EncryptedRoomSendsNothingInClear)
{
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob"));
    alice.setEncrypted(true);
    bob.setEncrypted(true);
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    invite(bob, key);
    // The session's key must be the one the test crypto supplies, which shows that the key
    // exchange actually ran.
    EXPECT_EQ(alice.session(key)->encryptKey(), MirrorChatCrypto::clientKey());

    ASSERT_TRUE(alice.manager.sendMessage(QStringLiteral("secret from alice"), key));
    ASSERT_TRUE(bob.manager.sendMessage(QStringLiteral("secret from bob"), key));
    ASSERT_TRUE(bob.manager.sendTypingInfo(1, key));
    // Offers one file to Bob; the size and cookie travel with the name inside a single file-info
    // map.
    ASSERT_TRUE(alice.manager.requestTransferFiles(
        {QVariantMap{{QStringLiteral("fileName"), QStringLiteral("plans.txt")},
                     {QStringLiteral("fileSize"), 12},
                     {QStringLiteral("fileCookie"), QStringLiteral("k1")}}},
        key, QStringLiteral("bob")));
    // The four items travel independently, so the test waits for all of them together instead of
    // assuming an order.
    ASSERT_TRUE(waitUntil([&] {
        return bob.receiver.messages().size() == 1 && alice.receiver.messages().size() == 1 && bob.files.offers.size() == 1
            && alice.receiver.named(QStringLiteral("typingInfoReceived")).size() == 1;
    }));
    EXPECT_EQ(bob.receiver.messages(), QStringList{QStringLiteral("secret from alice")});
    EXPECT_EQ(alice.receiver.messages(), QStringList{QStringLiteral("secret from bob")});
    EXPECT_EQ(bob.files.offers[0].value(QStringLiteral("fileInfos")).toList()[0].toMap().value(QStringLiteral("fileName")),
              QStringLiteral("plans.txt"));

    // A new key offered by the switchboard is taken, and the room goes on.
    mSwitchboard->offerNewKey(key);
    // Two offers per client: the one made on entering and the one prompted by the switchboard's
    // new key.
    ASSERT_TRUE(waitUntil([&] { return alice.crypto.offered.size() == 2 && bob.crypto.offered.size() == 2; }));
    ASSERT_TRUE(alice.manager.sendMessage(QStringLiteral("after the new key"), key));
    ASSERT_TRUE(waitUntil([&] { return bob.receiver.messages().size() == 2; }));

    const QByteArray wire = mSwitchboard->traffic();
    // Both the raw text and its percent-encoded form are checked, along with the room's command
    // words, so neither content nor commands may leave an envelope.
    for (const char *clear : {"secret", "plans", "after the new key", "after%20the", "ENTR ", "MESG ", "WHSP ", "USER ", "JOIN "})
        EXPECT_FALSE(wire.contains(clear)) << clear;
    EXPECT_TRUE(wire.contains("CRPT ")) << "the room did travel, in envelopes";
    EXPECT_TRUE(wire.contains("NCPT ") && wire.contains("PRVK ") && wire.contains("ESSK "))
        << "the key exchange itself travels in clear";
}

TEST_F(ChatRoomTest, MemberLeavingMakesTheRoomAloneAndUnsentMessagesComeBack)
{
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob"));
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    invite(bob, key);
    ASSERT_TRUE(waitUntil([&] { return alice.manager.userCountForSession(key) == 1; }));

    // Leaving happens at once on Bob's side: his manager drops the session before the switchboard
    // has even relayed the departure.
    ASSERT_TRUE(bob.manager.disconnectSession(key));
    EXPECT_EQ(bob.manager.sessionInfo(key), nullptr);
    ASSERT_TRUE(waitUntil([&] { return alice.receiver.named(QStringLiteral("userQuited")).size() == 1; }));
    const QVariantMap quit = alice.receiver.named(QStringLiteral("userQuited"))[0];
    EXPECT_EQ(quit.value(QStringLiteral("velaID")), QStringLiteral("bob"));
    // Bob was the only other member, so his departure is flagged as the last one and leaves Alice
    // alone.
    EXPECT_TRUE(quit.value(QStringLiteral("isLast")).toBool());
    EXPECT_TRUE(alice.session(key)->isAlone());

    const int sentBefore = mSwitchboard->messageCount();
    ASSERT_TRUE(alice.manager.sendMessage(QStringLiteral("anyone there?"), key));
    ASSERT_TRUE(alice.manager.leaveMessage(QStringLiteral("back soon"), key));
    // While alone, both messages wait in the queue, so the switchboard's relay count does not
    // move.
    EXPECT_EQ(mSwitchboard->messageCount(), sentBefore);

    // Closing the window closes the room: the waiting messages come back.
    ASSERT_TRUE(alice.manager.disconnectSession(key));
    // No wait is needed: the queue is handed back inside the disconnect call itself.
    const QList<QVariantMap> undelivered = alice.receiver.named(QStringLiteral("messagesUndelivered"));
    ASSERT_EQ(undelivered.size(), 1);
    EXPECT_EQ(undelivered[0].value(QStringLiteral("sessionKey")), key);
    const QVariantList messages = undelivered[0].value(QStringLiteral("messages")).toList();
    // The entries keep their send order, and the "absence" flag tells the away message apart from
    // the plain one.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toMap().value(QStringLiteral("message")), QStringLiteral("anyone there?"));
    EXPECT_FALSE(messages[0].toMap().value(QStringLiteral("absence")).toBool());
    EXPECT_EQ(messages[1].toMap().value(QStringLiteral("message")), QStringLiteral("back soon"));
    EXPECT_TRUE(messages[1].toMap().value(QStringLiteral("absence")).toBool());
}

// A window closed right after its last lines: the room is forgotten at once
// (its key is no longer valid, nothing more goes into it), and the lines
// still reach bob, in order, before he sees alice leave.
TEST_F(ChatRoomTest, ARoomLeftRightAfterItsLinesLetsThemGoFirst)
{
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob"));
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    invite(bob, key);
    ASSERT_TRUE(waitUntil([&] { return alice.manager.userCountForSession(key) == 1; }));
    QStringList lines;
    // Fifty lines are queued back to back, so many are still pending when the window closes on the
    // next line.
    for (int i = 1; i <= 50; ++i) {
        lines << QStringLiteral("last words %1").arg(i);
        ASSERT_TRUE(alice.manager.sendMessage(lines.last(), key));
    }
    // The key is invalidated immediately, so a send made right afterwards is refused rather than
    // queued.
    ASSERT_TRUE(alice.manager.disconnectSession(key));
    EXPECT_FALSE(alice.manager.isValidSessionKey(key));
    EXPECT_EQ(alice.manager.sessionInfo(key), nullptr);
    EXPECT_FALSE(alice.manager.sendMessage(QStringLiteral("too late"), key));
    ASSERT_TRUE(waitUntil([&] { return bob.receiver.named(QStringLiteral("userQuited")).size() == 1; }));
    // All fifty lines arrive in order before the departure, so none of them comes back
    // undelivered.
    EXPECT_EQ(bob.receiver.messages(), lines);
    EXPECT_TRUE(alice.receiver.named(QStringLiteral("messagesUndelivered")).isEmpty());
}

TEST_F(ChatRoomTest, TypingNoticesReachTheOtherMember)
{
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob"));
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    invite(bob, key);
    ASSERT_TRUE(waitUntil([&] { return alice.manager.userCountForSession(key) == 1; }));

    ASSERT_TRUE(alice.manager.sendTypingInfo(1, key));
    ASSERT_TRUE(alice.manager.sendTypingInfo(0, key));
    // Bob never opened a window, so both notices reach him as notifications, in the order they
    // were sent.
    ASSERT_TRUE(waitUntil([&] { return bob.noted(notifications::kChatSessionTypingInfoReceived).size() == 2; }));
    const QList<QVariantMap> typing = bob.noted(notifications::kChatSessionTypingInfoReceived);
    // The flag is compared as text, so 1 and 0 arrive as "1" and "0".
    EXPECT_EQ(texts(typing, "flag"), (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_EQ(typing[0].value(QStringLiteral("velaID")), QStringLiteral("alice"));
    EXPECT_EQ(typing[0].value(QStringLiteral("sessionKey")), key);
    EXPECT_TRUE(bob.noted(notifications::kChatSessionActivated).isEmpty()) << "typing opens no window";
}

// Counts straight over the raw call log without copying the matching entries, which matters when
// the log holds 20,000 calls.
qsizetype countNamed(const RecordingReceiver &receiver, const QString &name)
{
    return std::count_if(receiver.calls.cbegin(), receiver.calls.cend(), [&](const Call &c) { return c.first == name; });
}

// A burst of chat lines, far more than are ever in flight in a conversation:
// the switchboard acknowledges each after it has relayed it, long after the
// burst has gone. Every acknowledgement answers a line of the sender's, the
// room stays open and every line arrives.
TEST_F(ChatRoomTest, EveryLineOfABurstIsAcknowledgedAndArrives)
{
    // Far more lines than the tests above ever have in flight.
    constexpr int kLines = 20000;
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob"));
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    invite(bob, key);
    ASSERT_TRUE(waitUntil([&] { return alice.manager.userCountForSession(key) == 1; }));
    // The ASSERT stops the loop at the first line the manager refuses.
    for (int i = 0; i < kLines; ++i)
        ASSERT_TRUE(alice.manager.sendMessage(QStringLiteral("line %1").arg(i), key));
    const QString received = QStringLiteral("messageReceived");
    // The failure message reports how many lines did arrive, to show how far the burst got.
    ASSERT_TRUE(parley::test::waitUntil([&] { return countNamed(bob.receiver, received) == kLines; }, 120000))
        << countNamed(bob.receiver, received) << " of " << kLines;
    // Bob's first line after the burst comes back through alice's room.
    ASSERT_TRUE(bob.manager.sendMessage(QStringLiteral("got them"), key));
    ASSERT_TRUE(waitUntil([&] { return alice.receiver.messages() == QStringList{QStringLiteral("got them")}; }));
    ASSERT_NE(alice.session(key), nullptr);
    EXPECT_TRUE(alice.session(key)->isConnected());
    // Zero means the room set aside none of its incoming lines, acknowledgements included, so each
    // acknowledgement matched a line Alice had sent.
    EXPECT_EQ(alice.session(key)->ignoredLineCount(), 0);
    EXPECT_EQ(bob.receiver.messages().last(), QStringLiteral("line %1").arg(kLines - 1));
}

// What another member's client may send at will: emoticon notices, messages
// and whispers of kinds this client does not take, typing whispers,
// "UNKNOWN" answers. Carol sends 5,000 of them through the switchboard in
// one burst (harsher than the 20 to 400 a second seen from clients); alice's
// room counts none of them, stays open, and hears carol's and bob's next
// messages.
TEST_F(ChatRoomTest, AMembersNoticesOfEveryKindNeverCloseTheRoom)
{
    constexpr int kLines = 5000;
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob")), carol(QStringLiteral("carol"));
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    invite(bob, key);
    invite(carol, key);
    ASSERT_TRUE(waitUntil([&] { return alice.manager.userCountForSession(key) == 2; }));
    // Carol's session writes raw packets, so kinds the manager itself never sends can be put on
    // the wire.
    PLSSSession *room = carol.session(key);
    ASSERT_NE(room, nullptr);
    // Six templates; %1 receives the session's transaction id on each send.
    const QStringList kinds = {QStringLiteral("MESG %1 EMOTICON smile"),
                               QStringLiteral("MESG %1 DPIMG UNKNOWN"),
                               QStringLiteral("WHSP %1 alice TYPING 1"),
                               QStringLiteral("WHSP %1 alice EMOTICON UNKNOWN%093.0"),
                               QStringLiteral("WHSP %1 alice GTCON REQUEST"),
                               QStringLiteral("WHSP %1 alice ANIMICON REQUEST")};
    // Cycling with i % 6 over 5,000 lines sends the first two kinds 834 times and the other four
    // 833 times each. Every line ends in CRLF.
    for (int i = 0; i < kLines; ++i)
        ASSERT_TRUE(room->sendPacketString(kinds[i % kinds.size()].arg(room->tid()) + QStringLiteral("\r\n")));
    ASSERT_TRUE(carol.manager.sendMessage(QStringLiteral("after the burst"), key));
    // A longer timeout, because Carol's message queues behind the whole burst on the switchboard.
    ASSERT_TRUE(parley::test::waitUntil([&] { return alice.receiver.messages().size() == 1; }, 60000));
    ASSERT_TRUE(bob.manager.sendMessage(QStringLiteral("and bob"), key));
    ASSERT_TRUE(waitUntil([&] { return alice.receiver.messages().size() == 2; }));
    // Exactly two messages arrive, so none of the burst's MESG lines was taken as chat text.
    EXPECT_EQ(alice.receiver.messages(), (QStringList{QStringLiteral("after the burst"), QStringLiteral("and bob")}));
    ASSERT_NE(alice.session(key), nullptr);
    EXPECT_TRUE(alice.session(key)->isConnected());
    EXPECT_EQ(alice.session(key)->ignoredLineCount(), 0);
    EXPECT_EQ(room->ignoredLineCount(), 0) << "each of carol's lines was acknowledged once";
}

TEST_F(ChatRoomTest, SwitchboardDroppingTheConnectionClosesTheRoom)
{
    // Without a window, the closing and the handed-back queue can only reach Alice as
    // notifications.
    ChatClient alice(QStringLiteral("alice"), /*attachOnActivation=*/false);
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    // Bob is never invited, so this line stays queued and is the one handed back.
    ASSERT_TRUE(alice.manager.sendMessage(QStringLiteral("lost words"), key));

    mSwitchboard->dropRoom(key);
    ASSERT_TRUE(waitUntil([&] { return alice.manager.sessionInfo(key) == nullptr; }));
    ASSERT_EQ(alice.noted(notifications::kChatSessionWillClose).size(), 1);
    const QList<QVariantMap> undelivered = alice.noted(notifications::kChatSessionUndelivered);
    ASSERT_EQ(undelivered.size(), 1);
    EXPECT_EQ(undelivered[0].value(QStringLiteral("sessionKey")), key);
    EXPECT_EQ(undelivered[0].value(QStringLiteral("messages")).toList().value(0).toMap().value(QStringLiteral("message")),
              QStringLiteral("lost words"));
}

// The server's own ways to end a room; each hands the waiting messages back.
struct ServerEnding {
    const char *name;
    void (SwitchboardServer::*end)(const QString &);
    bool roomDropped; // the manager forgets the room
};

// Same fixture and helpers, run once for each ServerEnding value.
class ServerEndingTest : public ChatRoomTest, public ::testing::WithParamInterface<ServerEnding> {};

TEST_P(ServerEndingTest, EndsTheRoomAndHandsBackTheQueue)
{
    ChatClient alice(QStringLiteral("alice"));
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    ASSERT_TRUE(alice.manager.sendMessage(QStringLiteral("still here"), key));
    // Copied first: GCC 12 at -O0 with the sanitizers miscompiles a member
    // pointer call made straight through GetParam() (a wild `this`).
    const ServerEnding ending = GetParam();
    (mSwitchboard->*ending.end)(key);
    // The handed-back queue is the signal that the ending reached the client.
    ASSERT_TRUE(waitUntil([&] { return alice.receiver.named(QStringLiteral("messagesUndelivered")).size() == 1; }));
    EXPECT_FALSE(alice.manager.isValidSessionKey(key));
    // In both cases the key stops being valid; only the DSEL ending also removes the session info
    // and posts the will-close notice.
    EXPECT_EQ(alice.manager.sessionInfo(key) == nullptr, GetParam().roomDropped);
    EXPECT_EQ(alice.noted(notifications::kChatSessionWillClose).size(), GetParam().roomDropped ? 1 : 0);
    // Alice was alone, so no member departure may be reported.
    EXPECT_TRUE(alice.receiver.named(QStringLiteral("userQuited")).isEmpty());
}

// The lambda makes the test names end in "DSEL" and "TimeOut".
INSTANTIATE_TEST_SUITE_P(Endings, ServerEndingTest,
                         ::testing::Values(ServerEnding{"DSEL", &SwitchboardServer::closeRoom, true},
                                           ServerEnding{"TimeOut", &SwitchboardServer::timeOutRoom, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Closing every room takes effect on the client at once; the switchboard sees the departures only
// later.
TEST_F(ChatRoomTest, AllDisconnectSessionClosesEveryRoom)
{
    ChatClient alice(QStringLiteral("alice"));
    const QString first = openRoom(alice, {QStringLiteral("bob")});
    const QString second = openRoom(alice, {QStringLiteral("carol")});
    alice.manager.allDisconnectSession();
    EXPECT_EQ(alice.noted(notifications::kChatSessionWillClose).size(), 2);
    EXPECT_TRUE(alice.manager.sessionKeys().isEmpty());
    // Both rooms lose their only member on the server, confirming that a real departure was sent
    // for each.
    ASSERT_TRUE(waitUntil([&] { return mSwitchboard->memberIDs(first).isEmpty() && mSwitchboard->memberIDs(second).isEmpty(); }));
}

TEST_F(ChatRoomTest, RoomRequestedThroughTheNotificationServer)
{
    auto raw = connectNotification();
    ASSERT_TRUE(signIn(*raw, "alice@parley.test", "alice-pw"));
    // The transaction id 9 is echoed back; the answer has five fields: verb, id, host, port and
    // room key.
    raw->send("RESS 9\r\n");
    const auto answer = raw->readLine();
    ASSERT_TRUE(answer.has_value());
    const QList<QByteArray> fields = answer->split(' ');
    ASSERT_EQ(fields.size(), 5) << answer->toStdString();
    EXPECT_EQ(fields[0], "RESS");
    EXPECT_EQ(fields[1], "9");
    EXPECT_EQ(fields[2], "127.0.0.1");
    EXPECT_EQ(fields[3].toInt(), mSwitchboard->port());

    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob"));
    const QString key = QString::fromLatin1(fields[4]);
    // The room is requested with the port and key exactly as the notification server gave them.
    alice.requestRoom(kRoomsHost, fields[3].toInt(), key, {QStringLiteral("bob")});
    // The key from RESS must already name a room on the switchboard, and Alice must be its only
    // member.
    ASSERT_TRUE(waitUntil([&] { return mSwitchboard->memberIDs(key) == QStringList{QStringLiteral("alice")}; }));
    invite(bob, key);
    ASSERT_TRUE(bob.manager.sendMessage(QStringLiteral("through RESS"), key));
    ASSERT_TRUE(waitUntil([&] { return alice.receiver.messages() == QStringList{QStringLiteral("through RESS")}; }));
}

TEST_F(ChatRoomTest, RessBeforeSignInIsRefused)
{
    auto raw = connectNotification();
    raw->send("RESS 4\r\n");
    // The refusal echoes the request's transaction id.
    EXPECT_EQ(raw->readLine(), QByteArray("500 4"));
}

TEST_F(ChatRoomTest, UnknownRoomKeyIsNotEntered)
{
    ChatClient alice(QStringLiteral("alice"));
    alice.requestRoom(kRoomsHost, mSwitchboard->port(), QStringLiteral("no-such-room"), {QStringLiteral("bob")});
    // Waiting for the entry attempt first makes sure the refusal checked next answers it.
    ASSERT_TRUE(waitUntil([&] { return mSwitchboard->traffic().contains("ENTR "); }));
    ASSERT_TRUE(waitUntil([&] { return mSwitchboard->traffic().contains("501 "); }));
    // Trying to enter an unknown key must not create a room.
    EXPECT_TRUE(mSwitchboard->roomKeys().isEmpty());
}

} // namespace

// The same room on libcoffer3 at both ends: the service's server side, and
// the client's crypto glue with a certificate alert that lets the test's own
// certificate through.
class ContinuingCertAlert : public PLCertAlert
{
public:
    // Each alert is counted and answered with Continue, so the connection goes ahead on the test's
    // self-signed certificate.
    int showWindowWithMessage(const QString &, const QList<QByteArray> &, int) override
    {
        ++shown;
        return Continue;
    }
    int shown = 0;
};

class CofferChatRoomTest : public ChatRoomTest
{
protected:
    // Replaces the base SetUp: the service starts with the test certificate and with the mirror
    // cipher off.
    void SetUp() override
    {
        // A self-signed server certificate, which the alert lets through.
        const parley::test::TestPki &pki = parley::test::TestPki::shared();
        // Stops here if the shared test PKI could not be built.
        ASSERT_TRUE(pki.made) << "the openssl tool made no certificate";
        localservice::ServiceOptions options;
        options.keyFile = pki.key;
        options.certChainFile = pki.selfSignedChain;
        startService(options, /*mirrorCipher=*/false);
        mSwitchboard = mService->switchboardServer();
        mSwitchboard->setRecordTraffic(true);
        // Installed after the service starts, so the alert is in place before any client connects.
        PLCertAlert::setShared(&mAlert);
    }
    // Cleared so that nothing keeps pointing at mAlert after the fixture that owns it is
    // destroyed.
    void TearDown() override { PLCertAlert::setShared(nullptr); }

    ContinuingCertAlert mAlert;
    // One crypto glue object is shared by both clients of the test.
    PLEncrypUtilChatCrypto mGlue;
};

TEST_F(CofferChatRoomTest, EncryptedRoomWithTheClientsCryptoGlue)
{
    ChatClient alice(QStringLiteral("alice")), bob(QStringLiteral("bob"));
    for (ChatClient *client : {&alice, &bob}) {
        // The crypto is set before encryption is turned on and before the room is opened, so the
        // first entry already uses it.
        client->manager.setCrypto(&mGlue);
        client->setEncrypted(true);
    }
    const QString key = openRoom(alice, {QStringLiteral("bob")});
    invite(bob, key);
    ASSERT_TRUE(alice.manager.sendMessage(QStringLiteral("coffer secret"), key));
    ASSERT_TRUE(bob.manager.sendMessage(QStringLiteral("coffer reply"), key));
    ASSERT_TRUE(waitUntil([&] { return bob.receiver.messages().size() == 1 && alice.receiver.messages().size() == 1; }));
    EXPECT_EQ(bob.receiver.messages(), QStringList{QStringLiteral("coffer secret")});
    EXPECT_EQ(alice.receiver.messages(), QStringList{QStringLiteral("coffer reply")});
    // Unlike the mirror crypto, each member here ends up with its own key.
    EXPECT_NE(alice.session(key)->encryptKey(), bob.session(key)->encryptKey()) << "one key per member";
    const QByteArray wire = mSwitchboard->traffic();
    EXPECT_FALSE(wire.contains("coffer")) ;
    EXPECT_FALSE(wire.contains("MESG "));
    EXPECT_TRUE(wire.contains("CRPT "));
}

namespace {

// The switchboard's own rules, spoken to in raw lines.
TEST_F(ChatRoomTest, SwitchboardRefusesWhatDoesNotFitTheConnection)
{
    // Two raw connections: one that never sets up a key, and one that completes the key exchange
    // and then tries to enter.
    const QString key = mSwitchboard->createRoom();
    parley::test::RawPeer plain(mSwitchboard->port());
    ASSERT_TRUE(plain.isConnected());
    plain.send("MESG 3 MSG early\r\n");
    // A message before entering is refused with 500, echoing id 3.
    EXPECT_EQ(plain.readLine(), QByteArray("500 3")) << "no message before entering";
    plain.send("ENTR 4 dan|k dan Dan " + key.toLatin1() + " UTF8 C 3.0 1 1.0 ko.macm %00 cmn %00\r\n");
    // An encrypted entry on a connection with no key exchange is refused with 502.
    EXPECT_EQ(plain.readLine(), QByteArray("502 4")) << "an encrypted entry needs a key first";

    parley::test::RawPeer sealed(mSwitchboard->port());
    sealed.send("NCPT 1 eve ro 0\r\n");
    // The NCPT answer is a line followed by the server's key, read by its known length.
    ASSERT_TRUE(sealed.readLine().has_value());
    ASSERT_TRUE(sealed.readBytes(localservice::test::MirrorKeyExchange::serverKey().size()).has_value());
    // The PRVK header line is followed directly by the client key bytes.
    sealed.send("PRVK 2 BASE64 16\r\n" + localservice::test::MirrorKeyExchange::clientKey());
    EXPECT_EQ(sealed.readLine(), QByteArray("PRVK 2 OK"));
    sealed.send("ENTR 3 eve|k eve Eve " + key.toLatin1() + " UTF8 C 3.0 1 1.0 ko.macm %00 cmn %00\r\n");
    // Refused, and the refusal itself comes in an envelope.
    const auto header = sealed.readLine();
    ASSERT_TRUE(header.has_value());
    ASSERT_TRUE(header->startsWith("CRPT 3 "));
    // The envelope's length is the third field of "CRPT 3 <length>"; exactly that many bytes are
    // read.
    const auto body = sealed.readBytes(header->split(' ').value(2).toInt());
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(localservice::test::MirrorKeyExchange::decipher(*body), QByteArray("500 3\r\n"));
    // The refused entry leaves the room without members.
    EXPECT_TRUE(mSwitchboard->memberIDs(key).isEmpty());
}

} // namespace
