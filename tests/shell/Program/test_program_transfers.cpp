// The program as main() assembles it (ParleyProgram) keeping its file
// transfers through a lost line: the service cuts alice's line while bob
// (parley-headless, another process) and alice move a file over the
// connection between them, which the cut leaves alone. The transfer goes on
// and completes, whether the program signs in again or the user gives the
// retry up; an offer that waited for its answer in a room that went with
// the line stays in the transfer window, ended with the reason, and bob
// hears of it as of a refusal. The transfer window stays open through the
// loss while it holds transfers, the other windows closing. The user's own
// sign-out still ends every transfer, empties the window and closes it. None
// of these journeys writes a guard line.
#include "EndToEndSupport.h"

#include "../../facade/HeadlessPeer.h"
#include "../../facade/TransferHeadlessSupport.h"
#include "../../transport/LogCapture.h"
#include "Chat/ChatInstallation.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "Transfer/TransferController.h"
#include "Utils/KCUtilities.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <optional>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;
namespace nn = parley::notifications;

// Named, as the shell's suites are built in batches whose anonymous
// namespaces are one.
namespace transfers_at_a_lost_line {
namespace {

constexpr int kTransferMs = 120000;

QString localized(const char *key) { return KCLocalizedString(QLatin1String(key)); }

// What the program logs only for a fault of its own, never on a path users
// take: the guards, an exception caught, a cancel sent into no room.
const char *const kFaultLines[] = {"break : object is nil", "break : flag is false", "exception = ",
                                   "not identified file transfer canceled."};

class ProgramTransfers : public ShellEndToEnd
{
protected:
    void SetUp() override
    {
        ShellEndToEnd::SetUp();
        ASSERT_TRUE(mFolder.isValid());
        startService();
        program();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
        ASSERT_TRUE(QDir(mFolder.path()).mkpath(QStringLiteral("bob")));
        mBob = std::make_unique<facade::test::HeadlessPeer>(
            mService->dispatchPort(), kBob, QStringLiteral("bob-pw"),
            QStringList{QStringLiteral("--download-folder"), mFolder.filePath(QStringLiteral("bob"))});
        ASSERT_TRUE(mBob->waitFor(nn::kLoginCompleted));
        // Bob opens a room with alice; the program follows the invitation.
        mBob->command(QStringLiteral("chat alice@parley.test"));
        const auto created = mBob->waitFor(nn::kChatSessionCreated);
        ASSERT_TRUE(created);
        mRoom = created->value(QStringLiteral("sessionKey")).toString();
        ASSERT_TRUE(mBob->waitFor(nn::kChatSessionUserJoin, facade::test::with("velaID", kAlice)));
    }
    void TearDown() override
    {
        for (NotificationCenter::Token token : std::as_const(mTokens))
            NotificationCenter::defaultCenter().removeObserver(token);
        mFrozenBob.reset();
        mBob.reset();
        ShellEndToEnd::TearDown();
    }

    parley::TransferController &transfers() { return mProgram->chats().transfers(); }
    // Asked of the window itself: shown, and not closed (closing hides it).
    bool transferWindowOpen() { return transfers().isVisible(); }
    // The program's log so far holds none of the fault lines.
    void expectNoFaultLines() const
    {
        const QStringList lines = mLog.captured();
        for (const char *fault : kFaultLines)
            EXPECT_EQ(mLog.count(QLatin1String(fault)), 0) << lines.join(QLatin1Char('\n')).toStdString();
    }
    static PLFileTransferManager &files() { return PLFileTransferManager::sharedManager(); }
    qint64 moved(const QString &cookie) const
    {
        const FileTransferInfo *entry = files().entryForCookie(cookie);
        return entry ? entry->ioIndex : -1;
    }
    // Bob offers alice the file; answers its cookie once her row is there.
    QString offeredByBob(const QString &path)
    {
        const qsizetype before = transfers().receiveRows().size();
        mBob->command(QStringLiteral("file-offer %1 alice@parley.test \"%2\"").arg(mRoom, path));
        if (!parley::test::waitUntil([&] { return transfers().receiveRows().size() > before; }, 20000))
            return QString();
        return transfers().receiveRows().constLast().fileCookie;
    }
    // The service cuts alice's line once `name` reports the cookie's
    // transfer past its first 4 MiB (and not done): the cut comes midway.
    // Answers what the transfer had moved when the program, signing out,
    // heard of the loss. With `freezeBob`, bob stops (SIGSTOP) at the cut
    // until thawed or the test ends: the transfer stays under way.
    void cutTheLineMidway(const char *name, const QString &cookie, bool freezeBob = false)
    {
        mTokens << NotificationCenter::defaultCenter().addObserver(
            QLatin1String(name), nullptr, [this, cookie, freezeBob](const Notification &n) {
                if (mCutAt >= 0 || n.userInfo.value(QStringLiteral("fileCookie")).toString() != cookie
                    || moved(cookie) < 4 * 1024 * 1024)
                    return;
                mCutAt = moved(cookie);
                if (freezeBob)
                    mFrozenBob.emplace(mBob->pid());
                EXPECT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
            });
        mTokens << NotificationCenter::defaultCenter().addObserver(
            QLatin1String(nn::kLogoutCompleted), nullptr, [this, cookie](const Notification &) {
                if (mMovedAtLoss < 0)
                    mMovedAtLoss = moved(cookie);
            });
    }
    bool lossHandled()
    {
        return parley::test::waitUntil(
            [&] { return current().lifecycle().isRetryRunning() && current().currentUserID().isEmpty(); }, 20000);
    }
    bool signedInAgain()
    {
        return parley::test::waitUntil(
            [&] { return current().loginStatus() && current().lifecycle().isRestored() && showsBuddyView(); }, 30000);
    }
    TransferProgressView *rowOf(const QString &cookie) { return transfers().transferViewForFileCookie(cookie); }

