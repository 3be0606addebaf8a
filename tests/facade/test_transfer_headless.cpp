// Files between two parley-headless clients, offered in a chat room, against
// the in-process local service: directly, and through the service's relay
// (REFR) when no direct connection comes up.
#include "FacadeFixture.h"
#include "HeadlessPeer.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "TestSupport.h"
#include "TransferHeadlessSupport.h"

#include <QTemporaryDir>

using namespace facade::test;
namespace nn = parley::notifications;

namespace {

class TransferHeadlessTest : public FacadeTest
{
protected:
    void TearDown() override
    {
        // The peers quit while the service still answers them.
        mBob.reset();
        mCarol.reset();
        FacadeTest::TearDown();
    }

    // Bob opens a room with carol; answers its key once carol is in.
    QString openRoom(HeadlessPeer &bob, HeadlessPeer &carol)
    {
        return facade::test::openRoom(bob, carol, QStringLiteral("carol@parley.test"));
    }

    // Bob and carol (her files into carolFolder) signed in, with bob's room
    // with carol open: answers its key (empty when one of these failed).
    QString bobAndCarolInARoom()
    {
        if (!startAndSignIn())
            return {};
        mBob = std::make_unique<HeadlessPeer>(mService->dispatchPort(), QStringLiteral("bob@parley.test"),
                                              QStringLiteral("bob-pw"));
        mCarol = std::make_unique<HeadlessPeer>(mService->dispatchPort(), QStringLiteral("carol@parley.test"),
                                                QStringLiteral("carol-pw"),
                                                QStringList{QStringLiteral("--download-folder"), carolFolder.path()});
        if (!mBob->waitFor(nn::kLoginCompleted) || !mCarol->waitFor(nn::kLoginCompleted))
            return {};
        return openRoom(*mBob, *mCarol);
    }

    // Offers carol a file of ten bytes; answers its cookie once she has the offer.
    QString offerOne(HeadlessPeer &bob, HeadlessPeer &carol, const QString &key, const QString &name)
    {
        bob.command(QStringLiteral("file-offer %1 carol@parley.test \"%2\"")
                        .arg(key, makeFile(bobFolder.path(), name, 10)));
        const auto offered = carol.waitFor(nn::kFileDownloadRequestReceived);
        return offered ? offered->value(QStringLiteral("fileCookies")).toList().value(0).toString() : QString();
    }

    // Offers the files and has carol accept each; answers the cookies.
    QStringList offerAndAccept(HeadlessPeer &bob, HeadlessPeer &carol, const QString &key, const QStringList &paths)
    {
        QString line = QStringLiteral("file-offer %1 carol@parley.test").arg(key);
        for (const QString &path : paths)
            line += QStringLiteral(" \"%1\"").arg(path);
        bob.command(line);
        const auto offered = carol.waitFor(nn::kFileDownloadRequestReceived);
        if (!offered)
            return {};
        QStringList cookies;
        for (const QVariant &cookie : offered->value(QStringLiteral("fileCookies")).toList()) {
            cookies.append(cookie.toString());
            carol.command(QStringLiteral("file-accept \"%1\"").arg(cookie.toString()));
        }
        return cookies;
    }

