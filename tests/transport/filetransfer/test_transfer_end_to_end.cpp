// Two clients in one process exchange files over loopback, directly and
// through the local service's relay.
#include "FileRelayServer.h"
#include "FileTransfer/PLP2PSession.h"
#include "FileTransfer/PLRelayAttempts.h"
#include "NotificationNames.h"
#include "ManualClock.h"
#include "TestSupport.h"
#include "TransferClient.h"
#include "TransferPairTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

namespace {

constexpr int kTransferTimeoutMs = 30000;

using TransferTest = TransferPairTest;

struct SizeCase
{
    qint64 size;
    bool relayed;
};

class TransferSizeTest : public TransferTest, public ::testing::WithParamInterface<SizeCase>
{
};

// Each case offers one file of the given size and passes only if bob's copy hashes the same as
// alice's, exactly one download end is reported for it, neither side reports a failure, and
// data.bin is the only entry left in bob's download folder.
TEST_P(TransferSizeTest, FileArrivesIdentical)
{
    const SizeCase c = GetParam();
    if (c.relayed)
        useRelay();
    const QString source = makeFile(alice.folder.path(), QStringLiteral("data.bin"), c.size);
    const QStringList cookies = offer({source});
    ASSERT_EQ(cookies.size(), 1);
    const QString cookie = cookies.first();
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    // Both ends are awaited, not just bob's, so that the upload's end notice is checked too before
    // anything is asserted.
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookie) && events.has(nn::kFileUploadEnd, cookie); },
                          kTransferTimeoutMs));
    EXPECT_EQ(sha256OfFile(downloaded(QStringLiteral("data.bin"))), sha256OfFile(source));
    EXPECT_EQ(events.count(nn::kFileDownloadEndReceived, cookie), 1);
    EXPECT_FALSE(events.has(nn::kFileDownloadFailed, cookie));
    EXPECT_FALSE(events.has(nn::kFileUploadFailed, cookie));
    EXPECT_EQ(folderEntries(bob.files->downloadPath()), QStringList{QStringLiteral("data.bin")});
    // A direct case that fell back to asking for a relay fails here, and a relayed case must ask
    // exactly once and join exactly one pair at the relay.
    EXPECT_EQ(bob.link->relayRequests, c.relayed ? 1 : 0);
    EXPECT_EQ(relay.joinedPairs(), c.relayed ? 1 : 0);
    // Once finished, the download must no longer sit in the connecting list, or it would keep
    // holding one of the slots.
    EXPECT_TRUE(bob.files->connectingList().isEmpty());
}

// Every size runs once direct and once relayed, fourteen cases in all; the name lambda turns
// SizeCase{8191, true} into "Relayed_8191_bytes".
INSTANTIATE_TEST_SUITE_P(Sizes, TransferSizeTest,
                         ::testing::Values(SizeCase{0, false}, SizeCase{1, false}, SizeCase{8190, false},
                                           SizeCase{8191, false}, SizeCase{8192, false}, SizeCase{3 * 8191, false},
                                           SizeCase{3 * 1024 * 1024 + 123, false}, SizeCase{0, true},
                                           SizeCase{1, true}, SizeCase{8190, true}, SizeCase{8191, true},
                                           SizeCase{8192, true}, SizeCase{3 * 8191, true},
                                           SizeCase{3 * 1024 * 1024 + 123, true}),
                         [](const auto &info) {
                             return (info.param.relayed ? "Relayed_" : "Direct_") + std::to_string(info.param.size) + "_bytes";
                         });

// The bool parameter is true for the relayed path and false for the direct one.
class TransferPathTest : public TransferTest, public ::testing::WithParamInterface<bool>
{
};

