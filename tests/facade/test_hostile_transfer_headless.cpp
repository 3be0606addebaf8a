// Hostile peers against parley-headless clients over the in-process local
// service: a stranger replaying the P2P cookie of a finished transfer, a
// buddy's relay hand-overs without end, connections that never send their
// ATHC, a descriptor shortage, and a peer trickling bytes into a download.
// The hostile parts speak the protocol by hand: raw connections to a
// client's peer port, and a second sign-in of bob through which his
// connection requests go out and come in.
#include "FacadeFixture.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "FileTransfer/PLP2PSession.h"
#include "FileTransfer/PLP2PSessionManager.h"
#include "HeadlessPeer.h"
#include "Net/PLDescriptorHeadroom.h"
#include "NotificationNames.h"
#include "PacedReceiver.h"
#include "RawPeer.h"
#include "ServiceTap.h"
#include "TestSupport.h"
#include "TransferHeadlessSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTcpSocket>

#include <algorithm>
#include <csignal>
#include <list>
#include <sys/resource.h>

using namespace facade::test;
using parley::test::RawPeer;
using parley::test::waitUntil;
namespace nn = parley::notifications;

namespace {

// Takes connections, keeps the first line of each and closes it: the port a
// client announces with nothing of its own behind it.
class LineCatcher : public QTcpServer
{
public:
    LineCatcher()
    {
        listen(QHostAddress::Any, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->canReadLine())
                        return;
                    lines.append(QString::fromUtf8(socket->readLine()).trimmed());
                    socket->abort();
                    socket->deleteLater();
                });
            }
        });
    }
    QStringList lines;
};

// Takes connections and holds them, saying nothing: a relay of the peer's
// choosing that never passes anything on.
class HoldingServer : public QTcpServer
{
public:
    HoldingServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                held.append(socket);
        });
    }
    // Every connection begun before this call has been taken: the system
    // hands a listener its connections in order, so one of the test's own,
    // begun now, comes after them (and is not kept).
    bool tookAllBegunBefore()
    {
        QTcpSocket mark;
        mark.connectToHost(QHostAddress::LocalHost, serverPort());
        QTcpSocket *taken = nullptr;
        waitUntil([&] {
            for (QTcpSocket *socket : std::as_const(held))
                if (mark.localPort() != 0 && socket->peerPort() == mark.localPort())
                    taken = socket;
            return taken != nullptr;
        }, kTimeoutMs);
        held.removeAll(taken);
        delete taken;
        return taken != nullptr;
    }
    QList<QTcpSocket *> held;
};

// Bob's side of an upload on a slow line: his receiver reads at a set pace.
using SlowReceiver = parley::test::PacedReceiver;

// The number of "<...>:<number>" and of "<number>:<...>:<...>".
quint64 p2pNumber(const QString &cookie) { return cookie.section(QLatin1Char(':'), -1).toULongLong(); }
quint64 fileNumber(const QString &cookie) { return cookie.section(QLatin1Char(':'), 0, 0).toULongLong(); }

