// What becomes of a transfer when its chat room ends, when the peer leaves
// the room, or when the account's line goes (its rooms with it, and the
// peer-to-peer manager's tables reset as at every sign-out): one that a
// connection carries goes on to its end; one that needed the room or the
// server ends, with the reason, on each side (the peer sees the user leave
// the room).
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "TransferClient.h"
#include "TransferPairTest.h"
#include "Utils/KCUtilities.h"

#include <QDir>
#include <gtest/gtest.h>

#include <functional>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

// Named, as the suites are built in batches whose anonymous namespaces are one.
namespace room_ends {
namespace {

constexpr int kTimeoutMs = 30000;
const QString kRoom = TransferPairTest::kRoom;

using RoomEnd = PLFileTransferManager::RoomEnd;

// What the account's sign-out does to the client: its rooms go, then the
// peer-to-peer manager forgets its tables.
void signOut(TransferClient &client)
{
    client.files->roomEnded(kRoom, RoomEnd::SignedOut);
    client.p2p->reset();
}

class RoomAndLineEnds : public TransferPairTest
{
protected:
    // Alice offers bob a file of `size` bytes (kept as `source`); answers its cookie.
    QString offer(qint64 size)
    {
        source = makeFile(alice.folder.path(), QStringLiteral("data.bin"), size);
        return TransferPairTest::offer({source}).value(0);
    }
    QString reasonOf(const char *name, const QString &cookie) const
    {
        return infoOf(name, cookie).value(QStringLiteral("reason")).toString();
    }

    QString source;
};

// --- what no connection carries

struct UncarriedCase {
    const char *what;
    bool accepted; // bob accepted: his download waits for a connection that never comes
    std::function<void(TransferClient &alice, TransferClient &bob)> end;
    // The reason each side's transfer ends with; null: it does not end.
    const char *aliceReason;
    const char *bobReason;
};

void PrintTo(const UncarriedCase &c, std::ostream *os) { *os << c.what; }

class UncarriedTransfersEnd : public RoomAndLineEnds, public ::testing::WithParamInterface<UncarriedCase>
{
};

void bobSignsOut(TransferClient &alice, TransferClient &bob)
{
    signOut(bob);
    alice.files->memberLeftRoom(kRoom, bob.userID);
}

void aliceSignsOut(TransferClient &alice, TransferClient &bob)
{
    signOut(alice);
    bob.files->memberLeftRoom(kRoom, alice.userID);
}

const UncarriedCase kUncarriedCases[] = {
    {"an offer, the receiver's line lost", false, bobSignsOut, "FileEndedPeerLeft", "FileEndedLineLost"},
    {"an accepted download, the receiver's line lost", true, bobSignsOut, "FileEndedPeerLeft", "FileEndedLineLost"},
    {"an offer, the sender's line lost", false, aliceSignsOut, "FileEndedLineLost", "FileEndedPeerLeft"},
    {"an accepted download, the sender's line lost", true, aliceSignsOut, "FileEndedLineLost", "FileEndedPeerLeft"},
    {"an offer, the receiver leaving the room", false,
     [](TransferClient &alice, TransferClient &bob) {
         bob.files->roomEnded(kRoom, RoomEnd::Left);
         alice.files->memberLeftRoom(kRoom, bob.userID);
     },
     "FileEndedPeerLeft", "FileEndedChatClosed"},
    {"an accepted download, the sender leaving the room", true,
     [](TransferClient &alice, TransferClient &bob) {
         alice.files->roomEnded(kRoom, RoomEnd::Left);
         bob.files->memberLeftRoom(kRoom, alice.userID);
     },
     "FileEndedChatClosed", "FileEndedPeerLeft"},
    {"an offer, the sender seen leaving by the receiver only", false,
     [](TransferClient &, TransferClient &bob) { bob.files->memberLeftRoom(kRoom, QStringLiteral("alice@parley.test")); },
     nullptr, "FileEndedPeerLeft"},
    {"an offer, the receiver seen leaving by the sender only", false,
     [](TransferClient &alice, TransferClient &) { alice.files->memberLeftRoom(kRoom, QStringLiteral("bob@parley.test")); },
     "FileEndedPeerLeft", nullptr},
};

// Each side whose room ended, or who saw the other leave it, ends the
// transfer with the reason: bob's download as a failed one, alice's upload
// as one refused. Nothing is left behind: no download waiting for its
// connection, no file in bob's folder. Ended, it stays so: the same end
// again tells nothing twice.
TEST_P(UncarriedTransfersEnd, EndsWithTheReason)
{
    const UncarriedCase c = GetParam();
    // No connection can come: each side is offered a port that refuses it.
    alice.advertiseRefusedPort();
    bob.advertiseRefusedPort();
    const QString cookie = offer(10 * 8191);
    ASSERT_FALSE(cookie.isEmpty());
    if (c.accepted) {
        ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
        ASSERT_EQ(bob.link->connectRequests, 1);
    }

    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time == 0 ? "the end" : "the same end again");
        c.end(alice, bob);
        runPostedEvents();
        ASSERT_EQ(events.count(nn::kFileUploadRejected, cookie), c.aliceReason ? 1 : 0);
        ASSERT_EQ(events.count(nn::kFileDownloadFailed, cookie), c.bobReason ? 1 : 0);
    }
    if (c.aliceReason) {
        EXPECT_EQ(reasonOf(nn::kFileUploadRejected, cookie), KCLocalizedString(QLatin1String(c.aliceReason)));
        EXPECT_TRUE(alice.files->isDoneForCookie(cookie));
    }
    if (c.bobReason) {
        EXPECT_EQ(reasonOf(nn::kFileDownloadFailed, cookie), KCLocalizedString(QLatin1String(c.bobReason)));
        EXPECT_TRUE(bob.files->isDoneForCookie(cookie));
        EXPECT_TRUE(bob.files->connectingList().isEmpty());
        EXPECT_TRUE(folderEntries(bob.files->downloadPath()).isEmpty());
    }
    EXPECT_FALSE(events.has(nn::kFileDownloadCancelled, cookie));
}

