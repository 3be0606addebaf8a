// A user who invites parley-headless into rooms without end, on a switchboard
// of his own that answers every ENTR and holds the room: his rooms are few,
// another user's invitation is still followed, and once he is blocked his
// rooms are left. His invitations go out from a second sign-in of bob that
// speaks the wire text by hand.
#include "ChatManagement/PLChatSessionManager.h"
#include "FacadeFixture.h"
#include "FakeServer.h"
#include "HeadlessPeer.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "TransferHeadlessSupport.h"

using namespace facade::test;
using parley::PLChatSessionManager;
using parley::test::waitUntil;
namespace nn = parley::notifications;

namespace {

// Bob's own switchboard: answers each ENTR as the service's does, with a
// member already in the room, and keeps the connection.
class OwnSwitchboard
{
public:
    OwnSwitchboard()
        : mServer([](parley::test::FakeServer::Connection &room) {
              for (const QByteArray &line : room.takeLines()) {
                  const QList<QByteArray> fields = line.split(' ');
                  if (fields.value(0) == "ENTR") {
                      room.write("ENTR " + fields.value(1) + "\r\nUSER " + fields.value(1)
                                 + " 1 1 eve@parley.test Eve Eve\r\n");
                  }
              }
          })
    {
    }
    quint16 port() const { return mServer.port(); }
    int open() const { return mServer.openCount(); }
    // Writes to the room's latest connection.
    void write(const QByteArray &bytes) { mServer.write(bytes); }

private:
    parley::test::FakeServer mServer;
};

class HostileRoomsTest : public FacadeTest
{
};

} // namespace

TEST_F(HostileRoomsTest, AUsersRoomsNeverStopAnotherUsersInvitation)
{
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"));
    HeadlessPeer carol(mService->dispatchPort(), QStringLiteral("carol@parley.test"), QStringLiteral("carol-pw"));
    ASSERT_TRUE(alice.waitFor(nn::kLoginCompleted));
    ASSERT_TRUE(carol.waitFor(nn::kLoginCompleted));
    auto bob2 = peer("bob@parley.test", "bob-pw");
    OwnSwitchboard switchboard;

    // As many invitations as alice keeps rooms in all.
    constexpr int kInvitations = PLChatSessionManager::kMaxRooms;
    for (int i = 0; i < kInvitations; ++i) {
        const QByteArray invitation = "INVT bob@parley.test 127.0.0.1 " + QByteArray::number(switchboard.port())
                                    + " bob-room-" + QByteArray::number(i);
        bob2->send("CTOC 8 alice@parley.test N " + QByteArray::number(invitation.size()) + "\r\n" + invitation);
    }
    ASSERT_TRUE(waitUntil([&] { return alice.posted(nn::kInvitedToChat) == kInvitations; }, 30000));
    ASSERT_TRUE(waitUntil([&] { return switchboard.open() >= PLChatSessionManager::kMaxRoomsPerInviter; }));
    // Alice has followed all she follows once carol's room is made: the
    // invitations came before it.
    const QString key = openRoom(carol, alice, kAlice);
    EXPECT_FALSE(key.isEmpty()) << "carol's invitation was not followed";
    // His rooms past those she keeps were refused: entered and left at once.
    EXPECT_TRUE(waitUntil([&] { return switchboard.open() == PLChatSessionManager::kMaxRoomsPerInviter; }, 10000))
        << switchboard.open() << " open";

    alice.command(QStringLiteral("block bob@parley.test"));
    EXPECT_TRUE(waitUntil([&] { return switchboard.open() == 0; }, 10000)) << switchboard.open() << " still open";
    carol.command(QStringLiteral("say %1 \"still here\"").arg(key));
    EXPECT_TRUE(alice.waitFor(nn::kChatSessionMessageReceived, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("sessionKey")) == key
            && info.value(QStringLiteral("message")).toString().endsWith(QLatin1String("still here"));
    }));
}

// A buddy's cancellations may name any number of files the client does not
// know (never offered, or long forgotten): the log gets one line for each
// line received at most, not one for each file.
TEST_F(HostileRoomsTest, CancellationsNamingThousandsOfUnknownFilesLogALineEachAtMost)
{
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"), {}, {}, true);
    ASSERT_TRUE(alice.waitFor(nn::kLoginCompleted));
    auto bob2 = peer("bob@parley.test", "bob-pw");
    OwnSwitchboard switchboard;
    const QByteArray invitation = "INVT bob@parley.test 127.0.0.1 " + QByteArray::number(switchboard.port()) + " bob-room";
    bob2->send("CTOC 8 alice@parley.test N " + QByteArray::number(invitation.size()) + "\r\n" + invitation);
    ASSERT_TRUE(waitUntil([&] { return switchboard.open() == 1; }));

    constexpr int kLines = 20;
    constexpr int kFiles = 500;
    QByteArray lines;
    for (int line = 0; line < kLines; ++line) {
        lines += "WHSP 0 bob@parley.test|dp FILE CANCEL%09" + QByteArray::number(kFiles);
        for (int file = 0; file < kFiles; ++file)
            lines += "%09" + QByteArray::number(100000 + line * kFiles + file) + ":300001:123";
        lines += "\r\n";
    }
    // An offer after them: seen once every cancellation before it was handled.
    lines += "WHSP 0 bob@parley.test|dp FILE REQUEST%091%09last.txt|10|999:300001:123\r\n";
    switchboard.write(lines);
    ASSERT_TRUE(alice.waitFor(nn::kFileDownloadRequestReceived, {}, 20000));
    ASSERT_TRUE(alice.caughtUp());
    const qsizetype logged = alice.log().count(QStringLiteral("fileInfo not exist"));
    EXPECT_GE(logged, 1);
    EXPECT_LE(logged, kLines);
}