// The descriptors a process has open.
int openDescriptors(qint64 pid)
{
    const QDir folder(QStringLiteral("/proc/%1/fd").arg(pid));
    return int(folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

class HostileTransferTest : public FacadeTest
{
protected:
    // Waits until both are signed in and `opener` has a room with the other;
    // answers the room's key.
    static QString roomOf(HeadlessPeer &opener, HeadlessPeer &invited, const QString &invitedID)
    {
        if (!opener.waitFor(nn::kLoginCompleted) || !invited.waitFor(nn::kLoginCompleted))
            return QString();
        return openRoom(opener, invited, invitedID);
    }

    // `from` offers `to` (signed in as `toID`) the file in the room; answers
    // its cookie as `to` was told it, empty when no offer came. `before`: an
    // earlier offer's cookie, not this one.
    static QString offer(HeadlessPeer &from, HeadlessPeer &to, const QString &toID, const QString &key,
                         const QString &path, const QString &before = QString())
    {
        from.command(QStringLiteral("file-offer %1 %2 \"%3\"").arg(key, toID, path));
        const auto offered = to.waitFor(nn::kFileDownloadRequestReceived, [&](const QVariantMap &info) {
            return info.value(QStringLiteral("fileCookies")).toList().value(0).toString() != before;
        });
        return offered ? offered->value(QStringLiteral("fileCookies")).toList().value(0).toString() : QString();
    }

    // Bob's hand-over of alice to a relay (REQC FR), as his second sign-in
    // sends it.
    static void handOver(Peer &bob2, quint16 relayPort, const QByteArray &p2pCookie)
    {
        const QByteArray body = "REQC FR 127.0.0.1:" + QByteArray::number(relayPort) + " " + p2pCookie + " fr-"
                              + p2pCookie + "\r\n";
        bob2.send("CTOC 8 alice@parley.test N bobkey " + QByteArray::number(body.size()) + "\r\n" + body);
    }

    // A memo from bob's second sign-in; once alice has it, she has handled
    // all that came before it.
    bool handled(HeadlessPeer &alice, Peer &bob2)
    {
        const QByteArray memo = "IMSG\r\n\r\nmemo " + QByteArray::number(++mMemos);
        bob2.send("CMSG 9 Y " + QByteArray::number(memo.size() + 19) + "\r\nalice@parley.test\r\n" + memo);
        return waitUntil([&] { return alice.posted(nn::kMessageReceived) >= mMemos; }, 10000);
    }

    QTemporaryDir aliceFolder;
    QTemporaryDir bobFolder;

private:
    int mMemos = 0;
};

// Bob takes alice's first file over the connection his REQC NEW asked for
// (cookie K), directly or, when no direct connection comes up, through the
// relay. Alice then offers him a second one, which he leaves waiting: a
// stranger who never signed in and replays K gets nothing, though it names
// the waiting file. Neither the P2P cookies nor the file cookies count up.
enum class Route { Direct, Relay };

class FinishedCookieTest : public HostileTransferTest, public ::testing::WithParamInterface<Route>
{
};

TEST_P(FinishedCookieTest, OpensNothingAndCookiesTellNothingOfTheNext)
{
    ASSERT_TRUE(startService());
    const bool direct = GetParam() == Route::Direct;
    // The cookies of bob's requests: directly, from what his notification
    // connection carries; through the relay, from alice's connections to
    // the port he announces, which is the catcher's.
    ServiceTap tap(mService->dispatchPort(), mService->notificationPort());
    LineCatcher bobsPort;
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"));
    const int alicePort = alice.p2pPort();
    ASSERT_NE(alicePort, 0);
    HeadlessPeer bob(direct ? tap.dispatchPort() : mService->dispatchPort(), kBob, QStringLiteral("bob-pw"),
                     QStringList{QStringLiteral("--download-folder"), bobFolder.path()}
                         + (direct ? QStringList()
                                   : QStringList{QStringLiteral("--p2p-fixed-port"),
                                                 QString::number(bobsPort.serverPort()),
                                                 QStringLiteral("--relay-after"), QStringLiteral("0.5")}));
    const QString key = roomOf(alice, bob, kBob);
    ASSERT_FALSE(key.isEmpty());

    // The cookie of bob's request number `index` (from 0).
    const auto requestCookie = [&](int index) {
        QStringList cookies;
        if (direct) {
            const QByteArray sent = tap.sent(0);
            for (qsizetype at = sent.indexOf("REQC NEW "); at >= 0; at = sent.indexOf("REQC NEW ", at + 1)) {
                const QByteArray line = sent.mid(at, sent.indexOf("\r\n", at) - at);
                cookies.append(QString::fromUtf8(line).section(QLatin1Char(' '), 3, 3));
            }
        } else {
            // "ATHC <tid> <alice> <bob> <cookie> 6004 0"
            for (const QString &line : std::as_const(bobsPort.lines))
                cookies.append(line.section(QLatin1Char(' '), 4, 4));
        }
        return cookies.value(index);
    };
    // Bob takes the file: it arrives whole.
    const auto take = [&](const QString &fileCookie, const QString &name) {
        bob.command(QStringLiteral("file-accept \"%1\"").arg(fileCookie));
        return bob.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", fileCookie), kTimeoutMs)
            && alice.waitFor(nn::kFileUploadEnd, with("fileCookie", fileCookie), kTimeoutMs)
            && sha256(QDir(bobFolder.path()).filePath(name)) == sha256(QDir(aliceFolder.path()).filePath(name));
    };

    const auto offerToBob = [&](const QString &name, const QString &before) {
        return offer(alice, bob, kBob, key, makeFile(aliceFolder.path(), name, 3 * 8191 + 5), before);
    };
    const QString first = offerToBob(QStringLiteral("first.bin"), QString());
    ASSERT_FALSE(first.isEmpty());
    ASSERT_TRUE(take(first, QStringLiteral("first.bin")));
    ASSERT_TRUE(waitUntil([&] { return !requestCookie(0).isEmpty(); }));
    const QString cookieK = requestCookie(0);
    const QString second = offerToBob(QStringLiteral("second.bin"), first);
    ASSERT_FALSE(second.isEmpty());

    RawPeer stranger;
    ASSERT_TRUE(stranger.connectTo(alicePort, QStringLiteral("127.0.7.1")));
    stranger.send(QStringLiteral("ATHC 1 %1 %2 %3 6004 0\r\nFILE 2 ACCEPT %4 0\r\nFILE 3 START 0 0\r\n")
                      .arg(kBob, kAlice, cookieK, second)
                      .toUtf8());
    EXPECT_TRUE(stranger.waitForClose());
    EXPECT_TRUE(stranger.received().isEmpty()) << stranger.received().left(80).toStdString();
    ASSERT_TRUE(alice.caughtUp());
    EXPECT_FALSE(alice.waitFor(nn::kFileUploadEnd, with("fileCookie", second), 0));

    // Bob's own second request is honoured; its cookie and the second
    // file's are not the first ones plus one.
    ASSERT_TRUE(take(second, QStringLiteral("second.bin")));
    ASSERT_TRUE(waitUntil([&] { return !requestCookie(1).isEmpty(); }));
    const QString cookieK2 = requestCookie(1);
    EXPECT_NE(p2pNumber(cookieK2), p2pNumber(cookieK) + 1) << cookieK.toStdString() << " " << cookieK2.toStdString();
    EXPECT_NE(fileNumber(second), fileNumber(first) + 1) << first.toStdString() << " " << second.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Routes, FinishedCookieTest, ::testing::Values(Route::Direct, Route::Relay),
                         [](const ::testing::TestParamInfo<Route> &info) {
                             return std::string(info.param == Route::Direct ? "Direct" : "Relay");
                         });

// Bob, a buddy offered one file, hands alice over to a relay of his choosing
// fifty times (REQC FR, each with a new cookie) from a second sign-in: alice
// opens one connection for the one file, not fifty. Once the relay has
// closed that connection, his further hand-overs, each after alice has
// handled the one before, open none.
TEST_F(HostileTransferTest, ABuddysRelayHandOversOpenOneConnectionPerFileAndNoneAtOnceAfterIt)
{
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"));
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    const QString key = roomOf(alice, bob, kBob);
    ASSERT_FALSE(key.isEmpty());
    ASSERT_FALSE(offer(alice, bob, kBob, key, makeFile(aliceFolder.path(), QStringLiteral("one.bin"), 100)).isEmpty());

    HoldingServer relay;
    auto bob2 = peer("bob@parley.test", "bob-pw");
    for (int i = 0; i < 50; ++i)
        handOver(*bob2, relay.serverPort(), "100002:" + QByteArray::number(i));
    ASSERT_TRUE(handled(alice, *bob2));
    // Alice begins her connections as she reads the hand-overs, before the memo.
    ASSERT_TRUE(relay.tookAllBegunBefore());
    EXPECT_EQ(relay.held.size(), 1);

    relay.held.first()->abort();
    for (int i = 50; i < 55; ++i) {
        ASSERT_TRUE(handled(alice, *bob2)); // the closed connection is hers to know of first
        handOver(*bob2, relay.serverPort(), "100002:" + QByteArray::number(i));
    }
    ASSERT_TRUE(handled(alice, *bob2));
    EXPECT_EQ(relay.held.size(), 1);
}

// With few descriptors left (alice's limit lowered while she runs), a buddy's
// relay hand-over makes no connection and a flood of connections to her peer
// port is refused; alice goes on: once the limit is back, the hand-over is
// followed, and bob's file reaches her through her listener, the only way
// open (bob's own port closes every connection, and no relay is asked).
TEST_F(HostileTransferTest, ADescriptorShortageRefusesConnectionsAndEndsNothing)
{
    ASSERT_TRUE(startService());
    ClosingServer bobsPort;
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"),
                       {QStringLiteral("--download-folder"), aliceFolder.path(), QStringLiteral("--relay-after"),
                        QStringLiteral("1000")});
    const int alicePort = alice.p2pPort();
    ASSERT_NE(alicePort, 0);
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"),
                     {QStringLiteral("--p2p-fixed-port"), QString::number(bobsPort.serverPort())});
    const QString key = roomOf(bob, alice, kAlice);
    ASSERT_FALSE(key.isEmpty());
    ASSERT_FALSE(
        offer(alice, bob, kBob, key, makeFile(aliceFolder.path(), QStringLiteral("offered.bin"), 100)).isEmpty());
    HoldingServer relay;
    auto bob2 = peer("bob@parley.test", "bob-pw");

    rlimit saved{};
    ASSERT_EQ(::prlimit(pid_t(alice.pid()), RLIMIT_NOFILE, nullptr, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(openDescriptors(alice.pid()) + parley::PLDescriptorHeadroom::kReserve * 3 / 4);
    ASSERT_EQ(::prlimit(pid_t(alice.pid()), RLIMIT_NOFILE, &tight, nullptr), 0);
    handOver(*bob2, relay.serverPort(), "100002:1");
    ASSERT_TRUE(handled(alice, *bob2));
    ASSERT_TRUE(relay.tookAllBegunBefore());
    EXPECT_TRUE(relay.held.isEmpty());
    {
        std::list<RawPeer> flood;
        for (int i = 0; i < 200; ++i) {
            flood.emplace_back();
            ASSERT_TRUE(flood.back().startConnecting(alicePort, QStringLiteral("127.0.5.%1").arg(i % 50 + 1)));
        }
        // Alice's listener was ready with the flood before she read the memo.
        ASSERT_TRUE(handled(alice, *bob2));
    }
    ASSERT_TRUE(alice.isRunning());
    ASSERT_EQ(::prlimit(pid_t(alice.pid()), RLIMIT_NOFILE, &saved, nullptr), 0);

    handOver(*bob2, relay.serverPort(), "100002:2");
    ASSERT_TRUE(handled(alice, *bob2));
    EXPECT_TRUE(waitUntil([&] { return !relay.held.isEmpty(); }));
    const QString path = makeFile(bobFolder.path(), QStringLiteral("after.bin"), 2 * 8191 + 3);
    const QString cookie = offer(bob, alice, kAlice, key, path);
    ASSERT_FALSE(cookie.isEmpty());
    alice.command(QStringLiteral("file-accept \"%1\"").arg(cookie));
    EXPECT_TRUE(alice.waitFor(nn::kFileDownloadEndReceived, with("fileCookie", cookie), kTimeoutMs));
    EXPECT_EQ(sha256(QDir(aliceFolder.path()).filePath(QStringLiteral("after.bin"))), sha256(path));
}

// Connections that never send their ATHC, ten from each of ten addresses,
// a byte now and then from each: a few from one address and a few more in
// all are kept waiting (the rest closed at once), and those are closed a
// few seconds later. Alice still answers afterwards.
TEST_F(HostileTransferTest, ConnectionsWithoutATHCAreFewAndShortLived)
{
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"));
    ASSERT_TRUE(alice.waitFor(nn::kLoginCompleted));
    const int alicePort = alice.p2pPort();
    ASSERT_NE(alicePort, 0);

    std::list<RawPeer> strangers;
    for (int address = 1; address <= 10; ++address) {
        for (int i = 0; i < 10; ++i) {
            strangers.emplace_back();
            strangers.back().connectTo(alicePort, QStringLiteral("127.0.6.%1").arg(address));
        }
    }
    QElapsedTimer sinceTrickle;
    sinceTrickle.start();
    const auto openOnes = [&](QHash<QString, int> *perAddress) {
        if (sinceTrickle.elapsed() >= 200) {
            for (RawPeer &stranger : strangers)
                if (stranger.isConnected())
                    stranger.send("A");
            sinceTrickle.restart();
        }
        int open = 0;
        int address = 0;
        for (RawPeer &stranger : strangers) {
            ++address;
            if (stranger.isConnected()) {
                ++open;
                if (perAddress)
                    ++(*perAddress)[QString::number((address - 1) / 10)];
            }
        }
        return open;
    };
    using parley::PLP2PSessionManager;
    EXPECT_TRUE(waitUntil([&] { return openOnes(nullptr) <= PLP2PSessionManager::kMaxUnauthenticated; }, 3000));
    QHash<QString, int> perAddress;
    openOnes(&perAddress);
    for (auto it = perAddress.cbegin(); it != perAddress.cend(); ++it)
        EXPECT_LE(it.value(), PLP2PSessionManager::kMaxUnauthenticatedPerAddress) << it.key().toStdString();
    EXPECT_TRUE(waitUntil([&] { return openOnes(nullptr) == 0; }, (parley::PLP2PSession::kATHCWait + 5) * 1000));
    for (RawPeer &stranger : strangers)
        EXPECT_TRUE(stranger.received().isEmpty());

    alice.command(QStringLiteral("buddy %1").arg(kBob));
    EXPECT_TRUE(alice.waitForLine([](const QJsonObject &line) { return line.contains(QStringLiteral("buddy")); }));
}

// Alice uploads to bob on a slow line: his receiver reads 16 KB a second,
// far below what her connection could send, and alice's time-out is 2 s. The
// upload goes on while he takes her bytes, and her wait for his END starts
// once the last of them has left: the file arrives whole and the upload ends.
TEST_F(HostileTransferTest, AnUploadToAReceiverReadingSlowlyCompletes)
{
    ASSERT_TRUE(startService());
    QTemporaryFile endpoints;
    ASSERT_TRUE(endpoints.open());
    endpoints.write("p2p.timeout = 2\n");
    endpoints.close();
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"),
                       {QStringLiteral("--endpoints"), endpoints.fileName()});
    const int alicePort = alice.p2pPort();
    ASSERT_NE(alicePort, 0);
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    const QString key = roomOf(alice, bob, kBob);
    ASSERT_FALSE(key.isEmpty());
    constexpr qint64 kSize = 96 * 1024;
    const QString path = makeFile(aliceFolder.path(), QStringLiteral("slow.bin"), kSize);
    const QString cookie = offer(alice, bob, kBob, key, path);
    ASSERT_FALSE(cookie.isEmpty());

    // Bob's connection request, answered: his receiver then connects to
    // alice with its cookie (her own connection to him goes nowhere).
    HoldingServer nowhere;
    auto bob2 = peer("bob@parley.test", "bob-pw");
    const QByteArray request = "REQC NEW 127.0.0.1:" + QByteArray::number(nowhere.serverPort()) + " 100002:77\r\n";
    bob2->send("CTOC 8 alice@parley.test N bobkey " + QByteArray::number(request.size()) + "\r\n" + request);
    ASSERT_TRUE(handled(alice, *bob2));

    SlowReceiver receiver;
    // Small buffers here, so that alice's bytes wait on her side, as they do
    // for a receiver whose line is slow.
    ASSERT_TRUE(receiver.connectTo(alicePort, 32 * 1024));
    receiver.send(QStringLiteral("ATHC 1 %1 %2 100002:77 6004 0\r\n").arg(kBob, kAlice).toUtf8());
    ASSERT_TRUE(receiver.waitForLine("ATHC 0 100"));
    receiver.send(QStringLiteral("FILE 2 ACCEPT %1 0\r\n").arg(cookie).toUtf8());
    ASSERT_TRUE(receiver.waitForLine("FILE 1 INFO"));
    receiver.send("FILE 3 START 0 0\r\n");
    EXPECT_TRUE(waitUntil(
        [&] {
            receiver.readAt(16 * 1024);
            return receiver.file.size() >= kSize || !receiver.isOpen();
        },
        30000));
    receiver.send("FILE 4 END 0\r\n");
    EXPECT_TRUE(alice.waitFor(nn::kFileUploadEnd, with("fileCookie", cookie)));
    EXPECT_EQ(alice.posted(nn::kFileUploadFailed), 0);
    QFile source(path);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_TRUE(receiver.file == source.readAll()) << receiver.file.size() << " bytes";
}

// Bob offers alice a file and goes quiet; his second sign-in takes alice's
// connection request and feeds her download: what moves nothing on (the
// announced body byte by byte, idle lines, DATA blocks of one byte each),
// and alice's download fails at her time-out and its reserved file goes; or
// a slow but steady sender (10 KB a second in blocks of 1,000 bytes, above
// the floor of kMinProgress bytes per time-out), whose file arrives.
struct TrickleCase
{
    const char *name;
    qint64 size;        // the file's
    const char *timeout; // alice's p2p.timeout
    QByteArray start;   // after FILE INFO and alice's START
    QByteArray trickle; // every 100 ms
    bool completes;
};

class TrickleTest : public HostileTransferTest, public ::testing::WithParamInterface<TrickleCase>
{
};

TEST_P(TrickleTest, HoldsADownloadOnlyWhileItMovesOn)
{
    const TrickleCase c = GetParam();
    ASSERT_TRUE(startService());
    QTemporaryFile endpoints;
    ASSERT_TRUE(endpoints.open());
    endpoints.write(QByteArray("p2p.timeout = ") + c.timeout + "\n");
    endpoints.close();
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"),
                       {QStringLiteral("--endpoints"), endpoints.fileName(), QStringLiteral("--download-folder"),
                        aliceFolder.path(), QStringLiteral("--relay-after"), QStringLiteral("1000")});
    const int alicePort = alice.p2pPort();
    ASSERT_NE(alicePort, 0);
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    const QString key = roomOf(bob, alice, kAlice);
    ASSERT_FALSE(key.isEmpty());
    const QString cookie = offer(bob, alice, kAlice, key, makeFile(bobFolder.path(), QStringLiteral("slow.bin"), c.size));
    ASSERT_FALSE(cookie.isEmpty());

    auto bob2 = peer("bob@parley.test", "bob-pw");
    Frozen quiet(bob.pid());
    alice.command(QStringLiteral("file-accept \"%1\"").arg(cookie));
    const auto header = bob2->lineStartingWith("CTOC 0 alice@parley.test ");
    ASSERT_TRUE(header);
    const auto request = bob2->readBytes(header->split(' ').last().toInt());
    ASSERT_TRUE(request && request->startsWith("REQC NEW ")) << request.value_or("").toStdString();
    const QString p2pCookie = QString::fromUtf8(request->trimmed().split(' ').value(3));

    RawPeer asBob;
    ASSERT_TRUE(asBob.connectTo(alicePort));
    asBob.send(QStringLiteral("ATHC 1 %1 %2 %3 6004 0\r\n").arg(kBob, kAlice, p2pCookie).toUtf8());
    ASSERT_FALSE(asBob.waitForLine(QStringLiteral("FILE 1 ACCEPT")).isEmpty()) << asBob.received().toStdString();
    asBob.send("FILE 2 INFO FILENAME " + QByteArray::number(c.size) + " CHAT 0\r\n");
    ASSERT_FALSE(asBob.waitForLine(QStringLiteral("FILE 2 START")).isEmpty()) << asBob.received().toStdString();
    asBob.send(c.start);
    const char *outcome = c.completes ? nn::kFileDownloadEndReceived : nn::kFileDownloadFailed;
    // Sent on time even after a pause of the test: what was due goes at once.
    QElapsedTimer sinceStart;
    sinceStart.start();
    qint64 sent = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            for (; asBob.isConnected() && sent < sinceStart.elapsed() / 100; ++sent)
                asBob.send(c.trickle);
            for (const QJsonObject &line : alice.lines()) {
                if (line.value(QStringLiteral("name")).toString() == QLatin1String(outcome)
                    && line.value(QStringLiteral("userInfo")).toObject().value(QStringLiteral("fileCookie")) == cookie)
                    return true;
            }
            return false;
        },
        20000));
    const QStringList left = QDir(aliceFolder.path()).entryList(QDir::Hidden | QDir::Files);
    if (c.completes) {
        EXPECT_EQ(left, QStringList{QStringLiteral("slow.bin")});
        EXPECT_EQ(alice.posted(nn::kFileDownloadFailed), 0);
    } else {
        EXPECT_TRUE(asBob.waitForClose());
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Trickles, TrickleTest,
    ::testing::Values(TrickleCase{"BodyByteByByte", 1000, "1", "FILE 1 DATA 1000\r\n", "x", false},
                      TrickleCase{"IdleLines", 1000, "1", QByteArray(), "FRIN 3 200\r\n", false},
                      TrickleCase{"DataBlocksOfOneByte", 1000, "1", QByteArray(), "FILE 1 DATA 1\r\nx", false},
                      TrickleCase{"SlowButSteady", 20000, "2", QByteArray(),
                                  "FILE 1 DATA 1000\r\n" + QByteArray(1000, 'y'), true}),
    [](const ::testing::TestParamInfo<TrickleCase> &info) { return std::string(info.param.name); });

