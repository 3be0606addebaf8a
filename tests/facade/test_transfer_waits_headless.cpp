// How long parley-headless clients wait on each other's transfers, over the
// in-process local service and its relay: an upload to a receiver reading
// slowly behind the relay, downloads whose sender never connects (signed
// out, stopped, or late to join the relay), and a folder of files offered at
// once past the offers shown at a time.
#include "FacadeFixture.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "FileRelayServer.h"
#include "HeadlessPeer.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "TransferHeadlessSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <csignal>
#include <optional>

using namespace facade::test;
using parley::test::waitUntil;
namespace nn = parley::notifications;

namespace {

const QString kCarol = QStringLiteral("carol@parley.test");

class TransferWaitsTest : public FacadeTest
{
protected:
    // An endpoints file of these lines.
    QString endpoints(const QByteArray &lines)
    {
        auto file = std::make_unique<QTemporaryFile>();
        file->open();
        file->write(lines);
        file->close();
        const QString path = file->fileName();
        mEndpointFiles.push_back(std::move(file));
        return path;
    }
    static QString roomOf(HeadlessPeer &opener, HeadlessPeer &invited, const QString &invitedID)
    {
        if (!opener.waitFor(nn::kLoginCompleted) || !invited.waitFor(nn::kLoginCompleted))
            return QString();
        return openRoom(opener, invited, invitedID);
    }
    // `from` offers `to` the files in the room; answers the cookies `to` is
    // shown in its first notice of them.
    static QStringList offer(HeadlessPeer &from, HeadlessPeer &to, const QString &toID, const QString &key,
                             const QStringList &paths)
    {
        QString line = QStringLiteral("file-offer %1 %2").arg(key, toID);
        for (const QString &path : paths)
            line += QStringLiteral(" \"%1\"").arg(path);
        const qsizetype before = to.posted(nn::kFileDownloadRequestReceived);
        from.command(line);
        if (!waitUntil([&] { return to.posted(nn::kFileDownloadRequestReceived) > before; }, kTimeoutMs))
            return {};
        return shown(to).mid(int(shownCountBefore(to, before)));
    }
    // Every file cookie `client` was shown, in order.
    static QStringList shown(HeadlessPeer &client)
    {
        QStringList cookies;
        for (const QJsonObject &line : client.lines()) {
            if (line.value(QStringLiteral("name")).toString() != QLatin1String(nn::kFileDownloadRequestReceived))
                continue;
            for (const QJsonValue &cookie :
                 line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("fileCookies")).toArray())
                cookies.append(cookie.toString());
        }
        return cookies;
    }
    // The cookies shown in the first `notices` notices.
    static qsizetype shownCountBefore(HeadlessPeer &client, qsizetype notices)
    {
        qsizetype count = 0;
        for (const QJsonObject &line : client.lines()) {
            if (line.value(QStringLiteral("name")).toString() != QLatin1String(nn::kFileDownloadRequestReceived))
                continue;
            if (notices-- == 0)
                break;
            count += line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("fileCookies")).toArray().size();
        }
        return count;
    }
    static QStringList filesIn(const QTemporaryDir &folder)
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir aliceFolder;
    QTemporaryDir bobFolder;
    QTemporaryDir carolFolder;

private:
    std::vector<std::unique_ptr<QTemporaryFile>> mEndpointFiles;
};

// Alice uploads to bob through the relay, whose line to bob is slow: the
// relay takes her whole file at once and passes it on at the line's pace.
// Bob reads above her floor (2 KB, or 32 KB, a second), and the file
// arrives, long after alice's last byte left and many of her time-outs
// later; a bob who stops reading (his process stopped) fails her upload
// once her wait for his END is over.
struct SlowRelayCase
{
    const char *name;
    const char *floor;  // alice's p2p.floor (p2p.timeout is 1 s)
    int rate;           // the relay's line to bob, bytes a second
    bool bobStops;
};

class SlowRelayTest : public TransferWaitsTest, public ::testing::WithParamInterface<SlowRelayCase>
{
};