INSTANTIATE_TEST_SUITE_P(Ends, UncarriedTransfersEnd, ::testing::ValuesIn(kUncarriedCases),
                         [](const auto &info) { return caseName(info.param.what); });

// Only the room and the peer named: a transfer offered in another room, or
// to another member of the room, goes on waiting for its answer.
TEST_F(RoomAndLineEnds, OtherRoomsAndMembersKeepTheirOffers)
{
    const QString cookie = offer(100);
    ASSERT_FALSE(cookie.isEmpty());
    bob.files->roomEnded(QStringLiteral("room-2"), RoomEnd::Left);
    bob.files->memberLeftRoom(kRoom, QStringLiteral("carol@parley.test"));
    alice.files->memberLeftRoom(kRoom, QStringLiteral("carol@parley.test"));
    runPostedEvents();
    EXPECT_FALSE(bob.files->isDoneForCookie(cookie));
    EXPECT_FALSE(alice.files->isDoneForCookie(cookie));
    EXPECT_FALSE(events.has(nn::kFileDownloadFailed));
    EXPECT_FALSE(events.has(nn::kFileUploadRejected));
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    EXPECT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookie); }, kTimeoutMs));
}

// --- what a connection carries

struct CarriedCase {
    const char *what;
    bool relayed;
    // At the first part received, with the transfer surely midway.
    std::function<void(TransferClient &alice, TransferClient &bob)> end;
};

void PrintTo(const CarriedCase &c, std::ostream *os) { *os << c.what; }

class CarriedTransfersGoOn : public RoomAndLineEnds, public ::testing::WithParamInterface<CarriedCase>
{
};

const CarriedCase kCarriedCases[] = {
    {"the receiver's line lost", false, [](TransferClient &, TransferClient &bob) { signOut(bob); }},
    {"the sender's line lost", false, [](TransferClient &alice, TransferClient &) { signOut(alice); }},
    {"the receiver's line lost, relayed", true, [](TransferClient &, TransferClient &bob) { signOut(bob); }},
    {"the sender's line lost, relayed", true, [](TransferClient &alice, TransferClient &) { signOut(alice); }},
    {"both lines lost", false,
     [](TransferClient &alice, TransferClient &bob) {
         signOut(alice);
         signOut(bob);
     }},
    {"each side gone from the other's room", false,
     [](TransferClient &alice, TransferClient &bob) {
         alice.files->memberLeftRoom(kRoom, bob.userID);
         bob.files->memberLeftRoom(kRoom, alice.userID);
     }},
};

