// Connections a peer could multiply or hold, and P2P cookies that outlive
// their transfer: a cookie serves the one transfer it was asked for, refused
// attempts are limited from all addresses together too, connections that
// have not sent their ATHC are few and short-lived, and a shortage of file
// descriptors refuses connections instead of ending the program.
#include "../LogCapture.h"
#include "FileTransfer/PLP2PSession.h"
#include "FileTransfer/PLRelayAttempts.h"
#include "HostileFixture.h"
#include "Net/PLDescriptorHeadroom.h"
#include "NotificationNames.h"
#include "RawPeer.h"
#include "ManualClock.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <list>
#include <sys/resource.h>

using namespace parley;
using namespace parley::test;
namespace nn = parley::notifications;

namespace {

QByteArray athcFromMallory(const TransferClient &bob, const QString &p2pCookie)
{
    return QStringLiteral("ATHC 1 %1 %2 %3 6004 0\r\n").arg(kMallory, bob.userID, p2pCookie).toUtf8();
}

// Bob offers mallory two files; her connection offer P is answered.
class UploadCookieTest : public HostileTest
{
protected:
    void SetUp() override
    {
        HostileTest::SetUp();
        for (const char *name : {"first.txt", "second.txt"}) {
            ASSERT_TRUE(bob.files->uploadFiles({makeFile(bob.folder.path(), QString::fromLatin1(name), 100)}, kMallory,
                                               QStringLiteral("room-1")));
            files.append(bob.files->fileCookies().last());
        }
        ASSERT_TRUE(answerConnectOffer(bob, kMallory, cookieP));
    }

    // Connects with P and asks for the file; answers whether FILE INFO came.
    bool takes(RawPeer &peer, const QString &fileCookie)
    {
        if (!peer.connectTo(bob.p2p->p2pPortNo()))
            return false;
        peer.send(athcFromMallory(bob, cookieP) + QStringLiteral("FILE 2 ACCEPT %1 0\r\n").arg(fileCookie).toUtf8());
        return !peer.waitForLine(QStringLiteral("FILE 1 INFO"), 2000).isEmpty();
    }

    const QString cookieP = QStringLiteral("4242:17");
    QStringList files;
};

// Once the transfer of the first file has ended, P names nothing: not even
// the second file, still waiting for mallory, is sent on it.
TEST_F(UploadCookieTest, ACookieServesNoOtherTransferOnceItsOwnEnded)
{
    RawPeer first;
    ASSERT_TRUE(takes(first, files[0]));
    first.send("FILE 3 START 0 0\r\n");
    ASSERT_FALSE(first.waitForLine(QStringLiteral("FILE 1 DATA 100")).isEmpty());
    first.send("FILE 4 END 0\r\n");
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadEnd, files[0]); }));
    ASSERT_TRUE(first.waitForClose());

    RawPeer replay;
    EXPECT_FALSE(takes(replay, files[1]));
    EXPECT_TRUE(replay.waitForClose());
    EXPECT_TRUE(replay.lines().isEmpty()) << replay.lines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(events.count(nn::kFileUploadStart), 1);

    // Mallory's own next request gets the second file.
    ASSERT_TRUE(answerConnectOffer(bob, kMallory, QStringLiteral("4242:18")));
    RawPeer next;
    ASSERT_TRUE(next.connectTo(bob.p2p->p2pPortNo()));
    next.send(athcFromMallory(bob, QStringLiteral("4242:18"))
              + QStringLiteral("FILE 2 ACCEPT %1 0\r\n").arg(files[1]).toUtf8());
    EXPECT_FALSE(next.waitForLine(QStringLiteral("FILE 1 INFO")).isEmpty());
}