// The file cookies of a notification's lines, in order.
QStringList cookiesPosted(HeadlessPeer &client, const char *name)
{
    QStringList cookies;
    for (const QJsonObject &line : client.lines()) {
        if (line.value(QStringLiteral("name")).toString() != QLatin1String(name))
            continue;
        const QJsonObject info = line.value(QStringLiteral("userInfo")).toObject();
        for (const QJsonValue &cookie : info.value(QStringLiteral("fileCookies")).toArray())
            cookies.append(cookie.toString());
        if (info.contains(QStringLiteral("fileCookie")))
            cookies.append(info.value(QStringLiteral("fileCookie")).toString());
    }
    return cookies;
}

// Bob offers alice files and cancels them, again and again, past twice the
// records alice keeps of transfers that ended: the oldest are forgotten
// (alice no longer knows the first one), and the offer he left waiting from
// the start is still alice's to answer.
TEST_F(HostileTransferTest, OffersMadeAndCancelledWithoutEndLeaveBoundedRecords)
{
    ASSERT_TRUE(startService());
    HeadlessPeer alice(mService->dispatchPort(), kAlice, QStringLiteral("alice-pw"));
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    const QString key = roomOf(bob, alice, kAlice);
    ASSERT_FALSE(key.isEmpty());
    const QString path = makeFile(bobFolder.path(), QStringLiteral("again.bin"), 10);
    const QString waiting = offer(bob, alice, kAlice, key, path);
    ASSERT_FALSE(waiting.isEmpty());

    constexpr int kBatch = 50;
    constexpr int kOffers = (2 * parley::PLFileTransferManager::kEndedRemembered / kBatch + 2) * kBatch;
    const QString batch = QStringLiteral("file-offer %1 %2").arg(key, kAlice)
                        + QStringLiteral(" \"%1\"").arg(path).repeated(kBatch);
    for (int made = 0; made < kOffers; made += kBatch) {
        bob.command(batch);
        ASSERT_TRUE(waitUntil([&] { return cookiesPosted(bob, nn::kFileUploadRequestSent).size() == 1 + made + kBatch; },
                              kTimeoutMs));
        for (const QString &cookie : cookiesPosted(bob, nn::kFileUploadRequestSent).mid(1 + made))
            bob.command(QStringLiteral("file-cancel \"%1\"").arg(cookie));
        ASSERT_TRUE(waitUntil(
            [&] { return cookiesPosted(alice, nn::kFileDownloadCancelled).size() == made + kBatch; }, kTimeoutMs));
    }
    const QStringList offered = cookiesPosted(alice, nn::kFileDownloadRequestReceived);
    ASSERT_EQ(offered.size(), 1 + kOffers);

    alice.command(QStringLiteral("file-cancel \"%1\"").arg(offered.value(1)));
    EXPECT_TRUE(alice.waitForLine([&](const QJsonObject &line) {
        return line.value(QStringLiteral("error")).toString() == QStringLiteral("no file \"%1\"").arg(offered.value(1));
    })) << "the first offer ended is still remembered";
    alice.command(QStringLiteral("file-refuse \"%1\"").arg(waiting));
    EXPECT_TRUE(bob.waitFor(nn::kFileUploadRejected, with("fileCookie", waiting)));
}

} // namespace