// The handshake's lines go one behind another before the peer answers
// (ATHC 100, then FILE ACCEPT): held for the peer's delayed ACK, the second
// stalled every transfer by 40 ms. Both ends' connections send at once.
TEST_P(TransferPathTest, ConnectionsSendShortLinesAtOnce)
{
    if (GetParam())
        useRelay();
    const QString cookie = offer({makeFile(alice.folder.path(), QStringLiteral("data.bin"), 1024 * 1024)}).first();
    // Looks the transfer up by cookie and then its session by the entry's key; if either is
    // missing it answers false, so a session already gone counts as not sending at once.
    const auto lowDelay = [&](TransferClient &client) {
        const FileTransferInfo *entry = client.files->entryForCookie(cookie);
        PLP2PSession *session = entry ? client.p2p->sessionForKey(entry->p2pSessionKey) : nullptr;
        return session && session->mySocket()->isLowDelay();
    };
    bool bobLowDelay = false;
    bool aliceLowDelay = false;
    // The probe runs at the first part received, while both ends' sessions are surely still live.
    AtFirstNotice atFirstData(nn::kFileDownloadPartReceived, cookie, [&] {
        bobLowDelay = lowDelay(bob);
        aliceLowDelay = lowDelay(alice);
        return true;
    });
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookie); }, kTransferTimeoutMs));
    // `tried` tells a probe that never ran apart from one that ran and found the flag off.
    ASSERT_TRUE(atFirstData.tried);
    EXPECT_TRUE(bobLowDelay);
    EXPECT_TRUE(aliceLowDelay);
}

INSTANTIATE_TEST_SUITE_P(Paths, TransferPathTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Relayed" : "Direct"; });

// A buddy's relay hand-over failed (its relay was gone); a minute later
// its download goes through the relay all the same.
TEST_F(TransferTest, ARelayedDownloadGoesAMinuteAfterAFailedHandOver)
{
    // Alice's peer-to-peer manager reads its time from this clock, so the minute below passes
    // without waiting.
    parley::test::ManualClock clock;
    alice.p2p->setClock(&clock);
    useRelay();
    const QString source = makeFile(alice.folder.path(), QStringLiteral("retried.bin"), 3 * 8191 + 7);
    const QStringList cookies = offer({source});
    ASSERT_EQ(cookies.size(), 1);
    // Alice is made to hand a relayed session over to a loopback port that refuses connections, so
    // the hand-over fails against bob as its buddy.
    ASSERT_TRUE(alice.p2p->createConnectSession({{QStringLiteral("p2pCookie"), QStringLiteral("gone:1")},
                                                 {QStringLiteral("myID"), alice.userID},
                                                 {QStringLiteral("buddyID"), bob.userID},
                                                 {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                                 {QStringLiteral("portNo"), refusedLoopbackPort()},
                                                 {QStringLiteral("isSender"), true},
                                                 {QStringLiteral("frCookie"), QStringLiteral("fr-gone")},
                                                 {QStringLiteral("subCmd"), QStringLiteral("FR")}}));
    // Waiting until the failed session is gone makes sure its failure has been taken in before the
    // clock moves on.
    ASSERT_TRUE(waitUntil([&] { return alice.p2p->liveSessionCount() == 0; }));
    // Advancing by 60 000 ms, one minute, must clear the pause the failure caused; joinedPairs()
    // of 1 shows the download then really went through the relay.
    clock.advance(std::chrono::milliseconds(60 * 1000));
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookies.first()));
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookies.first())
                                    && events.has(nn::kFileUploadEnd, cookies.first()); },
                          kTransferTimeoutMs));
    EXPECT_EQ(sha256OfFile(downloaded(QStringLiteral("retried.bin"))), sha256OfFile(source));
    EXPECT_EQ(relay.joinedPairs(), 1);
}