TEST_P(SlowRelayTest, AnUploadWaitsForTheEndOfAReaderAboveTheFloorBehindTheRelay)
{
    const SlowRelayCase c = GetParam();
    ASSERT_TRUE(startService({QStringLiteral("throttle:FRIN:%1").arg(c.rate)}));
    ClosingServer closing;
    const QString blocked = QString::number(closing.serverPort());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"),
                       {QStringLiteral("--p2p-fixed-port"), blocked, QStringLiteral("--endpoints"),
                        endpoints(QByteArray("p2p.timeout = 1\np2p.floor = ") + c.floor + "\n")});
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"),
                     {QStringLiteral("--p2p-fixed-port"), blocked, QStringLiteral("--download-folder"), bobFolder.path(),
                      QStringLiteral("--relay-after"), QStringLiteral("0.2")});
    const QString key = roomOf(alice, bob, kBob);
    ASSERT_FALSE(key.isEmpty());
    const QString path = makeFile(aliceFolder.path(), QStringLiteral("slow.bin"), 150000);
    const QStringList cookies = offer(alice, bob, kBob, key, {path});
    ASSERT_EQ(cookies.size(), 1);
    const QString cookie = cookies.first();
    bob.command(QStringLiteral("file-accept \"%1\"").arg(cookie));
    ASSERT_TRUE(waitUntil([&] { return mService->fileRelayJoins() == 1; }, kTimeoutMs));
    if (c.bobStops) {
        ASSERT_TRUE(bob.waitFor(nn::kFileDownloadPartReceived, with("fileCookie", cookie), kTimeoutMs));
        Frozen stopped(bob.pid());
        EXPECT_TRUE(alice.waitFor(nn::kFileUploadFailed, with("fileCookie", cookie), 60000));
        EXPECT_EQ(alice.posted(nn::kFileUploadEnd), 0);
        return;
    }
    EXPECT_TRUE(bob.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", cookie), 60000));
    EXPECT_TRUE(alice.waitFor(nn::kFileUploadEnd, with("fileCookie", cookie), kTimeoutMs));
    EXPECT_EQ(alice.posted(nn::kFileUploadFailed), 0);
    EXPECT_EQ(sha256(QDir(bobFolder.path()).filePath(QStringLiteral("slow.bin"))), sha256(path));
}

INSTANTIATE_TEST_SUITE_P(
    Readers, SlowRelayTest,
    ::testing::Values(SlowRelayCase{"ReadsAboveTheFloor", "2048", 20000, false},
                      SlowRelayCase{"StopsReading", "32768", 64000, true}),
    [](const ::testing::TestParamInfo<SlowRelayCase> &info) { return std::string(info.param.name); });

// Bob offers alice a file and then cannot connect: he signs out, or his
// process stops. Alice accepts: she asks him for a connection, then for the
// relay, and at her deadline after that (1 s here) the download fails, its
// reserved name and temporary file are gone, and bob is told.
enum class Gone { SignedOut, Stopped };

class SenderGoneTest : public TransferWaitsTest, public ::testing::WithParamInterface<Gone>
{
};

TEST_P(SenderGoneTest, TheDownloadFailsAtTheDeadlineAfterTheRelayRequest)
{
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"),
                       {QStringLiteral("--download-folder"), aliceFolder.path(), QStringLiteral("--relay-after"),
                        QStringLiteral("0.2"), QStringLiteral("--endpoints"), endpoints("p2p.relay.timeout = 1\n")});
    std::optional<HeadlessPeer> bob;
    bob.emplace(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    const QString key = roomOf(*bob, alice, kAlice);
    ASSERT_FALSE(key.isEmpty());
    const QStringList cookies =
        offer(*bob, alice, kAlice, key, {makeFile(bobFolder.path(), QStringLiteral("gone.bin"), 5000)});
    ASSERT_EQ(cookies.size(), 1);
    std::optional<Frozen> stopped;
    if (GetParam() == Gone::SignedOut)
        bob.reset();
    else
        stopped.emplace(bob->pid());

    alice.command(QStringLiteral("file-accept \"%1\"").arg(cookies.first()));
    EXPECT_TRUE(alice.waitFor(nn::kFileDownloadFailed, with("fileCookie", cookies.first()), kTimeoutMs));
    EXPECT_LE(mService->fileRelay()->announcedDownloads(), 1) << "the relay was asked for once";
    EXPECT_TRUE(filesIn(aliceFolder).isEmpty()) << filesIn(aliceFolder).join(QLatin1Char(' ')).toStdString();
    if (stopped) {
        stopped->thaw();
        EXPECT_TRUE(bob->waitFor(nn::kFileUploadRejected, with("fileCookie", cookies.first()), kTimeoutMs));
    }
}