    // From the start: every line the program logs in the journey.
    parley::test::LogCapture mLog;
    QTemporaryDir mFolder;
    std::unique_ptr<facade::test::HeadlessPeer> mBob;
    std::optional<facade::test::Frozen> mFrozenBob;
    QString mRoom;
    QList<NotificationCenter::Token> mTokens;
    qint64 mCutAt = -1;
    qint64 mMovedAtLoss = -1;
};

// --- 1. What a connection carries goes on

struct RetryEnd {
    const char *what;
    bool givenUp; // the retry cannot sign in, and the user cancels it
};

void PrintTo(const RetryEnd &c, std::ostream *os) { *os << c.what; }

class ProgramDownloadThroughALostLine : public ProgramTransfers, public ::testing::WithParamInterface<RetryEnd>
{
};

const RetryEnd kRetryEnds[] = {{"signed in again", false}, {"the retry given up", true}};

// Bob sends alice 120 MB; midway the service cuts her line. The file
// arrives whole, her row shows it completed, from bob by name, bob's upload
// ends as done; the transfer window stays open all along, showing it.
TEST_P(ProgramDownloadThroughALostLine, ArrivesWhole)
{
    constexpr qint64 kSize = 120 * 1024 * 1024 + 17;
    const QString source = facade::test::makeFile(mFolder.path(), QStringLiteral("big.bin"), kSize);
    const QString bobsName = parley::TransferController::nameForID(kBob);
    ASSERT_FALSE(bobsName.isEmpty());
    const QString cookie = offeredByBob(source);
    ASSERT_FALSE(cookie.isEmpty());
    ASSERT_TRUE(transferWindowOpen()) << "the offer did not show the window";
    if (GetParam().givenUp)
        mSession.refuse = 1000;
    cutTheLineMidway(nn::kFileDownloadPartReceived, cookie);
    transfers().acceptReceiveAllButton()->click();

    ASSERT_TRUE(lossHandled());
    ASSERT_GT(mCutAt, 0);
    EXPECT_TRUE(transferWindowOpen()) << "the lost line closed the transfer window";
    if (GetParam().givenUp) {
        login().loginCancelButton->click();
        EXPECT_FALSE(current().lifecycle().isRetryRunning());
    } else {
        EXPECT_TRUE(signedInAgain());
    }
    EXPECT_TRUE(transferWindowOpen()) << "the retry's end closed the transfer window";
    ASSERT_TRUE(mBob->waitFor(nn::kFileUploadEnd, facade::test::with("fileCookie", cookie), kTransferMs));
    ASSERT_TRUE(parley::test::waitUntil([&] { return files().isDoneForCookie(cookie); }, kTransferMs));
    ASSERT_GE(mMovedAtLoss, 0) << "the program did not sign out at the loss";
    EXPECT_LT(mMovedAtLoss, kSize) << "the file had arrived before the program heard of the loss";
    const FileTransferInfo *entry = files().entryForCookie(cookie);
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->isCancelled);
    EXPECT_EQ(facade::test::sha256(entry->filePath), facade::test::sha256(source));
    TransferProgressView *row = rowOf(cookie);
    ASSERT_TRUE(row) << "the row went with the line";
    EXPECT_TRUE(row->transferText().startsWith(localized("FileCompleted"))) << row->transferText().toStdString();
    EXPECT_TRUE(row->idText().contains(bobsName)) << row->idText().toStdString();
    EXPECT_EQ(mBob->posted(nn::kFileUploadFailed), 0);
    EXPECT_EQ(current().lifecycle().isSignedIn(), !GetParam().givenUp);
    EXPECT_TRUE(transferWindowOpen());
    expectNoFaultLines();
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramDownloadThroughALostLine, ::testing::ValuesIn(kRetryEnds),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// Alice's own upload that bob accepted goes on through her lost line: bob
// gets it whole, her row shows it completed.
TEST_F(ProgramTransfers, AcceptedUploadGoesOnThroughALostLine)
{
    constexpr qint64 kSize = 48 * 1024 * 1024 + 3;
    const QString source = facade::test::makeFile(mFolder.path(), QStringLiteral("sent.bin"), kSize);
    ASSERT_TRUE(files().uploadFiles({source}, kBob, mRoom));
    const auto offered = mBob->waitFor(nn::kFileDownloadRequestReceived);
    ASSERT_TRUE(offered);
    const QString cookie = offered->value(QStringLiteral("fileCookies")).toList().value(0).toString();
    ASSERT_TRUE(rowOf(cookie));
    ASSERT_TRUE(transferWindowOpen()) << "the offer did not show the window";
    cutTheLineMidway(nn::kFileUploadPartSent, cookie);
    mBob->command(QStringLiteral("file-accept \"%1\"").arg(cookie));

    ASSERT_TRUE(lossHandled());
    ASSERT_GT(mCutAt, 0);
    EXPECT_TRUE(transferWindowOpen()) << "the lost line closed the transfer window";
    ASSERT_TRUE(mBob->waitFor(nn::kFileDownloadEndReceived, facade::test::with("fileCookie", cookie), kTransferMs));
    EXPECT_EQ(facade::test::sha256(mFolder.filePath(QStringLiteral("bob/sent.bin"))), facade::test::sha256(source));
    ASSERT_GE(mMovedAtLoss, 0) << "the program did not sign out at the loss";
    EXPECT_LT(mMovedAtLoss, kSize) << "the file had gone before the program heard of the loss";
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return rowOf(cookie) && rowOf(cookie)->transferText().startsWith(localized("FileCompleted")); },
        kTransferMs));
    EXPECT_FALSE(files().entryForCookie(cookie)->isCancelled);
    EXPECT_TRUE(transferWindowOpen());
    expectNoFaultLines();
}