// A user sends a friend file after file through the relay, more of them
// within a minute than failed hand-overs pause a peer for: hand-overs that
// carried their file count for nothing, and every file goes.
TEST_F(TransferTest, RelayedDownloadsOneAfterAnotherAllGo)
{
    // The stopped clock never advances, so every hand-over falls in the same instant and nothing
    // counted against bob could expire between files.
    const parley::test::ManualClock stopped;
    alice.p2p->setClock(&stopped);
    useRelay();
    // Two more files than the failures that pause a peer: if a successful hand-over were counted
    // as a failure, the last files would be held back and never arrive.
    constexpr int kFiles = PLRelayAttempts::kMaxFailuresPerPeer + 2;
    for (int i = 0; i < kFiles; ++i) {
        SCOPED_TRACE(i);
        const QString name = QStringLiteral("relayed-%1.bin").arg(i);
        const QString source = makeFile(alice.folder.path(), name, 8191 + i);
        const QStringList cookies = offer({source});
        ASSERT_EQ(cookies.size(), 1);
        ASSERT_TRUE(bob.files->acceptDownloadFor(cookies.first()));
        ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookies.first())
                                        && events.has(nn::kFileUploadEnd, cookies.first()); },
                              kTransferTimeoutMs));
        EXPECT_EQ(sha256OfFile(downloaded(name)), sha256OfFile(source));
        // The next offer waits until alice's sessions have closed, so each file gets a hand-over
        // of its own.
        ASSERT_TRUE(waitUntil([&] { return alice.p2p->liveSessionCount() == 0; }));
    }
    // One joined pair per file shows that no file went direct or reused another file's pair.
    EXPECT_EQ(relay.joinedPairs(), kFiles);
}

TEST_F(TransferTest, RefusedOfferIsReportedToTheUploader)
{
    const QStringList cookies = offer({makeFile(alice.folder.path(), QStringLiteral("no.bin"), 100)});
    // Refusing must reach alice as a rejected upload, while bob never asks for a connection and
    // writes nothing to his folder.
    ASSERT_TRUE(bob.files->rejectDownloadFor(cookies.first()));
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadRejected, cookies.first()); }));
    EXPECT_TRUE(events.has(nn::kFileDownloadRejected, cookies.first()));
    EXPECT_EQ(bob.link->connectRequests, 0);
    EXPECT_TRUE(folderEntries(bob.files->downloadPath()).isEmpty());
}

TEST_F(TransferTest, DownloadCancelledMidwayLeavesNoFile)
{
    const QStringList cookies = offer({makeFile(alice.folder.path(), QStringLiteral("big.bin"), 8 * 1024 * 1024)});
    const QString cookie = cookies.first();
    // The cancel is issued from inside the first part-received notice, so the download is surely
    // midway; its return value is kept in `result`.
    AtFirstNotice cancel(nn::kFileDownloadPartReceived, cookie,
                               [&] { return bob.files->cancelDownloadFor(cookie); });
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    ASSERT_TRUE(waitUntil([&] { return cancel.tried; }, kTransferTimeoutMs));
    ASSERT_TRUE(cancel.result);
    EXPECT_TRUE(events.has(nn::kFileDownloadCancelled, cookie));
    // Closing bob's connection is how alice learns of it: her upload fails rather than ending.
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadFailed, cookie); }, kTransferTimeoutMs));
    EXPECT_FALSE(events.has(nn::kFileDownloadEndReceived, cookie));
    EXPECT_FALSE(events.has(nn::kFileUploadEnd, cookie));
    EXPECT_TRUE(folderEntries(bob.files->downloadPath()).isEmpty());
    // The entry outlives the cancel and keeps its isCancelled flag for the user interface to read.
    EXPECT_TRUE(bob.files->fileInfoForCookie(cookie).value(QStringLiteral("isCancelled")).toBool());
}

TEST_F(TransferTest, UploadCancelledMidwayFailsTheDownload)
{
    const QStringList cookies = offer({makeFile(alice.folder.path(), QStringLiteral("big.bin"), 8 * 1024 * 1024)});
    const QString cookie = cookies.first();
    // Here it is alice who cancels, at her first part sent.
    AtFirstNotice cancel(nn::kFileUploadPartSent, cookie, [&] { return alice.files->cancelUploadFor(cookie); });
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    ASSERT_TRUE(waitUntil([&] { return cancel.tried; }, kTransferTimeoutMs));
    ASSERT_TRUE(cancel.result);
    EXPECT_TRUE(events.has(nn::kFileUploadCancelled, cookie));
    // Bob hears it twice over (the whisper and the closed connection); one report.
    ASSERT_TRUE(waitUntil([&] {
        return events.has(nn::kFileDownloadFailed, cookie) || events.has(nn::kFileDownloadCancelled, cookie);
    }, kTransferTimeoutMs));
    // Whichever of the two notices bob sees first, the sum must be exactly one, so the second way
    // of hearing it reports nothing more.
    EXPECT_EQ(events.count(nn::kFileDownloadFailed, cookie) + events.count(nn::kFileDownloadCancelled, cookie), 1);
    EXPECT_FALSE(events.has(nn::kFileDownloadEndReceived, cookie));
    EXPECT_TRUE(folderEntries(bob.files->downloadPath()).isEmpty());
}