INSTANTIATE_TEST_SUITE_P(Senders, SenderGoneTest, ::testing::Values(Gone::SignedOut, Gone::Stopped),
                         [](const ::testing::TestParamInfo<Gone> &info) {
                             return std::string(info.param == Gone::SignedOut ? "SignedOut" : "Stopped");
                         });

// Five files from bob, whose process stops, hold every place a download may
// wait for its connection in; carol's file, accepted after them, starts once
// they have failed at their deadline, and arrives.
TEST_F(TransferWaitsTest, FiveDownloadsWhoseSenderStoppedHoldTheSixthOnlyUntilTheirDeadline)
{
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"),
                       {QStringLiteral("--download-folder"), aliceFolder.path(), QStringLiteral("--relay-after"),
                        QStringLiteral("0.2"), QStringLiteral("--endpoints"), endpoints("p2p.relay.timeout = 1\n")});
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    HeadlessPeer carol(mService->dispatchPort(), kCarol, QStringLiteral("carol-pw"));
    const QString bobsRoom = roomOf(bob, alice, kAlice);
    ASSERT_FALSE(bobsRoom.isEmpty());
    const QString carolsRoom = roomOf(carol, alice, kAlice);
    ASSERT_FALSE(carolsRoom.isEmpty());
    QStringList paths;
    for (int i = 1; i <= 5; ++i)
        paths << makeFile(bobFolder.path(), QStringLiteral("stopped%1.bin").arg(i), 1000 + i);
    const QStringList bobs = offer(bob, alice, kAlice, bobsRoom, paths);
    ASSERT_EQ(bobs.size(), 5);
    const QString carolsPath = makeFile(carolFolder.path(), QStringLiteral("sixth.bin"), 3 * 8191 + 3);
    const QStringList carols = offer(carol, alice, kAlice, carolsRoom, {carolsPath});
    ASSERT_EQ(carols.size(), 1);

    Frozen stopped(bob.pid());
    for (const QString &cookie : bobs + carols)
        alice.command(QStringLiteral("file-accept \"%1\"").arg(cookie));
    for (const QString &cookie : bobs)
        EXPECT_TRUE(alice.waitFor(nn::kFileDownloadFailed, with("fileCookie", cookie), kTimeoutMs));
    EXPECT_TRUE(alice.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", carols.first()), kTimeoutMs));
    EXPECT_TRUE(carol.waitFor(nn::kFileUploadEnd, with("fileCookie", carols.first()), kTimeoutMs));
    EXPECT_EQ(sha256(QDir(aliceFolder.path()).filePath(QStringLiteral("sixth.bin"))), sha256(carolsPath));
    EXPECT_EQ(filesIn(aliceFolder), QStringList{QStringLiteral("sixth.bin")});
}