// The file arrives whole and both ends report the end, as without the loss.
TEST_P(CarriedTransfersGoOn, FileArrivesWholeAndBothEndsSaySo)
{
    if (GetParam().relayed)
        useRelay();
    const QString cookie = offer(8 * 1024 * 1024 + 5);
    ASSERT_FALSE(cookie.isEmpty());
    qint64 struckAt = -1;
    const AtFirstNotice strike(nn::kFileDownloadPartReceived, cookie, [&] {
        struckAt = bob.files->entryForCookie(cookie)->ioIndex;
        GetParam().end(alice, bob);
        return true;
    });
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    const bool ended = waitUntil(
        [&] { return events.has(nn::kFileDownloadEndReceived, cookie) && events.has(nn::kFileUploadEnd, cookie); },
        kTimeoutMs);
    ASSERT_TRUE(strike.tried);
    ASSERT_LT(struckAt, 8 * 1024 * 1024 + 5) << "the end came after the last byte";
    ASSERT_TRUE(ended);
    EXPECT_EQ(sha256OfFile(downloaded(QStringLiteral("data.bin"))), sha256OfFile(source));
    EXPECT_FALSE(events.has(nn::kFileDownloadFailed, cookie));
    EXPECT_FALSE(events.has(nn::kFileUploadFailed, cookie));
    EXPECT_FALSE(events.has(nn::kFileUploadRejected, cookie));
    EXPECT_EQ(relay.joinedPairs(), GetParam().relayed ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Ends, CarriedTransfersGoOn, ::testing::ValuesIn(kCarriedCases),
                         [](const auto &info) { return caseName(info.param.what); });

// After the sign-out's reset, the user's cancel of a carried download still
// closes its connection: the sender learns it at once, rather than sending
// the rest to a client that drops it.
TEST_F(RoomAndLineEnds, CancelAfterTheSignOutStillClosesTheConnection)
{
    const QString cookie = offer(64 * 1024 * 1024);
    ASSERT_FALSE(cookie.isEmpty());
    int connectionsLeft = -1;
    const AtFirstNotice cancel(nn::kFileDownloadPartReceived, cookie, [&] {
        signOut(bob);
        const bool cancelled = bob.files->cancelDownloadFor(cookie);
        connectionsLeft = bob.p2p->liveSessionCount();
        return cancelled;
    });
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    const bool told = waitUntil([&] { return events.has(nn::kFileUploadFailed, cookie); }, kTimeoutMs);
    ASSERT_TRUE(cancel.result);
    EXPECT_EQ(connectionsLeft, 0) << "the connection was left to take the rest";
    EXPECT_TRUE(told) << "the sender was not told";
    EXPECT_FALSE(events.has(nn::kFileUploadEnd, cookie));
    EXPECT_TRUE(folderEntries(bob.files->downloadPath()).isEmpty());
}

// --- an upload whose connection failed has ended

struct AfterTheFailureCase {
    const char *what;
    // What the sender hears of the receiver (or of its own room) once its
    // upload's connection has failed.
    std::function<void(TransferClient &alice, const QString &cookie)> then;
};

void PrintTo(const AfterTheFailureCase &c, std::ostream *os) { *os << c.what; }

class AnUploadEndsOnce : public RoomAndLineEnds, public ::testing::WithParamInterface<AfterTheFailureCase>
{
};

const AfterTheFailureCase kAfterTheFailureCases[] = {
    {"the receiver seen leaving the room",
     [](TransferClient &alice, const QString &) { alice.files->memberLeftRoom(kRoom, QStringLiteral("bob@parley.test")); }},
    {"the sender's line lost", [](TransferClient &alice, const QString &) { signOut(alice); }},
    {"the sender leaving the room",
     [](TransferClient &alice, const QString &) { alice.files->roomEnded(kRoom, RoomEnd::Left); }},
    {"the receiver's refusal coming late",
     [](TransferClient &alice, const QString &cookie) { alice.files->uploadRejected(cookie); }},
};

// Bob signs out midway through his download, which closes its connection:
// alice's upload fails, and that is its one end. What she hears after it
// (bob leaving the room, her own room ending, a refusal) ends nothing more,
// nor claims the buddy left or refused a file whose connection failed first.
TEST_P(AnUploadEndsOnce, ItsFailureIsItsOnlyEnd)
{
    const QString cookie = offer(64 * 1024 * 1024);
    ASSERT_FALSE(cookie.isEmpty());
    const AtFirstNotice signOutMidway(nn::kFileDownloadPartReceived, cookie, [&] {
        signOut(bob);
        return bob.files->cancelDownloadFor(cookie);
    });
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadFailed, cookie); }, kTimeoutMs));
    ASSERT_TRUE(signOutMidway.result);

    GetParam().then(alice, cookie);
    runPostedEvents();
    EXPECT_EQ(events.count(nn::kFileUploadFailed, cookie), 1);
    EXPECT_FALSE(events.has(nn::kFileUploadRejected, cookie));
    EXPECT_FALSE(events.has(nn::kFileUploadEnd, cookie));
    EXPECT_TRUE(alice.files->isDoneForCookie(cookie));
}

INSTANTIATE_TEST_SUITE_P(Ends, AnUploadEndsOnce, ::testing::ValuesIn(kAfterTheFailureCases),
                         [](const auto &info) { return caseName(info.param.what); });

} // namespace
} // namespace room_ends