// The same when the connection carrying the first file was lost midway.
TEST_F(UploadCookieTest, ACookieWhoseConnectionWasLostServesNothingMore)
{
    {
        RawPeer first;
        ASSERT_TRUE(takes(first, files[0]));
    }
    ASSERT_TRUE(waitUntil([&] { return bob.p2p->liveSessionCount() == 0; }));
    for (const QString &file : files) {
        RawPeer replay;
        EXPECT_FALSE(takes(replay, file));
        EXPECT_TRUE(replay.waitForClose());
        EXPECT_TRUE(replay.lines().isEmpty()) << replay.lines().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_FALSE(events.has(nn::kFileUploadStart));
}

// P's file goes through the relay instead (mallory's hand-over R): P then
// serves nothing either, not the second file that still waits.
TEST_F(UploadCookieTest, ACookieWhoseFileWentThroughTheRelayServesNoOther)
{
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(bob.p2p->createConnectSession({{QStringLiteral("p2pCookie"), QStringLiteral("4242:30")},
                                               {QStringLiteral("myID"), bob.userID},
                                               {QStringLiteral("buddyID"), kMallory},
                                               {QStringLiteral("ip"), QStringLiteral("127.0.0.1")},
                                               {QStringLiteral("portNo"), relay.serverPort()},
                                               {QStringLiteral("isSender"), true},
                                               {QStringLiteral("frCookie"), QStringLiteral("fr-1")},
                                               {QStringLiteral("subCmd"), QStringLiteral("FR")}}));
    ASSERT_TRUE(waitUntil([&] { return relay.hasPendingConnections(); }));
    QTcpSocket *through = relay.nextPendingConnection();
    QByteArray received;
    const auto receivedLine = [&](const QByteArray &prefix) {
        return waitUntil([&] {
            received += through->readAll();
            return received.contains(prefix);
        });
    };
    ASSERT_TRUE(receivedLine("ATHC 1 " + bob.userID.toUtf8()));
    through->write("ATHC 0 100 6004 0\r\nFILE 2 ACCEPT " + files[0].toUtf8() + " 0\r\nFILE 3 START 0 0\r\n");
    ASSERT_TRUE(receivedLine("FILE 1 DATA 100\r\n"));
    through->write("FILE 4 END 0\r\n");
    ASSERT_TRUE(waitUntil([&] { return events.has(nn::kFileUploadEnd, files[0]); }));

    RawPeer replay;
    EXPECT_FALSE(takes(replay, files[1]));
    EXPECT_TRUE(replay.waitForClose());
    EXPECT_TRUE(replay.lines().isEmpty()) << replay.lines().join(QLatin1Char('|')).toStdString();
}

// While the first file goes out on a connection of P, another connection of
// P is closed unanswered: P was asked for that one file.
TEST_F(UploadCookieTest, ASecondConnectionOfACookieTakesNoOtherFile)
{
    RawPeer first;
    ASSERT_TRUE(takes(first, files[0]));
    RawPeer second;
    EXPECT_FALSE(takes(second, files[1]));
    EXPECT_TRUE(second.waitForClose());
    EXPECT_TRUE(second.lines().isEmpty()) << second.lines().join(QLatin1Char('|')).toStdString();
    first.send("FILE 3 START 0 0\r\n");
    EXPECT_FALSE(first.waitForLine(QStringLiteral("FILE 1 DATA 100")).isEmpty());
}

// Guesses from many addresses, each below the limit of one address: past
// the limit over all, even the right cookie from a new address is refused,
// and the log says so once.
TEST_F(UploadCookieTest, RefusalsFromManyAddressesAreLimitedInAll)
{
    LogCapture log;
    for (int i = 0; i < PLPeerRefusals::kMaxInAll; ++i) {
        RawPeer guess;
        ASSERT_TRUE(guess.connectTo(bob.p2p->p2pPortNo(), QStringLiteral("127.0.1.%1").arg(i + 1))) << i;
        guess.send(athcFromMallory(bob, QStringLiteral("4242:%1").arg(100 + i)));
        ASSERT_TRUE(guess.waitForClose()) << i;
        ASSERT_TRUE(guess.lines().isEmpty()) << i;
    }
    RawPeer right;
    if (right.connectTo(bob.p2p->p2pPortNo(), QStringLiteral("127.0.2.1"))) {
        right.send(athcFromMallory(bob, cookieP));
        EXPECT_TRUE(right.waitForClose());
    }
    EXPECT_TRUE(right.lines().isEmpty()) << right.lines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(log.count(QStringLiteral("every address is refused")), 1);
}

// A relay hand-over holds a file while its connection lasts, and a while
// after the connection failed: a second hand-over for the file is followed
// only once the first is gone and the while is over (a correct peer's retry
// after a real failure).
TEST_F(UploadCookieTest, ARelayHandOverHoldsItsFileWhileItsConnectionLastsAndAWhileAfterItFailed)
{
    parley::test::ManualClock clock;
    bob.p2p->setClock(&clock);
    ASSERT_TRUE(bob.files->cancelUploadFor(files[1]));
    ASSERT_TRUE(answerConnectOffer(bob, kMallory, QStringLiteral("9:1"), QStringLiteral("FR")));
    EXPECT_FALSE(answerConnectOffer(bob, kMallory, QStringLiteral("9:2"), QStringLiteral("FR")));
    // The relay's port refuses the connection.
    ASSERT_TRUE(waitUntil([&] { return bob.p2p->liveSessionCount() == 0; }));
    EXPECT_FALSE(answerConnectOffer(bob, kMallory, QStringLiteral("9:1"), QStringLiteral("FR")));
    EXPECT_FALSE(answerConnectOffer(bob, kMallory, QStringLiteral("9:2"), QStringLiteral("FR")));
    clock.advance(std::chrono::milliseconds(PLRelayAttempts::kRetryAfterMs - 1));
    EXPECT_FALSE(answerConnectOffer(bob, kMallory, QStringLiteral("9:3"), QStringLiteral("FR")));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(answerConnectOffer(bob, kMallory, QStringLiteral("9:4"), QStringLiteral("FR")));
}

// Relay hand-overs that fail, each for another file: past a few within a
// minute the peer's hand-overs are not followed, for any file, until the
// minute is over; its direct requests still are.
TEST_F(HostileTest, APeersFailingRelayHandOversArePausedForTheMinute)
{
    parley::test::ManualClock clock;
    bob.p2p->setClock(&clock);
    for (int i = 0; i < PLRelayAttempts::kMaxFailuresPerPeer + 2; ++i)
        ASSERT_TRUE(bob.files->uploadFiles({makeFile(bob.folder.path(), QStringLiteral("f%1.txt").arg(i), 100)},
                                           kMallory, QStringLiteral("room-1")));
    for (int i = 0; i < PLRelayAttempts::kMaxFailuresPerPeer; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(answerConnectOffer(bob, kMallory, QStringLiteral("8:%1").arg(i), QStringLiteral("FR")));
        ASSERT_TRUE(waitUntil([&] { return bob.p2p->liveSessionCount() == 0; }));
        clock.advance(std::chrono::milliseconds(1000));
    }
    LogCapture log;
    EXPECT_FALSE(answerConnectOffer(bob, kMallory, QStringLiteral("8:a"), QStringLiteral("FR")));
    EXPECT_FALSE(answerConnectOffer(bob, kMallory, QStringLiteral("8:b"), QStringLiteral("FR")));
    EXPECT_EQ(log.count(QStringLiteral("relay connections failed within a minute")), 1);
    EXPECT_TRUE(answerConnectOffer(bob, kMallory, QStringLiteral("8:c"), QStringLiteral("NEW")));
    clock.advance(std::chrono::milliseconds(PLRelayAttempts::kWindowMs));
    EXPECT_TRUE(answerConnectOffer(bob, kMallory, QStringLiteral("8:d"), QStringLiteral("FR")));
}

// Raises the process's descriptor limit back when it goes.
class DescriptorLimit
{
public:
    DescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &mSaved); }
    ~DescriptorLimit() { restore(); }
    // Leaves `free` descriptors above those open now.
    bool leave(int free)
    {
        const int open = PLDescriptorHeadroom::openCount();
        rlimit tight = mSaved;
        tight.rlim_cur = rlim_t(open + free);
        return open > 0 && ::setrlimit(RLIMIT_NOFILE, &tight) == 0;
    }
    void restore() { ::setrlimit(RLIMIT_NOFILE, &mSaved); }