// Six accepted downloads overflow the connecting slots: five connect at once and the sixth waits
// until one of them finishes.
TEST_F(TransferTest, SixthDownloadWaitsForASlotAndAllArrive)
{
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths.append(makeFile(alice.folder.path(), QStringLiteral("f%1.bin").arg(i), 20000 + i));
    const QStringList cookies = offer(paths);
    ASSERT_EQ(cookies.size(), 6);
    for (const QString &cookie : cookies)
        ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    EXPECT_EQ(bob.files->connectingList().size(), 5);
    EXPECT_EQ(bob.files->waitingList(), QStringList{cookies.last()});
    ASSERT_TRUE(waitUntil([&] { return events.count(nn::kFileDownloadEndReceived) == 6; }, kTransferTimeoutMs));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sha256OfFile(downloaded(QStringLiteral("f%1.bin").arg(i))), sha256OfFile(paths[i]));
    // Transfers side by side: each notice names its own file, a chunk each.
    ASSERT_TRUE(waitUntil([&] { return events.count(nn::kFileUploadPartSent) == 6 * 3; }, kTransferTimeoutMs));
    for (const QString &cookie : cookies) {
        EXPECT_EQ(events.count(nn::kFileDownloadEndReceived, cookie), 1);
        EXPECT_EQ(events.count(nn::kFileDownloadPartReceived, cookie), 3);
        EXPECT_EQ(events.count(nn::kFileUploadPartSent, cookie), 3);
    }
}

// With both ports refused, none of the five connecting downloads ever finishes, so only a cancel
// can free a slot.
TEST_F(TransferTest, CancelledDownloadLeavesTheQueueSoTheSixthStarts)
{
    // No connection ever comes up, so the five stay "connecting".
    alice.advertiseRefusedPort();
    bob.advertiseRefusedPort();
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths.append(makeFile(alice.folder.path(), QStringLiteral("q%1.bin").arg(i), 10));
    const QStringList cookies = offer(paths);
    for (const QString &cookie : cookies)
        ASSERT_TRUE(bob.files->acceptDownloadFor(cookie));
    ASSERT_EQ(bob.files->waitingList().size(), 1);
    // Cancelling the third download frees its slot, and the waiting sixth must move into
    // connecting at once.
    ASSERT_TRUE(bob.files->cancelDownloadFor(cookies[2]));
    EXPECT_FALSE(bob.files->connectingList().contains(cookies[2]));
    EXPECT_TRUE(bob.files->waitingList().isEmpty());
    EXPECT_TRUE(bob.files->connectingList().contains(cookies[5]));
    // And the cancelled one never asks for a relay.
    bob.files->setRelayDelayTicks(10);
    for (int tick = 0; tick < 11; ++tick)
        bob.files->timeTick();
    EXPECT_EQ(bob.link->relayRequests, 5);
}

TEST_F(TransferTest, RelayIsRequestedOnceAtTheEleventhTick)
{
    alice.advertiseRefusedPort();
    bob.advertiseRefusedPort();
    bob.files->setTickInterval(1000000);
    bob.files->setRelayDelayTicks(10);
    // The counter is zeroed so that only this test's download is counted.
    bob.link.get()->relayRequests = 0;
    const QStringList cookies = offer({makeFile(alice.folder.path(), QStringLiteral("r.bin"), 10)});
    ASSERT_TRUE(bob.files->acceptDownloadFor(cookies.first()));
    // Keep the relay from answering: only the request is counted here.
    for (int tick = 1; tick <= 10; ++tick)
        bob.files->timeTick();
    EXPECT_EQ(bob.link->relayRequests, 0);
    // Ten ticks are not enough; the eleventh brings the one request.
    bob.files->timeTick();
    EXPECT_EQ(bob.link->relayRequests, 1);
    // Twenty more ticks still leave a single request, since a download asks for the relay only
    // once.
    for (int tick = 0; tick < 20; ++tick)
        bob.files->timeTick();
    EXPECT_EQ(bob.link->relayRequests, 1);
}