    QTemporaryDir bobFolder;
    QTemporaryDir carolFolder;
    std::unique_ptr<HeadlessPeer> mBob;
    std::unique_ptr<HeadlessPeer> mCarol;
};

TEST_F(TransferHeadlessTest, FilesArriveDirectly)
{
    const QString key = bobAndCarolInARoom();
    ASSERT_FALSE(key.isEmpty());
    HeadlessPeer &bob = *mBob;
    HeadlessPeer &carol = *mCarol;

    const QStringList paths{makeFile(bobFolder.path(), QStringLiteral("one.bin"), 1),
                            makeFile(bobFolder.path(), QStringLiteral("three chunks.bin"), 3 * 8191),
                            makeFile(bobFolder.path(), QStringLiteral("big.bin"), 3 * 1024 * 1024 + 7)};
    const QStringList cookies = offerAndAccept(bob, carol, key, paths);
    ASSERT_EQ(cookies.size(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(carol.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", cookies[i]), kTimeoutMs));
        ASSERT_TRUE(bob.waitFor(nn::kFileUploadEnd, with("fileCookie", cookies[i]), kTimeoutMs));
        EXPECT_EQ(sha256(QDir(carolFolder.path()).filePath(QFileInfo(paths[i]).fileName())), sha256(paths[i]));
    }
}

TEST_F(TransferHeadlessTest, FileArrivesThroughTheRelayWhenNoDirectConnectionComesUp)
{
    ASSERT_TRUE(startAndSignIn());
    // Each client listens on a port of its own that the other cannot reach:
    // both are told a port on which connections are closed at once.
    ClosingServer closing;
    const QString blocked = QString::number(closing.serverPort());
    HeadlessPeer bob(mService->dispatchPort(), QStringLiteral("bob@parley.test"), QStringLiteral("bob-pw"),
                     {QStringLiteral("--p2p-fixed-port"), blocked});
    HeadlessPeer carol(mService->dispatchPort(), QStringLiteral("carol@parley.test"), QStringLiteral("carol-pw"),
                       {QStringLiteral("--p2p-fixed-port"), blocked, QStringLiteral("--download-folder"), carolFolder.path(),
                        QStringLiteral("--relay-after"), QStringLiteral("0.2")});
    ASSERT_TRUE(bob.waitFor(nn::kLoginCompleted));
    ASSERT_TRUE(carol.waitFor(nn::kLoginCompleted));
    const QString key = openRoom(bob, carol);
    ASSERT_FALSE(key.isEmpty());

    const QString path = makeFile(bobFolder.path(), QStringLiteral("relayed.bin"), 2 * 8191 + 5);
    const QStringList cookies = offerAndAccept(bob, carol, key, {path});
    ASSERT_EQ(cookies.size(), 1);
    ASSERT_TRUE(carol.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", cookies[0]), kTimeoutMs));
    ASSERT_TRUE(bob.waitFor(nn::kFileUploadEnd, with("fileCookie", cookies[0]), kTimeoutMs));
    EXPECT_EQ(sha256(QDir(carolFolder.path()).filePath(QStringLiteral("relayed.bin"))), sha256(path));
    EXPECT_EQ(mService->fileRelayJoins(), 1);
}

TEST_F(TransferHeadlessTest, RefusedOfferIsReported)
{
    const QString key = bobAndCarolInARoom();
    ASSERT_FALSE(key.isEmpty());
    HeadlessPeer &bob = *mBob;
    HeadlessPeer &carol = *mCarol;
    const QString cookie = offerOne(bob, carol, key, QStringLiteral("no.bin"));
    ASSERT_FALSE(cookie.isEmpty());
    carol.command(QStringLiteral("file-refuse \"%1\"").arg(cookie));
    ASSERT_TRUE(carol.waitFor(nn::kFileDownloadRejected, with("fileCookie", cookie)));
    EXPECT_TRUE(bob.waitFor(nn::kFileUploadRejected, with("fileCookie", cookie)));
    EXPECT_TRUE(QDir(carolFolder.path()).isEmpty());
}

// A stranger who never signs in, knows the offered file's cookie and connects
// to the uploader's peer port gets nothing, whatever it claims; the buddy's
// own transfer then completes.
TEST_F(TransferHeadlessTest, AStrangerGetsNothingAndTheBuddysTransferCompletes)
{
    ASSERT_TRUE(startAndSignIn());
    HeadlessPeer bob(mService->dispatchPort(), QStringLiteral("bob@parley.test"), QStringLiteral("bob-pw"));
    const int bobPort = bob.p2pPort();
    ASSERT_NE(bobPort, 0);
    HeadlessPeer carol(mService->dispatchPort(), QStringLiteral("carol@parley.test"), QStringLiteral("carol-pw"),
                       {QStringLiteral("--download-folder"), carolFolder.path()});
    ASSERT_TRUE(bob.waitFor(nn::kLoginCompleted));
    ASSERT_TRUE(carol.waitFor(nn::kLoginCompleted));
    const QString key = openRoom(bob, carol);
    ASSERT_FALSE(key.isEmpty());
    const QString path = makeFile(bobFolder.path(), QStringLiteral("secret-plan.txt"), 100);
    bob.command(QStringLiteral("file-offer %1 carol@parley.test \"%2\"").arg(key, path));
    const auto offered = carol.waitFor(nn::kFileDownloadRequestReceived);
    ASSERT_TRUE(offered);
    const QString cookie = offered->value(QStringLiteral("fileCookies")).toList().value(0).toString();

    const QStringList claims{QStringLiteral("carol@parley.test"), QStringLiteral("mallory@parley.test"),
                             QStringLiteral("carol@parley.test")};
    for (int i = 0; i < claims.size(); ++i) {
        QTcpSocket stranger;
        stranger.connectToHost(QHostAddress::LocalHost, quint16(bobPort));
        ASSERT_TRUE(stranger.waitForConnected(5000)) << i;
        stranger.write(QStringLiteral("ATHC 1 %1 bob@parley.test mallory:%2 6004 0\r\nFILE 2 ACCEPT %3 0\r\n"
                                      "FILE 3 START 0 0\r\n")
                           .arg(claims[i])
                           .arg(i + 1)
                           .arg(cookie)
                           .toUtf8());
        QByteArray received;
        parley::test::waitUntil([&] {
            stranger.waitForReadyRead(50);
            received += stranger.readAll();
            return stranger.state() == QAbstractSocket::UnconnectedState;
        });
        EXPECT_EQ(stranger.state(), QAbstractSocket::UnconnectedState) << i;
        EXPECT_TRUE(received.isEmpty()) << i << ": " << received.left(80).toStdString();
    }

    carol.command(QStringLiteral("file-accept \"%1\"").arg(cookie));
    ASSERT_TRUE(carol.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", cookie), kTimeoutMs));
    ASSERT_TRUE(bob.waitFor(nn::kFileUploadEnd, with("fileCookie", cookie), kTimeoutMs));
    EXPECT_EQ(sha256(QDir(carolFolder.path()).filePath(QStringLiteral("secret-plan.txt"))), sha256(path));
}


// --- An offer not answered whose room ends for one of the two

struct LeavingCase {
    const char *what;
    bool receiverLeaves; // carol, else bob (the sender)
    // The leaver's command, for the room's key.
    QString (*command)(const QString &key);
};

void PrintTo(const LeavingCase &c, std::ostream *os) { *os << c.what; }

class TransferHeadlessLeaving : public TransferHeadlessTest, public ::testing::WithParamInterface<LeavingCase>
{
};

const LeavingCase kLeavingCases[] = {
    {"the receiver leaves the room", true, [](const QString &key) { return QStringLiteral("leave %1").arg(key); }},
    {"the receiver signs out", true, [](const QString &) { return QStringLiteral("logout"); }},
    {"the sender leaves the room", false, [](const QString &key) { return QStringLiteral("leave %1").arg(key); }},
};

// Bob's offer waits for carol's answer when one of them leaves the room: it
// ends on both sides, each with its reason (the one who left, that the chat
// ended; the other, that the buddy left it), bob's as a refusal is.
// Nothing reaches carol's folder.
TEST_P(TransferHeadlessLeaving, TheOfferEndsOnBothSides)
{
    const LeavingCase &c = GetParam();
    const QString key = bobAndCarolInARoom();
    ASSERT_FALSE(key.isEmpty());
    HeadlessPeer &bob = *mBob;
    HeadlessPeer &carol = *mCarol;
    const QString cookie = offerOne(bob, carol, key, QStringLiteral("unanswered.bin"));
    ASSERT_FALSE(cookie.isEmpty());

    (c.receiverLeaves ? carol : bob).command(c.command(key));
    const auto withReason = [&](const QVariantMap &info) {
        return info.value(QStringLiteral("fileCookie")).toString() == cookie
            && !info.value(QStringLiteral("reason")).toString().isEmpty();
    };
    EXPECT_TRUE(carol.waitFor(nn::kFileDownloadFailed, withReason));
    EXPECT_TRUE(bob.waitFor(nn::kFileUploadRejected, withReason));
    ASSERT_TRUE(bob.caughtUp());
    ASSERT_TRUE(carol.caughtUp());
    EXPECT_EQ(bob.posted(nn::kFileUploadRejected), 1);
    EXPECT_EQ(carol.posted(nn::kFileDownloadFailed), 1);
    EXPECT_TRUE(QDir(carolFolder.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Leaving, TransferHeadlessLeaving, ::testing::ValuesIn(kLeavingCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// --- A download under way that the receiver ends, then leaves its room

struct LeavingAfterTheEnd {
    const char *what;
    bool lineLost; // carol's line is lost first, and she signs out after it
};

void PrintTo(const LeavingAfterTheEnd &c, std::ostream *os) { *os << c.what; }

class TransferHeadlessEndsOnce : public TransferHeadlessTest, public ::testing::WithParamInterface<LeavingAfterTheEnd>
{
};

const LeavingAfterTheEnd kLeavingAfterTheEnd[] = {
    {"the receiver leaves the room", false},
    {"the receiver's line is lost and she signs out", true},
};

// Carol ends her download from bob midway (bob is stopped meanwhile, so
// that it is surely under way), then leaves the room. Bob's upload ends
// once, as failed, the way he learnt of it: her leaving the room later
// claims nothing more (neither a refusal nor that she left the chat).
TEST_P(TransferHeadlessEndsOnce, TheUploadEndsOnceAsFailed)
{
    const QString key = bobAndCarolInARoom();
    ASSERT_FALSE(key.isEmpty());
    HeadlessPeer &bob = *mBob;
    HeadlessPeer &carol = *mCarol;
    const QString path = makeFile(bobFolder.path(), QStringLiteral("big.bin"), 64 * 1024 * 1024 + 9);
    const QStringList cookies = offerAndAccept(bob, carol, key, {path});
    ASSERT_EQ(cookies.size(), 1);
    const QString cookie = cookies.first();
    ASSERT_TRUE(carol.waitFor(nn::kFileDownloadPartReceived, with("fileCookie", cookie), kTimeoutMs));
    {
        Frozen stopped(bob.pid());
        ASSERT_TRUE(carol.caughtUp());
        ASSERT_EQ(carol.posted(nn::kFileDownloadEndReceived), 0) << "the file arrived before bob stopped";
        carol.command(QStringLiteral("file-cancel \"%1\"").arg(cookie));
        ASSERT_TRUE(carol.waitFor(nn::kFileDownloadCancelled, with("fileCookie", cookie)));
    }
    ASSERT_TRUE(bob.waitFor(nn::kFileUploadFailed, with("fileCookie", cookie), kTimeoutMs));

    if (GetParam().lineLost) {
        ASSERT_EQ(mService->notificationServer()->dropSignedIn(QStringLiteral("carol@parley.test")), 1);
        ASSERT_TRUE(carol.waitFor(nn::kSessionClosed));
        carol.command(QStringLiteral("logout"));
    } else {
        carol.command(QStringLiteral("leave %1").arg(key));
    }
    ASSERT_TRUE(bob.waitFor(nn::kChatSessionUserQuit, with("velaID", QStringLiteral("carol@parley.test")), kTimeoutMs));
    ASSERT_TRUE(bob.caughtUp());
    EXPECT_EQ(bob.posted(nn::kFileUploadFailed), 1);
    EXPECT_EQ(bob.posted(nn::kFileUploadRejected), 0);
    EXPECT_EQ(bob.posted(nn::kFileUploadEnd), 0);
}

INSTANTIATE_TEST_SUITE_P(Leaving, TransferHeadlessEndsOnce, ::testing::ValuesIn(kLeavingAfterTheEnd),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

} // namespace
