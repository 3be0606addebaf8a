// A friend who talks with the user in many chats at once, both sides
// parley-headless against the local service: every room he opens with lines
// in it reaches her, and a room past what one user's invitations hold is
// refused in a way his client sees: she joins it and leaves it at once.
#include "ChatManagement/PLChatSessionManager.h"
#include "FacadeFixture.h"
#include "HeadlessPeer.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "TransferHeadlessSupport.h"

#include <QJsonObject>
#include <QSet>

using namespace facade::test;
using parley::PLChatSessionManager;
using parley::test::waitUntil;
namespace nn = parley::notifications;

namespace {

class FriendRoomsTest : public FacadeTest
{
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        ASSERT_TRUE(startService());
        alice = std::make_unique<HeadlessPeer>(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"));
        bob = std::make_unique<HeadlessPeer>(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
        ASSERT_TRUE(alice->waitFor(nn::kLoginCompleted));
        ASSERT_TRUE(bob->waitFor(nn::kLoginCompleted));
    }
    void TearDown() override
    {
        bob.reset();
        alice.reset();
        FacadeTest::TearDown();
    }

    // The keys of the rooms bob opened, in the order he was told of them.
    QStringList bobsRooms()
    {
        QStringList keys;
        for (const QJsonObject &line : bob->lines())
            if (line.value(QStringLiteral("name")).toString() == QLatin1String(nn::kChatSessionCreated))
                keys << line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("sessionKey")).toString();
        return keys;
    }
    // Bob opens `count` more rooms with alice, all at once; their keys.
    QStringList openRooms(int count)
    {
        const qsizetype before = bobsRooms().size();
        for (int i = 0; i < count; ++i)
            bob->command(QStringLiteral("chat %1").arg(kAlice));
        if (!waitUntil([&] { return bobsRooms().size() == before + count; }, 20000))
            return {};
        return bobsRooms().mid(before);
    }
    // The rooms of `keys` in which `viewer` has seen `who` do `what` (a
    // join, a quit; or be listed, as he enters).
    static QSet<QString> seenIn(HeadlessPeer &viewer, const QStringList &keys, const char *what, const QString &who)
    {
        QSet<QString> seen;
        for (const QJsonObject &line : viewer.lines()) {
            if (line.value(QStringLiteral("name")).toString() != QLatin1String(what))
                continue;
            const QJsonObject info = line.value(QStringLiteral("userInfo")).toObject();
            const QString key = info.value(QStringLiteral("sessionKey")).toString();
            if (keys.contains(key) && info.value(QStringLiteral("velaID")).toString() == who)
                seen.insert(key);
        }
        return seen;
    }
    QSet<QString> seenIn(const QStringList &keys, const char *what, const QString &who)
    {
        return seenIn(*bob, keys, what, who);
    }

    std::unique_ptr<HeadlessPeer> alice;
    std::unique_ptr<HeadlessPeer> bob;
};

} // namespace

TEST_F(FriendRoomsTest, FifteenRoomsOfAFriendWithLinesInEachAllReachTheUser)
{
    constexpr int kRooms = 15;
    const QStringList keys = openRooms(kRooms);
    ASSERT_EQ(keys.size(), kRooms);
    for (int i = 0; i < kRooms; ++i)
        bob->command(QStringLiteral("say %1 \"line %2\"").arg(keys[i]).arg(i));
    for (int i = 0; i < kRooms; ++i)
        EXPECT_TRUE(alice->waitFor(nn::kChatSessionMessageReceived,
                                   [&](const QVariantMap &info) {
                                       return info.value(QStringLiteral("sessionKey")) == keys[i]
                                              && info.value(QStringLiteral("message"))
                                                     .toString()
                                                     .endsWith(QStringLiteral("line %1").arg(i));
                                   },
                                   20000))
            << "room " << i << " of " << kRooms;
}

TEST_F(FriendRoomsTest, ARoomPastTheRoomsOfOneInviterIsJoinedAndLeft)
{
    constexpr int kKept = PLChatSessionManager::kMaxRoomsPerInviter;
    const QStringList kept = openRooms(kKept);
    ASSERT_EQ(kept.size(), kKept);
    // Alice is in every one of them, with bob: all her rooms of his are in
    // use. A room is in use to her once she has read who is in it, which
    // may come after bob saw her join.
    ASSERT_TRUE(waitUntil([&] { return seenIn(kept, nn::kChatSessionUserJoin, kAlice).size() == kKept; }, 30000))
        << seenIn(kept, nn::kChatSessionUserJoin, kAlice).size() << " of " << kKept << " joined";
    ASSERT_TRUE(
        waitUntil([&] { return seenIn(*alice, kept, nn::kChatSessionUserInfoReceived, kBob).size() == kKept; }, 30000))
        << seenIn(*alice, kept, nn::kChatSessionUserInfoReceived, kBob).size() << " of " << kKept
        << " rooms list bob to alice";

    const QStringList refused = openRooms(1);
    ASSERT_EQ(refused.size(), 1);
    bob->command(QStringLiteral("say %1 \"anybody there?\"").arg(refused[0]));
    EXPECT_TRUE(waitUntil([&] { return seenIn(refused, nn::kChatSessionUserQuit, kAlice).size() == 1; }, 15000))
        << "bob never saw alice leave the refused room";
    EXPECT_EQ(seenIn(refused, nn::kChatSessionUserJoin, kAlice).size(), 1) << "she left without joining";
    // The line he said there reached nobody, and she kept no room of it.
    ASSERT_TRUE(alice->caughtUp());
    EXPECT_EQ(alice->posted(nn::kChatSessionCreated), kKept);
    for (const QJsonObject &line : alice->lines())
        EXPECT_NE(line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("sessionKey")).toString(),
                  refused[0])
            << "alice showed something of the refused room";
    // His rooms she kept still carry his lines.
    bob->command(QStringLiteral("say %1 \"still here\"").arg(kept.last()));
    EXPECT_TRUE(alice->waitFor(nn::kChatSessionMessageReceived, with("sessionKey", kept.last()), 15000));
}