private:
    rlimit mSaved{};
};

// With few descriptors left no connection is made or taken (a buddy's
// request, a stranger's connection, even one with the right cookie); once
// there are enough again, the same requests are followed.
TEST_F(UploadCookieTest, ADescriptorShortageRefusesConnections)
{
    DescriptorLimit limit;
    ASSERT_TRUE(limit.leave(PLDescriptorHeadroom::kReserve / 2));
    EXPECT_FALSE(answerConnectOffer(bob, kMallory, QStringLiteral("9:1"), QStringLiteral("FR")));
    RawPeer refused;
    if (refused.connectTo(bob.p2p->p2pPortNo())) {
        refused.send(athcFromMallory(bob, cookieP));
        EXPECT_TRUE(refused.waitForClose());
    }
    EXPECT_TRUE(refused.lines().isEmpty()) << refused.lines().join(QLatin1Char('|')).toStdString();
    limit.restore();

    EXPECT_TRUE(answerConnectOffer(bob, kMallory, QStringLiteral("9:1"), QStringLiteral("FR")));
    RawPeer taken;
    EXPECT_TRUE(takes(taken, files[0]));
}

// Connections that do not send their ATHC: a few from one address and a few
// more in all wait; the rest are closed at once, and those that wait are
// closed when their ATHC time is up even though they trickle bytes. "At
// once" and "when the time is up" are told apart by the time each close was
// seen against that deadline, so a slow machine does not blur them.
TEST_F(HostileTest, ConnectionsWaitingForTheirATHCAreFewAndShortLived)
{
    LogCapture log;
    constexpr int kPerAddress = PLP2PSessionManager::kMaxUnauthenticatedPerAddress;
    constexpr int kInAll = PLP2PSessionManager::kMaxUnauthenticated;
    constexpr qint64 kDeadlineMs = PLP2PSession::kATHCWait * 1000;
    // A coarse timer (Qt's default) may fire up to 5 % early; the rest is
    // for the two clocks' rounding.
    constexpr qint64 kEarliestMs = kDeadlineMs * 9 / 10;
    std::list<RawPeer> waiting;
    std::list<RawPeer> excess;
    const auto open = [&](std::list<RawPeer> &into, const QString &from) {
        into.emplace_back();
        return into.back().connectTo(bob.p2p->p2pPortNo(), from);
    };
    // Each address's connections are taken (bob counts them waiting) before
    // the next's come.
    const auto taken = [&](int count) { return waitUntil([&] { return bob.p2p->listenSessionCount() == count; }); };
    for (int i = 0; i < kPerAddress; ++i)
        ASSERT_TRUE(open(waiting, QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(taken(kPerAddress));
    // Closed at once, these may not even be seen open.
    for (int i = 0; i < 4; ++i)
        open(excess, QStringLiteral("127.0.0.1"));
    for (int address = 1; address < kInAll / kPerAddress; ++address) {
        for (int i = 0; i < kPerAddress; ++i)
            ASSERT_TRUE(open(waiting, QStringLiteral("127.0.3.%1").arg(address)));
        ASSERT_TRUE(taken((address + 1) * kPerAddress));
    }
    for (int i = 0; i < 4; ++i)
        open(excess, QStringLiteral("127.0.4.1"));
    const auto allClosed = [](std::list<RawPeer> &peers) {
        for (RawPeer &peer : peers)
            if (peer.isOpen())
                return false;
        return true;
    };
    ASSERT_TRUE(waitUntil([&] { return allClosed(excess); }, 30000));
    for (const RawPeer &peer : excess)
        EXPECT_LT(peer.closedAfterMs(), kEarliestMs) << "left to wait for its ATHC";
    EXPECT_EQ(log.count(QStringLiteral("too many connections wait for their ATHC")), 1);

    // A byte every 200 ms from each keeps none of them.
    QElapsedTimer sinceTrickle;
    sinceTrickle.start();
    EXPECT_TRUE(waitUntil(
        [&] {
            if (sinceTrickle.elapsed() >= 200) {
                for (RawPeer &peer : waiting)
                    if (peer.isOpen())
                        peer.send("A");
                sinceTrickle.restart();
            }
            return allClosed(waiting);
        },
        kDeadlineMs + 30000));
    for (RawPeer &peer : waiting) {
        EXPECT_TRUE(peer.lines().isEmpty());
        // Their time ran from when they were taken, after they connected.
        EXPECT_GE(peer.closedAfterMs(), kEarliestMs) << "closed before its ATHC time was up";
    }
}

} // namespace