// --- 2. What needed the line ends, and stays to be seen

// Bob's offer waits for alice's answer when her line goes, its room with
// it: her row stays, ended with the reason, also once she is signed in
// again; bob hears of it as of a refusal.
TEST_F(ProgramTransfers, AnOfferNotAnsweredEndsWithTheReasonAndBobIsTold)
{
    const QString path = facade::test::makeFile(mFolder.path(), QStringLiteral("later.bin"), 1000);
    const QString cookie = offeredByBob(path);
    ASSERT_FALSE(cookie.isEmpty());
    ASSERT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
    ASSERT_TRUE(lossHandled());
    EXPECT_TRUE(mBob->waitFor(nn::kFileUploadRejected, facade::test::with("fileCookie", cookie)));
    const auto ended = [&] {
        TransferProgressView *row = rowOf(cookie);
        return row && row->transferText() == localized("FileEndedLineLost") && row->buttonType() == 0;
    };
    EXPECT_TRUE(ended()) << "the offer is not shown ended";
    EXPECT_TRUE(files().isDoneForCookie(cookie));
    EXPECT_TRUE(transferWindowOpen()) << "the lost line closed the window showing the ended offer";

    ASSERT_TRUE(signedInAgain());
    EXPECT_TRUE(ended()) << "the ended offer went at the return";
    EXPECT_EQ(transfers().receiveRows().size(), 1);
    EXPECT_TRUE(transferWindowOpen());
    expectNoFaultLines();
}

// --- 3. The user's sign-out still ends them all

// What the window holds when the line goes.
enum class Holds { Offer, Download, Upload };

struct SignOutCase {
    const char *what;
    bool afterTheReturn;    // else during the retry (which cannot sign in)
    Holds holds;            // bob's offer not answered, or a transfer under way
    bool elsewhere = false; // alice's login elsewhere ends this one, not the user
};