// Neither can reach the other directly, and bob joins the relay late, when
// alice's relay connection has waited for him far past her p2p.timeout (his
// process stopped meanwhile), but within her deadline after the relay
// request: the file arrives.
TEST_F(TransferWaitsTest, ASenderJoiningTheRelayLateButWithinTheDeadlineGetsThrough)
{
    ASSERT_TRUE(startService());
    ClosingServer closing;
    const QString blocked = QString::number(closing.serverPort());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"),
                       {QStringLiteral("--p2p-fixed-port"), blocked, QStringLiteral("--download-folder"),
                        aliceFolder.path(), QStringLiteral("--relay-after"), QStringLiteral("0.2"),
                        QStringLiteral("--endpoints"), endpoints("p2p.timeout = 0.5\np2p.relay.timeout = 60\n")});
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"),
                     {QStringLiteral("--p2p-fixed-port"), blocked});
    const QString key = roomOf(bob, alice, kAlice);
    ASSERT_FALSE(key.isEmpty());
    const QString path = makeFile(bobFolder.path(), QStringLiteral("late.bin"), 2 * 8191 + 9);
    const QStringList cookies = offer(bob, alice, kAlice, key, {path});
    ASSERT_EQ(cookies.size(), 1);
    {
        Frozen late(bob.pid());
        alice.command(QStringLiteral("file-accept \"%1\"").arg(cookies.first()));
        ASSERT_TRUE(waitUntil([&] { return mService->fileRelay()->announcedDownloads() == 1; }, kTimeoutMs));
        // Bob is late by several of alice's time-outs.
        QElapsedTimer since;
        since.start();
        waitUntil([&] { return since.elapsed() >= 2500; }, 5000);
    }
    EXPECT_TRUE(alice.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", cookies.first()), kTimeoutMs));
    EXPECT_TRUE(bob.waitFor(nn::kFileUploadEnd, with("fileCookie", cookies.first()), kTimeoutMs));
    EXPECT_EQ(sha256(QDir(aliceFolder.path()).filePath(QStringLiteral("late.bin"))), sha256(path));
    EXPECT_EQ(alice.posted(nn::kFileDownloadFailed), 0);
}

// Bob offers alice a folder of 250 files at once. She is shown the first
// ones, as many as are shown of one buddy at a time; the rest wait unseen,
// none is refused, and each she answers lets the next one be shown, in
// order, until she has seen all 250. Bob hears a refusal only of the files
// alice refused.
TEST_F(TransferWaitsTest, AFolderOfFilesOfferedAtOnceIsShownInTurnAndNoneRefused)
{
    using parley::PLFileTransferManager;
    constexpr int kFiles = 250;
    constexpr int kShown = PLFileTransferManager::kMaxPendingOffersPerBuddy;
    static_assert(kFiles > kShown && kFiles <= PLFileTransferManager::kMaxHeldOffersPerBuddy);
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"),
                       {QStringLiteral("--download-folder"), aliceFolder.path()});
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    const QString key = roomOf(bob, alice, kAlice);
    ASSERT_FALSE(key.isEmpty());
    QStringList paths;
    for (int i = 0; i < kFiles; ++i)
        paths << makeFile(bobFolder.path(), QStringLiteral("file%1.txt").arg(i, 3, 10, QLatin1Char('0')), 1 + i % 7);
    ASSERT_FALSE(offer(bob, alice, kAlice, key, paths).isEmpty());
    const auto sent = bob.waitFor(nn::kFileUploadRequestSent);
    ASSERT_TRUE(sent);
    QStringList offered;
    for (const QVariant &cookie : sent->value(QStringLiteral("fileCookies")).toList())
        offered << cookie.toString();
    ASSERT_EQ(offered.size(), kFiles);
    ASSERT_TRUE(alice.caughtUp());
    EXPECT_EQ(shown(alice), offered.mid(0, kShown));

    // Alice refuses the first ten and accepts the next 40: fifty more shown.
    for (int i = 0; i < 50; ++i)
        alice.command(QStringLiteral("%1 \"%2\"").arg(i < 10 ? QStringLiteral("file-refuse") : QStringLiteral("file-accept"),
                                                      offered[i]));
    EXPECT_TRUE(waitUntil([&] { return shown(alice).size() == kFiles; }, kTimeoutMs)) << shown(alice).size();
    EXPECT_EQ(shown(alice), offered);
    for (int i = 10; i < 50; ++i)
        EXPECT_TRUE(alice.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", offered[i]), kTimeoutMs)) << i;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(bob.waitFor(nn::kFileUploadRejected, with("fileCookie", offered[i]), kTimeoutMs)) << i;
    ASSERT_TRUE(bob.caughtUp());
    EXPECT_EQ(bob.posted(nn::kFileUploadRejected), 10);
}

} // namespace