// A case gives the setting's value ("" for no setting), whether the download arrives, the name it
// is saved under, and whether the old file keeps its contents.
struct ExistingCase
{
    const char *answer;
    bool arrives;
    const char *savedAs;
    bool oldKept;
};

class ExistingFileTest : public TransferTest, public ::testing::WithParamInterface<ExistingCase>
{
};

// An old same.txt is written first, and then a file of that same name is offered, so every answer
// meets a name already taken.
TEST_P(ExistingFileTest, NameTakenIsAnsweredFromTheSetting)
{
    const ExistingCase c = GetParam();
    bob.setExistingFileAnswer(QLatin1String(c.answer));
    QFile old(downloaded(QStringLiteral("same.txt")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old contents");
    old.close();
    const QString source = makeFile(alice.folder.path(), QStringLiteral("same.txt"), 5000);
    const QString cookie = offer({source}).first();
    bob.files->acceptDownloadFor(cookie);
    if (!c.arrives) {
        ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadRejected, cookie); }));
        EXPECT_EQ(bob.link->connectRequests, 0);
    } else {
        ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookie); }, kTransferTimeoutMs));
        EXPECT_EQ(sha256OfFile(downloaded(QLatin1String(c.savedAs))), sha256OfFile(source));
    }
    QFile check(downloaded(QStringLiteral("same.txt")));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    // The comparison must equal oldKept: only "overwrite" expects the old contents to be gone.
    EXPECT_EQ(check.readAll() == "old contents", c.oldKept);
}

// No setting saves under a numbered name and keeps the old file; "overwrite" replaces it; "refuse"
// rejects the upload before any connection. An empty answer is named "noSetting".
INSTANTIATE_TEST_SUITE_P(Answers, ExistingFileTest,
                         ::testing::Values(ExistingCase{"", true, "same (1).txt", true},
                                           ExistingCase{"overwrite", true, "same.txt", false},
                                           ExistingCase{"refuse", false, "", true}),
                         [](const auto &info) { return *info.param.answer ? caseName(info.param.answer) : "noSetting"; });

// The user answers "Save as" to the overwrite question and picks `mChosen`
// in the save panel (which has already asked whether to replace it).
class SaveAsChoice : public PLFileSaveQuestion
{
public:
    explicit SaveAsChoice(QString chosen) : mChosen(std::move(chosen)) {}
    // The path argument is ignored; every overwrite question is answered with SaveAs.
    Answer askOverwrite(const QString &) override { return Answer::SaveAs; }
    // Both arguments are ignored, and the preset path is returned as though the user had picked
    // it.
    QString askSavePath(const QString &, const QString &) override { return mChosen; }

private:
    QString mChosen;
};

// What stands at the chosen path before the download begins.
enum class ChosenPath { PlainFile, LinkToAFile, Folder };

std::string chosenPathName(ChosenPath chosen)
{
    switch (chosen) {
    case ChosenPath::PlainFile: return "PlainFile";
    case ChosenPath::LinkToAFile: return "LinkToAFile";
    case ChosenPath::Folder: return "Folder";
    }
    // Reached only by a value outside the three enumerators.
    return "Unknown";
}

// Lets gtest print the parameter by its name rather than as raw bytes.
void PrintTo(ChosenPath chosen, std::ostream *out) { *out << chosenPathName(chosen); }

class SaveAsOntoTakenPathTest : public TransferTest, public ::testing::WithParamInterface<ChosenPath>
{
};