void PrintTo(const SignOutCase &c, std::ostream *os) { *os << c.what; }

class ProgramSignOutAfterALostLine : public ProgramTransfers, public ::testing::WithParamInterface<SignOutCase>
{
};

const SignOutCase kSignOutCases[] = {
    {"an offer, after the return", true, Holds::Offer},
    {"an offer, during the retry", false, Holds::Offer},
    {"a download, after the return", true, Holds::Download},
    {"a download, during the retry", false, Holds::Download},
    {"an upload, after the return", true, Holds::Upload},
    {"an upload, during the retry", false, Holds::Upload},
    {"an offer, a login elsewhere after the return", true, Holds::Offer, true},
    {"a download, a login elsewhere after the return", true, Holds::Download, true},
};

// The rows the loss kept, in the window it left open, go at the sign-out
// the user asks for (or at alice's login elsewhere), as every sign-out's do,
// and the emptied window closes.
// A transfer is held under way (bob stopped at the cut) until then; its
// room went with the line, and the sign-out's cancel says nothing of it.
TEST_P(ProgramSignOutAfterALostLine, EmptiesAndClosesTheTransferWindow)
{
    const Holds holds = GetParam().holds;
    const qint64 size = holds == Holds::Offer ? 1000 : 32 * 1024 * 1024 + 5;
    const QString path = facade::test::makeFile(mFolder.path(), QStringLiteral("kept.bin"), size);
    QString cookie;
    if (holds == Holds::Upload) {
        ASSERT_TRUE(files().uploadFiles({path}, kBob, mRoom));
        const auto offered = mBob->waitFor(nn::kFileDownloadRequestReceived);
        ASSERT_TRUE(offered);
        cookie = offered->value(QStringLiteral("fileCookies")).toList().value(0).toString();
    } else {
        cookie = offeredByBob(path);
    }
    ASSERT_FALSE(cookie.isEmpty());
    if (!GetParam().afterTheReturn)
        mSession.refuse = 1000;
    if (holds == Holds::Download) {
        cutTheLineMidway(nn::kFileDownloadPartReceived, cookie, true);
        transfers().acceptReceiveAllButton()->click();
    } else if (holds == Holds::Upload) {
        cutTheLineMidway(nn::kFileUploadPartSent, cookie, true);
        mBob->command(QStringLiteral("file-accept \"%1\"").arg(cookie));
    } else {
        ASSERT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
    }
    ASSERT_TRUE(lossHandled());
    if (GetParam().afterTheReturn) {
        ASSERT_TRUE(signedInAgain());
    }
    const auto rows = [&] { return transfers().receiveRows().size() + transfers().sendRows().size(); };
    ASSERT_EQ(rows(), 1) << "the loss took the rows";
    if (holds != Holds::Offer) {
        const FileTransferInfo *entry = files().entryForCookie(cookie);
        ASSERT_TRUE(entry && !entry->isDone && entry->ioIndex > 0) << "the transfer is not under way";
    }
    EXPECT_TRUE(transferWindowOpen()) << "the lost line closed the transfer window";

    std::unique_ptr<facade::test::HeadlessPeer> aliceElsewhere;
    if (GetParam().elsewhere) {
        aliceElsewhere = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kAlice,
                                                                      QStringLiteral("alice-pw"));
        ASSERT_TRUE(aliceElsewhere->waitFor(nn::kLoginCompleted));
        aliceElsewhere->command(QStringLiteral("end-sessions"));
    } else {
        current().signInFlow().logoutAction();
    }
    EXPECT_TRUE(parley::test::waitUntil([&] { return rows() == 0; }, 10000));
    EXPECT_FALSE(current().loginStatus());
    EXPECT_FALSE(transferWindowOpen()) << "the emptied transfer window stayed open";
    EXPECT_EQ(files().entryForCookie(cookie), nullptr);
    if (holds != Holds::Offer) {
        // Bob, running again, finds the connection closed.
        mFrozenBob.reset();
        EXPECT_TRUE(mBob->waitFor(holds == Holds::Download ? nn::kFileUploadFailed : nn::kFileDownloadFailed,
                                  facade::test::with("fileCookie", cookie), kTransferMs));
    }
    expectNoFaultLines();
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramSignOutAfterALostLine, ::testing::ValuesIn(kSignOutCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

} // namespace
} // namespace transfers_at_a_lost_line
