// How long an upload waits on its receiver. The uploader sees only what the
// receiver's system (or a relay's) has taken, and no word from the receiver
// until its END. A receiver reading above the floor finishes even when its
// system took the file's tail long before it read it; one taking the bytes
// below the floor, or one that stops reading, fails the upload.
#include "HostileFixture.h"
#include "NotificationNames.h"
#include "PacedReceiver.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

namespace {

struct PaceCase
{
    const char *label;
    double timeout;     // p2p.timeout, seconds
    qint64 floor;       // p2p.floor, bytes
    qint64 size;        // of the file
    int receiveBuffer;  // the receiver's system's (0: its own, growing)
    int readRate;       // bytes a second the receiver reads
    qint64 stopAt;      // bytes read after which it reads no more (-1: never)
    bool completes;
};

class UploadPaceTest : public HostileTest, public ::testing::WithParamInterface<PaceCase>
{
protected:
    void TearDown() override { PLEndpoints::setCurrent(saved); }
    const PLEndpoints saved = PLEndpoints::current();
};

TEST_P(UploadPaceTest, TheUploadWaitsForAReceiverAboveTheFloorOnly)
{
    const PaceCase c = GetParam();
    PLEndpoints endpoints = saved;
    endpoints.p2pTimeout = c.timeout;
    endpoints.p2pFloor = c.floor;
    PLEndpoints::setCurrent(endpoints);

    const QString path = makeFile(bob.folder.path(), QStringLiteral("up.bin"), c.size);
    ASSERT_TRUE(bob.files->uploadFiles({path}, kMallory, QStringLiteral("room-1")));
    const QString cookie = bob.files->fileCookies().last();
    ASSERT_TRUE(answerConnectOffer(bob, kMallory, QStringLiteral("9:1")));

    PacedReceiver receiver;
    ASSERT_TRUE(receiver.connectTo(bob.p2p->p2pPortNo(), c.receiveBuffer));
    receiver.send(QStringLiteral("ATHC 1 %1 %2 9:1 6004 0\r\n").arg(kMallory, bob.userID).toUtf8());
    ASSERT_TRUE(receiver.waitForLine("ATHC 0 100"));
    receiver.send(QStringLiteral("FILE 2 ACCEPT %1 0\r\n").arg(cookie).toUtf8());
    ASSERT_TRUE(receiver.waitForLine("FILE 1 INFO"));
    receiver.send("FILE 3 START 0 0\r\n");
    bool endSent = false;
    const auto outcome = [&] {
        receiver.readAt(c.readRate, c.stopAt);
        if (!endSent && receiver.file.size() == c.size) {
            receiver.send("FILE 4 END 0\r\n");
            endSent = true;
        }
        return events.has(nn::kFileUploadEnd, cookie) || events.has(nn::kFileUploadFailed, cookie);
    };
    ASSERT_TRUE(waitUntil(outcome, 60000)) << receiver.taken() << " bytes read, the upload neither ended nor failed";
    EXPECT_EQ(events.has(nn::kFileUploadEnd, cookie), c.completes);
    EXPECT_EQ(events.has(nn::kFileUploadFailed, cookie), !c.completes);
    if (c.completes) {
        QFile source(path);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        EXPECT_TRUE(receiver.file == source.readAll()) << receiver.file.size() << " bytes";
    }
}

// Floors: 2 KB, 32 KB, 64 KB and 16 KB a second.
INSTANTIATE_TEST_SUITE_P(
    Paces, UploadPaceTest,
    ::testing::Values(
        // Its system takes most of the file at once and holds it: it is read
        // for seconds after the last byte was taken, many time-outs.
        PaceCase{"ReadAboveTheFloorLongAfterTheLastByteWasTaken", 2, 4096, 150000, 0, 16000, -1, true},
        // A receiver that takes bytes within every time-out, but fewer than
        // the floor.
        PaceCase{"TakenBelowTheFloor", 2, 65536, 1000000, 8192, 8000, -1, false},
        // The wait for the END is bounded: a receiver that stops reading
        // once its system has taken every byte is cut after it.
        PaceCase{"StopsReadingAfterTheLastByteWasTaken", 1, 65536, 150000, 0, 100000, 60000, false},
        PaceCase{"StopsReadingBeforeTheLastByteWasTaken", 1, 16384, 1000000, 8192, 65536, 100000, false}),
    [](const ::testing::TestParamInfo<PaceCase> &info) { return std::string(info.param.label); });

} // namespace