// A plain file chosen in the save panel is replaced by the download, as
// "Overwrite" replaces the offered name; a link or a folder chosen there is
// never replaced or written through: that download fails and they stay.
TEST_P(SaveAsOntoTakenPathTest, OnlyAPlainFileIsReplaced)
{
    // True only if the file opened and every byte was written.
    const auto writeFile = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // A file that cannot be read gives a marker that matches no expected contents, so it can never
    // pass as equal.
    const auto readFile = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
    };
    ASSERT_TRUE(writeFile(downloaded(QStringLiteral("same.txt")), "old contents"));
    // The victim lives outside bob's download folder, so a download written through the link would
    // show up as changed contents there.
    QTemporaryDir outside;
    const QString victim = outside.filePath(QStringLiteral("victim.txt"));
    ASSERT_TRUE(writeFile(victim, "keep me"));
    const QString chosen = downloaded(QStringLiteral("chosen"));
    switch (GetParam()) {
    case ChosenPath::PlainFile: ASSERT_TRUE(writeFile(chosen, "chosen before")); break;
    case ChosenPath::LinkToAFile: ASSERT_TRUE(QFile::link(victim, chosen)); break;
    case ChosenPath::Folder:
        ASSERT_TRUE(QDir().mkpath(chosen));
        ASSERT_TRUE(writeFile(QDir(chosen).filePath(QStringLiteral("inside.txt")), "inside"));
        break;
    }
    SaveAsChoice choice(chosen);
    bob.files->setSaveQuestion(&choice);
    // Locals are destroyed in reverse order, so this guard runs before `choice` is destroyed, and
    // bob's manager is back on its own question before the local one goes away.
    const auto restore = qScopeGuard([this] { bob.files->setSaveQuestion(bob.question.get()); });

    const QString source = makeFile(alice.folder.path(), QStringLiteral("same.txt"), 70000);
    const QString cookie = offer({source}).first();
    bob.files->acceptDownloadFor(cookie);
    // Either outcome ends the wait, since the link and folder cases are expected to fail.
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileDownloadEndReceived, cookie)
                                       || events.has(nn::kFileDownloadFailed, cookie); },
                          kTransferTimeoutMs));

    // In every case same.txt keeps its old contents, because the download is steered to the chosen
    // path.
    EXPECT_EQ(readFile(downloaded(QStringLiteral("same.txt"))), QByteArray("old contents"));
    EXPECT_EQ(readFile(victim), QByteArray("keep me"));
    const QFileInfo info(chosen);
    switch (GetParam()) {
    case ChosenPath::PlainFile:
        EXPECT_TRUE(events.has(nn::kFileDownloadEndReceived, cookie));
        // The entry records the chosen path as where the file was saved.
        EXPECT_EQ(bob.files->fileInfoForCookie(cookie).value(QStringLiteral("filePath")).toString(), chosen);
        EXPECT_EQ(sha256OfFile(chosen), sha256OfFile(source));
        break;
    case ChosenPath::LinkToAFile:
        EXPECT_TRUE(events.has(nn::kFileDownloadFailed, cookie));
        // The link still points at the victim, whose contents were checked unchanged above.
        EXPECT_EQ(info.symLinkTarget(), victim);
        break;
    case ChosenPath::Folder:
        EXPECT_TRUE(events.has(nn::kFileDownloadFailed, cookie));
        // The folder is still a real folder, not replaced by a link, and the file inside it is
        // untouched.
        EXPECT_TRUE(info.isDir() && !info.isSymLink());
        EXPECT_EQ(readFile(QDir(chosen).filePath(QStringLiteral("inside.txt"))), QByteArray("inside"));
        break;
    }
    // Nothing else is left in the folder: no temporary file, no numbered name.
    EXPECT_EQ(folderEntries(bob.files->downloadPath()), (QStringList{QStringLiteral("chosen"), QStringLiteral("same.txt")}));
}

INSTANTIATE_TEST_SUITE_P(Chosen, SaveAsOntoTakenPathTest,
                         ::testing::Values(ChosenPath::PlainFile, ChosenPath::LinkToAFile, ChosenPath::Folder),
                         [](const ::testing::TestParamInfo<ChosenPath> &info) { return chosenPathName(info.param); });

} // namespace
