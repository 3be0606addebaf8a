// What one buddy's offers may hold: at most a bounded number of them wait for
// the user's answer; further ones are refused to the buddy, with one log
// line, until the user answers some. The relay clock runs only while a
// download waits for its connection, and looks at nothing else.
#include "../LogCapture.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "TransferClient.h"

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

namespace {

constexpr int kCap = PLFileTransferManager::kMaxPendingOffersPerBuddy;

// Plays the account session and the chat rooms: records what the manager
// sends the buddies.
class RecordingLink : public PLTransferSessionLink, public PLTransferChatLink
{
public:
    bool requestTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool acceptTransferFiles(const QVariantList &, const QString &, const QString &) override { return true; }
    bool rejectTransferFile(const QVariantMap &file, const QString &sessionKey, const QString &userID) override
    {
        refused << QStringLiteral("%1 %2 %3").arg(userID, sessionKey, file.value(QStringLiteral("fileCookie")).toString());
        return true;
    }
    bool cancelUploadFile(const QVariantMap &, const QString &, const QString &) override { return true; }
    bool requestP2PConnectToUser(const QString &, const QString &, const QString &) override { return true; }
    void requestFRInfo(const QString &, const QString &fileCookie) override { relayRequests << fileCookie; }
    void requestFRConnectForFRCookie(const QString &) override {}

    QStringList refused;
    QStringList relayRequests;
};

// An offer of `count` files from `buddy`, cookies "<buddy>:<first + i>".
QVariantMap offer(const QString &buddy, int first, int count)
{
    QVariantList files;
    for (int i = first; i < first + count; ++i)
        files.append(QVariantMap{{QStringLiteral("cookie"), QStringLiteral("%1:%2").arg(buddy).arg(i)},
                                 {QStringLiteral("fileName"), QStringLiteral("f%1.txt").arg(i)},
                                 {QStringLiteral("fileSize"), 10}});
    return {{QStringLiteral("sessionKey"), QStringLiteral("room-") + buddy},
            {QStringLiteral("userID"), buddy},
            {QStringLiteral("dpKey"), QStringLiteral("dp")},
            {QStringLiteral("fileInfos"), files}};
}

class OfferBoundsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bob.files->setSession(&link);
        bob.files->setChatLink(&link);
    }
    int offered() const { return int(bob.files->fileCookies().size()); }

    TransferClient bob{QStringLiteral("bob@parley.test")};
    RecordingLink link;
    TransferEvents events;
};

} // namespace

TEST_F(OfferBoundsTest, OffersPastTheBoundOfOneBuddyAreRefusedToIt)
{
    LogCapture log;
    const QString mallory = QStringLiteral("mallory@parley.test");
    bob.files->downloadRequestReceived(offer(mallory, 0, kCap + 50));
    EXPECT_EQ(offered(), kCap);
    ASSERT_EQ(link.refused.size(), 50);
    EXPECT_EQ(link.refused.first(), QStringLiteral("%1 room-%1 %1:%2").arg(mallory).arg(kCap));
    for (int i = 0; i < 10; ++i)
        bob.files->downloadRequestReceived(offer(mallory, 1000 + i, 1));
    EXPECT_EQ(offered(), kCap);
    EXPECT_EQ(link.refused.size(), 60);
    EXPECT_EQ(log.count(QStringLiteral("file offers from mallory@parley.test refused")), 1);

    // Another buddy's offers are its own.
    bob.files->downloadRequestReceived(offer(QStringLiteral("carol@parley.test"), 0, 1));
    EXPECT_EQ(offered(), kCap + 1);

    // Each offer the user answers makes room for one more.
    ASSERT_TRUE(bob.files->rejectDownloadFor(mallory + QStringLiteral(":0")));
    ASSERT_TRUE(bob.files->acceptDownloadFor(mallory + QStringLiteral(":1")));
    const int refusedBefore = int(link.refused.size()) + 1; // the user's own refusal of :0
    bob.files->downloadRequestReceived(offer(mallory, 2000, 3));
    EXPECT_EQ(offered(), kCap + 3);
    EXPECT_EQ(link.refused.size(), refusedBefore);
    EXPECT_EQ(link.refused.last(), QStringLiteral("%1 room-%1 %1:2002").arg(mallory));
    EXPECT_EQ(log.count(QStringLiteral("file offers from mallory@parley.test refused")), 2);
}

// A buddy who offers files and cancels them without end, and the user's own
// offers cancelled: the records of what ended are kept to a bound, the
// oldest forgotten first; what has not ended is never forgotten, however old.
TEST_F(OfferBoundsTest, RecordsOfEndedOffersAreBounded)
{
    constexpr int kKept = PLFileTransferManager::kEndedRemembered;
    const QString mallory = QStringLiteral("mallory@parley.test");
    bob.files->downloadRequestReceived(offer(QStringLiteral("carol@parley.test"), 0, 1));
    const QString waiting = QStringLiteral("carol@parley.test:0");
    const QString source = makeFile(bob.folder.path(), QStringLiteral("offered.bin"), 10);
    int most = 0;
    for (int i = 0; i < 10 * kKept; ++i) {
        bob.files->downloadRequestReceived(offer(mallory, i, 1));
        bob.files->downloadCancelled(QStringLiteral("%1:%2").arg(mallory).arg(i));
        if (i % 10 == 0) {
            ASSERT_TRUE(bob.files->uploadFiles({source}, mallory, QStringLiteral("room")));
            ASSERT_TRUE(bob.files->cancelUploadFor(bob.files->fileCookies().last()));
        }
        most = qMax(most, offered());
    }
    EXPECT_LE(most, 2 * kKept + 2);
    EXPECT_FALSE(bob.files->fileInfoForCookie(waiting).isEmpty()) << "an offer still waiting is forgotten";
    EXPECT_TRUE(bob.files->fileInfoForCookie(mallory + QStringLiteral(":0")).isEmpty());
    EXPECT_FALSE(bob.files->fileInfoForCookie(QStringLiteral("%1:%2").arg(mallory).arg(10 * kKept - 1)).isEmpty());
    // What the user has not answered still is answered.
    EXPECT_TRUE(bob.files->acceptDownloadFor(waiting));
}

// Ten thousand offers waiting for an answer cost the relay clock nothing: it
// starts with the first download that waits for its connection and stops
// once none does.
TEST_F(OfferBoundsTest, TheRelayClockRunsOnlyForDownloadsWaitingForTheirConnection)
{
    bob.files->setRelayDelayTicks(2);
    for (int b = 0; b < 10000 / kCap; ++b)
        bob.files->downloadRequestReceived(offer(QStringLiteral("b%1@parley.test").arg(b), 0, kCap));
    ASSERT_EQ(offered(), 10000);
    EXPECT_FALSE(bob.files->isTicking());

    const QString cookie = QStringLiteral("b7@parley.test:3");
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    EXPECT_EQ(bob.files->connectingList(), QStringList{cookie});
    EXPECT_TRUE(bob.files->isTicking());
    for (int tick = 0; tick < 3; ++tick)
        bob.files->timeTick();
    EXPECT_EQ(link.relayRequests, QStringList{cookie});

    ASSERT_TRUE(bob.files->cancelDownloadFor(cookie));
    bob.files->timeTick();
    EXPECT_FALSE(bob.files->isTicking());
}
