// The other ways to the service, through the facade against the in-process
// local service: the relay the connectivity test chose when the direct route
// is closed, and the HTTP tunnel through a proxy that refuses CONNECT: lines
// in the order sent through a proxy that passes one on late, bursts through
// a tunnel server that serves one exchange at a time, and rooms whose
// tunnel waits or fails.
#include "FacadeFixture.h"
#include "HeadlessPeer.h"
#include "PlainHttpProxy.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Note/PLNote.h"
#include "NotificationServer.h"
#include "Sessions/PLManagerRegistry.h"
#include "TunnelServer.h"
#include "NotificationNames.h"
#include "Sessions/PLDPSession.h"
#include "TestSupport.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PLNetManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDebug>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>

using namespace facade::test;
using parley::PLEndpoints;
using parley::PLNetManager;

class RouteTest : public FacadeTest
{
protected:
    void TearDown() override
    {
        FacadeTest::TearDown();
        // The next test's connectivity starts from no route at all.
        PLEndpoints::setCurrent(PLEndpoints());
        PLNetManager::sharedManager().checkNetworkStatus();
        parley::test::runPostedEvents();
    }

    // The endpoints of the service, with the given changes, in force.
    PLEndpoints serviceEndpoints()
    {
        PLEndpoints endpoints;
        endpoints.dispatchHost = QStringLiteral("127.0.0.1");
        endpoints.dispatchPort = mService->dispatchPort();
        endpoints.keepaliveInterval = 5;
        return endpoints;
    }

    bool signInAsAlice()
    {
        mSession = std::make_unique<parley::PLParleySession>();
        mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
        return waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 20000).has_value();
    }

    // Puts the service's tunnel in the endpoints and a new session behind
    // the proxy (proxy mode 1), ready to sign in.
    bool useTheTunnelBehind(const PlainHttpProxy &proxy, double tunnelTimeout = PLEndpoints().tunnelTimeout)
    {
        PLEndpoints endpoints = serviceEndpoints();
        endpoints.tunnelHost = QStringLiteral("127.0.0.1");
        endpoints.tunnelPort = mService->tunnelPort();
        endpoints.tunnelTimeout = tunnelTimeout;
        PLEndpoints::setCurrent(endpoints);
        mSession = std::make_unique<parley::PLParleySession>();
        return mSession->setProxyMode(1, QStringLiteral("127.0.0.1"), proxy.port(), {}, {});
    }

    // The service started and alice signed in through the tunnel behind `proxy`.
    bool signInAsAliceBehind(const PlainHttpProxy &proxy)
    {
        if (!startService() || !useTheTunnelBehind(proxy))
            return false;
        mSession->loginWithUserID(kAlice, QStringLiteral("alice-pw"), {});
        return waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 30000).has_value();
    }
};

TEST_F(RouteTest, SignsInThroughTheRelayTheConnectivityTestChose)
{
    ASSERT_TRUE(startService());
    PLEndpoints endpoints = serviceEndpoints();
    // Nothing listens on this loopback address: the direct route is closed.
    // The relay (the dispatch server playing it) is reached on 127.0.0.1.
    endpoints.dispatchHost = QStringLiteral("127.0.0.2");
    endpoints.relayHost = QStringLiteral("127.0.0.1");
    endpoints.relayPort1 = endpoints.relayPort2 = mService->dispatchPort();
    PLEndpoints::setCurrent(endpoints);
    PLNetManager &net = PLNetManager::sharedManager();
    const qsizetype before = mark();
    net.checkNetworkStatus();
    // One status per route.
    ASSERT_TRUE(parley::test::waitUntil([&] {
        return std::count_if(mPosted.begin() + before, mPosted.end(), [](const Posted &p) {
                   return p.name == QLatin1String(parley::notifications::kNetworkStatus);
               }) == 3;
    }));
    ASSERT_TRUE(net.isPRSMode());
    ASSERT_FALSE(net.isDPLMode());

    ASSERT_TRUE(signInAsAlice());
    // The notification-server session went through the relay too.
    parley::PLDPSession *session = mSession->mDPSession();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->isPRSMode());
    EXPECT_EQ(session->mySocket()->connectedPort(), mService->dispatchPort());
    EXPECT_TRUE(mSession->isLoggedIn());
}

TEST_F(RouteTest, SignsInThroughTheTunnelWhenTheProxyRefusesConnect)
{
    PlainHttpProxy proxy;
    ASSERT_TRUE(signInAsAliceBehind(proxy));
    EXPECT_TRUE(mSession->isLoggedIn());

    // No socket of its own, no CONNECT: every line went as a POST to one of
    // the two servers.
    EXPECT_TRUE(mSession->mDPSession()->mySocket()->isDisconnected());
    QStringList commands;
    QSet<QByteArray> targets;
    for (const PlainHttpProxy::Request &request : std::as_const(proxy.requests)) {
        EXPECT_EQ(request.method, "POST");
        targets.insert(request.target);
        for (const QByteArray &line : request.body.split('\n'))
            if (!line.trimmed().isEmpty())
                commands << QString::fromLatin1(line.left(4));
    }
    const QByteArray dispatch = "127.0.0.1:" + QByteArray::number(mService->dispatchPort());
    const QByteArray notification = "127.0.0.1:" + QByteArray::number(mService->notificationPort());
    EXPECT_EQ(targets, (QSet<QByteArray>{dispatch, notification}));
    for (const char *word : {"PVER", "AUTH", "REQS", "NCPT", "PRVK", "LIN4", "CONF", "GLST", "LIST"})
        EXPECT_TRUE(commands.contains(QLatin1String(word))) << word << " in " << commands.join(' ').toStdString();
}

namespace {

// The accounts: alice with `buddies` buddies in 20 groups, each buddy an
// account of its own.
QByteArray accountsWithBuddies(int buddies)
{
    QJsonObject alice{{"id", "alice@parley.test"}, {"password", "alice-pw"}, {"cmn", "100001"},
                      {"name", "Alice Kim"}, {"token", "token-alice"}, {"ticket", "ticket-alice"}};
    QJsonArray groups;
    for (int g = 1; g <= 20; ++g)
        groups.append(QJsonObject{{"id", QString::number(g)}, {"name", QStringLiteral("Group %1").arg(g)}});
    QJsonArray list;
    QJsonArray accounts;
    for (int i = 0; i < buddies; ++i) {
        const QString id = QStringLiteral("b%1@parley.test").arg(i, 4, 10, QLatin1Char('0'));
        accounts.append(QJsonObject{{"id", id}, {"password", id + "-pw"}, {"cmn", QString::number(200000 + i)},
                                    {"name", QStringLiteral("Buddy %1").arg(i)}});
        list.append(QJsonObject{{"id", id}, {"flags", "1101"}, {"groups", QJsonArray{QString::number(i % 20 + 1)}}});
    }
    alice["groups"] = groups;
    alice["buddies"] = list;
    accounts.prepend(alice);
    const QJsonObject configuration{{"version", 1}, {"values", QJsonObject{{"memo_ipml", "http://127.0.0.1/memo"}}}};
    return QJsonDocument(QJsonObject{{"configuration", configuration}, {"accounts", accounts}}).toJson();
}

// The process may open at most `limit` descriptors while it lives (the
// usual soft limit of a desktop session), and as many as before after.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t limit)
    {
        mSet = getrlimit(RLIMIT_NOFILE, &mBefore) == 0;
        rlimit lowered = mBefore;
        lowered.rlim_cur = std::min(limit, mBefore.rlim_max);
        mSet = mSet && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit()
    {
        if (mSet)
            setrlimit(RLIMIT_NOFILE, &mBefore);
    }
    bool isSet() const { return mSet; }

private:
    rlimit mBefore{};
    bool mSet = false;
};

} // namespace

// A large list through the tunnel: its lines come in a few replies, and the
// rest is fetched one poll at a time, not with a POST (and a connection) per
// line. Under the usual limit of 1,024 descriptors (for this whole process:
// the service and the proxy too) 2,000 buddies sign in.
TEST_F(RouteTest, TwoThousandBuddiesSignInThroughTheTunnelUnderTheUsualDescriptorLimit)
{
    QTemporaryDir dir;
    QFile data(dir.filePath(QStringLiteral("accounts.json")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(accountsWithBuddies(2000));
    data.close();
    ASSERT_TRUE(startService({}, {}, data.fileName()));
    PlainHttpProxy proxy;
    DescriptorLimit limit(1024);
    ASSERT_TRUE(limit.isSet());
    ASSERT_TRUE(useTheTunnelBehind(proxy));
    const qsizetype before = mark();
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyLoginCompleted"), before, 60000).has_value());
    EXPECT_FALSE(waitFor(QString::fromLatin1(parley::notifications::kSessionConnectionFailed), before, 0));
    EXPECT_EQ(parley::PLBuddyManager::sharedManager().mBuddyDict().size(), 2000);
    // A handful of exchanges at a time: a command, its poll, the 4-second poll.
    EXPECT_LE(proxy.mostOpen, 4);
    EXPECT_LT(proxy.requests.size(), 100);
}

// One poll of a signed-in tunnel answered by the proxy itself (a restart):
// the line is lost, reported as a lost line ("DPSessionRetry"), once, and
// not as a failed sign-in; the sign-out that follows still sends LOUT, and
// nothing else, through the tunnel that failed (its ticket's line at the
// tunnel server is whole), and a sign-in again through the proxy works.
TEST_F(RouteTest, APollOfASignedInTunnelAnsweredWith503IsALostLineThatStillSignsOut)
{
    PlainHttpProxy proxy;
    ASSERT_TRUE(signInAsAliceBehind(proxy));

    const qsizetype lost = mark();
    proxy.failNextPoll("503 Service Unavailable");
    const auto closed = waitFor(QString::fromLatin1(parley::notifications::kSessionClosed), lost, 20000);
    ASSERT_TRUE(closed.has_value());
    EXPECT_EQ(closed->userInfo.value(QString::fromLatin1(parley::notifications::kSessionClosedKey)).toString(),
              QStringLiteral("DPSessionRetry"));
    EXPECT_FALSE(waitFor(QString::fromLatin1(parley::notifications::kSessionConnectionFailed), lost, 0));
    ASSERT_GE(proxy.failedPoll, 0);
    // What the shell does next: signs out, then in again.
    mSession->logout(true);
    const qsizetype again = mark();
    mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyLoginCompleted"), again, 30000).has_value());
    const auto count = [&](const char *name) {
        return std::count_if(mPosted.begin() + lost, mPosted.end(),
                             [&](const Posted &p) { return p.name == QLatin1String(name); });
    };
    EXPECT_EQ(count(parley::notifications::kSessionClosed), 1);
    EXPECT_EQ(count(parley::notifications::kSessionConnectionFailed), 0);
    // The sign-out still went through the tunnel that failed, alone: the
    // tunnel server kept the server's line of the ticket, and it heard LOUT.
    qsizetype signOuts = 0;
    for (qsizetype i = proxy.failedPoll; i < proxy.requests.size(); ++i)
        signOuts += proxy.requests[i].body.startsWith("LOUT") ? 1 : 0;
    EXPECT_EQ(signOuts, 1);
    const auto records = mService->notificationServer()->received().of(QStringLiteral("alice@parley.test"));
    ASSERT_GE(records.size(), 2);
    EXPECT_TRUE(records.first()->lines.last().startsWith(QLatin1String("LOUT "))) << records.first()->lines.last().toStdString();
}

// Statuses set one after another reach the server in the order they were
// set, through a proxy that serves its connections in parallel and passes
// the first of them on late: each goes once the one before it has its
// reply, and bob sees the last.
TEST_F(RouteTest, StatusesSetInARowReachTheServerInOrderThroughAProxyThatPassesOneOnLate)
{
    PlainHttpProxy proxy;
    ASSERT_TRUE(signInAsAliceBehind(proxy));
    HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor(parley::notifications::kLoginCompleted));
    QPointer<parley::PLDPSession> line = mSession->mDPSession();
    ASSERT_TRUE(line);
    ASSERT_TRUE(parley::test::waitUntil([&] { return !line->isHTTPProxyPacketProcess(); }, 20000));
    // The tids of alice's ONST lines, in the order the server read them.
    const auto statusTids = [&] {
        QList<int> tids;
        for (const auto &record : mService->notificationServer()->received().of(kAlice))
            for (const QString &l : record->lines)
                if (l.startsWith(QLatin1String("ONST ")))
                    tids << l.section(QLatin1Char(' '), 1, 1).toInt();
        return tids;
    };
    const qsizetype before = statusTids().size();

    proxy.passNextLineOnLate(500);
    const QList<int> statuses{2, 4, 5};
    for (int status : statuses)
        ASSERT_TRUE(mSession->setMyStatus(status));
    ASSERT_TRUE(parley::test::waitUntil([&] { return statusTids().size() >= before + statuses.size(); }, 20000));
    const QList<int> tids = statusTids().mid(before);
    EXPECT_TRUE(std::is_sorted(tids.begin(), tids.end())) << QDebug::toString(tids).toStdString();
    EXPECT_FALSE(line->isTunnelLost());

    // bob's view of alice ends at the last status: each question's own
    // answer, the newest, is read (an earlier one may predate the last
    // status's arrival on a loaded machine).
    const auto aliceAnswers = [&] {
        QList<QJsonObject> answers;
        for (const QJsonObject &l : bob.lines())
            if (l.value(QStringLiteral("buddy")).toObject().value(QStringLiteral("velaID")).toString() == kAlice)
                answers << l.value(QStringLiteral("buddy")).toObject();
        return answers;
    };
    int seen = -1;
    EXPECT_TRUE(parley::test::waitUntil(
        [&] {
            const qsizetype asked = aliceAnswers().size();
            bob.command(QStringLiteral("buddy %1").arg(kAlice));
            if (!parley::test::waitUntil([&] { return aliceAnswers().size() > asked; }, 10000))
                return false;
            seen = aliceAnswers().last().value(QStringLiteral("status")).toInt();
            return seen == statuses.last();
        },
        20000))
        << seen;
}

// Memos sent while an exchange of the signed-in line is under way wait for
// the next. When that exchange fails (the proxy answers it with 502), the
// line is lost: the memos that waited never left, and each is told once as
// not sent, through the refused memo's path, with its recipients and the
// beginning of its text; the memo inside the failed exchange is told once
// too, as one that may or may not have reached the server. None is sent
// again by itself, not even once the account is signed in again.
TEST_F(RouteTest, MemosWaitingWhenTheTunnelFailsAreToldNotSentOnceAndNeverSentAgain)
{
    PlainHttpProxy proxy;
    ASSERT_TRUE(signInAsAliceBehind(proxy));
    QPointer<parley::PLDPSession> line = mSession->mDPSession();
    ASSERT_TRUE(line);
    // Only the memos' exchanges from now on.
    line->stopTunnelPoll();
    ASSERT_TRUE(parley::test::waitUntil([&] { return !line->isHTTPProxyPacketProcess(); }, 20000));

    const QString nobody = QStringLiteral("nobody@parley.test");
    const QString longText = QStringLiteral("the first memo that waits, with a text longer than any excerpt");
    const auto sendMemo = [&](const QStringList &targets, const QString &text) {
        parley::PLNote note;
        note.setTargetIDs(targets);
        note.setMessage(text);
        return mSession->sendNote(&note);
    };
    const qsizetype from = mark();
    proxy.failNextLine("502 Bad Gateway");
    // The line is idle: this memo's exchange starts at once, the next two wait.
    ASSERT_FALSE(line->isHTTPProxyPacketProcess());
    ASSERT_TRUE(sendMemo({kBob}, QStringLiteral("in the failed exchange")));
    ASSERT_TRUE(sendMemo({kBob, nobody}, longText));
    ASSERT_TRUE(sendMemo({kBob}, QStringLiteral("second waiting")));
    EXPECT_EQ(line->tunnelQueueLength(), 2);
    ASSERT_TRUE(waitFor(QString::fromLatin1(parley::notifications::kSessionClosed), from, 20000).has_value());

    const auto notSent = [&] {
        QList<QVariantMap> told;
        for (qsizetype i = from; i < mPosted.size(); ++i)
            if (mPosted[i].name == QLatin1String(parley::notifications::kSendNoteErrorReceived))
                told << mPosted[i].userInfo;
        return told;
    };
    ASSERT_EQ(notSent().size(), 3);
    // In the order sent: the failed exchange's memo first.
    EXPECT_TRUE(notSent()[0].value(QStringLiteral("notSent")).toBool());
    EXPECT_TRUE(notSent()[0].value(QStringLiteral("mayHaveArrived")).toBool());
    EXPECT_EQ(notSent()[0].value(QStringLiteral("excerpt")).toString(), QStringLiteral("in the failed exchange"));
    EXPECT_TRUE(notSent()[1].value(QStringLiteral("notSent")).toBool());
    EXPECT_FALSE(notSent()[1].value(QStringLiteral("mayHaveArrived")).toBool());
    EXPECT_EQ(notSent()[1].value(QStringLiteral("failIDArray")).toStringList(), (QStringList{kBob, nobody}));
    EXPECT_EQ(notSent()[1].value(QStringLiteral("excerpt")).toString(),
              longText.left(40) + QChar(0x2026));
    EXPECT_FALSE(notSent()[2].value(QStringLiteral("mayHaveArrived")).toBool());
    EXPECT_EQ(notSent()[2].value(QStringLiteral("failIDArray")).toStringList(), QStringList{kBob});
    EXPECT_EQ(notSent()[2].value(QStringLiteral("excerpt")).toString(), QStringLiteral("second waiting"));
    ASSERT_GE(proxy.failedLine, 0);
    EXPECT_TRUE(proxy.requests[proxy.failedLine].body.contains("in the failed exchange"));

    // What the shell does next: signs out, then in again; the memos that
    // were told stay untold to the server.
    mSession->logout(true);
    const qsizetype again = mark();
    mSession->loginWithUserID(kAlice, QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyLoginCompleted"), again, 30000).has_value());
    ASSERT_TRUE(sendMemo({kBob}, QStringLiteral("after the sign-in again")));
    ASSERT_TRUE(parley::test::waitUntil([&] {
        return std::any_of(proxy.requests.cbegin(), proxy.requests.cend(), [](const PlainHttpProxy::Request &r) {
            return r.body.contains("after the sign-in again");
        });
    }, 20000));
    EXPECT_EQ(notSent().size(), 3);
    for (const PlainHttpProxy::Request &request : std::as_const(proxy.requests)) {
        EXPECT_FALSE(request.body.contains("first memo that waits"));
        EXPECT_FALSE(request.body.contains("second waiting"));
    }
}

namespace {

// A tunnel exchange's time-out in the burst tests: far beyond what one
// exchange of the service takes (it holds a POST 1.5 s at most), below what
// 500 of them take one after another. (The service serves an exchange in
// tens of milliseconds: exchanges that wait at it for their turn show in
// its mostWaiting() before they run out of time.)
constexpr double kBurstTunnelSeconds = 8.0;
constexpr int kMemos = 200;
constexpr int kSessionCounts = 500;

// Signed in as alice through the service's tunnel in serial mode (one
// exchange of a ticket at a time), rooms included; each memo is fetched and
// each new count of logins asks for their list, as the messenger does.
class TunnelBurstTest : public RouteTest
{
protected:
    void SetUp() override
    {
        RouteTest::SetUp();
        parley::PLManagerRegistry::setChatSessionManager(&parley::PLChatSessionManager::sharedManager());
    }
    void TearDown() override
    {
        parley::NotificationCenter::defaultCenter().removeObserver(mMemoObserver);
        parley::NotificationCenter::defaultCenter().removeObserver(mCountObserver);
        mBob.reset();
        RouteTest::TearDown();
        parley::PLChatSessionManager::resetShared();
        parley::PLManagerRegistry::setChatSessionManager(nullptr);
    }
    void signInThroughASerialTunnel()
    {
        ASSERT_TRUE(startService());
        mService->tunnelServer()->setSerial(true);
        ASSERT_TRUE(useTheTunnelBehind(mProxy, kBurstTunnelSeconds));
        mSession->loginWithUserID(QStringLiteral("alice@parley.test"), QStringLiteral("alice-pw"), {});
        ASSERT_TRUE(waitFor(QStringLiteral("ParleyLoginCompleted"), 0, 60000).has_value());
        mLine = mSession->mDPSession();
        ASSERT_TRUE(mLine);
        auto &center = parley::NotificationCenter::defaultCenter();
        mMemoObserver = center.addObserver(QString::fromLatin1(parley::notifications::kMessageReceived), nullptr,
                                           [this](const parley::Notification &n) {
                                               const QString cookie = n.userInfo.value(QStringLiteral("cookie")).toString();
                                               mCookies.insert(cookie);
                                               mSession->getMemo(QString(), cookie);
                                           });
        mCountObserver = center.addObserver(QString::fromLatin1(parley::notifications::kSessionCount), nullptr,
                                            [this](const parley::Notification &) {
                                                ++mCounts;
                                                mSession->requestSessionList(QStringLiteral("alice@parley.test"));
                                            });
        mBob = std::make_unique<HeadlessPeer>(mService->dispatchPort(), QStringLiteral("bob@parley.test"),
                                              QStringLiteral("bob-pw"));
        ASSERT_TRUE(mBob->waitFor(parley::notifications::kLoginCompleted));
    }
    // A room with bob, both in it; its key.
    QString roomWithBob()
    {
        QString uuid;
        if (!mSession->createNewChattingRoomWithBuddies({QStringLiteral("bob@parley.test")}, &uuid))
            return {};
        const auto created = waitFor(QString::fromLatin1(parley::notifications::kChatSessionCreated), 0, 30000);
        if (!created)
            return {};
        const QString key = created->userInfo.value(QStringLiteral("sessionKey")).toString();
        if (!mBob->waitFor(parley::notifications::kInvitedToChat, with("key", key), 30000)
            || !parley::test::waitUntil(
                [&] {
                    return std::any_of(mPosted.begin(), mPosted.end(), [](const Posted &p) {
                        return p.name == QLatin1String(parley::notifications::kChatSessionUserJoin);
                    });
                },
                30000))
            return {};
        return key;
    }
    // The lines of alice's notification connections that start with `prefix`.
    qsizetype sentByAlice(const QString &prefix) const
    {
        qsizetype n = 0;
        for (const auto &record : mService->notificationServer()->received().of(QStringLiteral("alice@parley.test")))
            n += std::count_if(record->lines.begin(), record->lines.end(),
                               [&](const QString &line) { return line.startsWith(prefix); });
        return n;
    }
    // The line is the one signed in at the start, up, and has nothing in
    // flight nor waiting.
    bool lineKeptAndIdle()
    {
        return parley::test::waitUntil(
            [&] { return mSession->mDPSession() == mLine && mLine && !mLine->isTunnelLost()
                         && !mLine->isHTTPProxyPacketProcess(); },
            60000);
    }
    bool lineWasLost(qsizetype since)
    {
        return !mLine || mLine->isTunnelLost()
               || waitFor(QString::fromLatin1(parley::notifications::kSessionClosed), since, 0).has_value();
    }

    PlainHttpProxy mProxy;
    QPointer<parley::PLDPSession> mLine;
    std::unique_ptr<HeadlessPeer> mBob;
    QSet<QString> mCookies;
    int mCounts = 0;
    parley::NotificationCenter::Token mMemoObserver = 0;
    parley::NotificationCenter::Token mCountObserver = 0;
};

} // namespace

// 200 memos from a buddy, each fetched with a WGET: the WGETs go one
// exchange at a time (none waits at the tunnel server, none runs out of time
// behind the others), every memo arrives and the line stays up. A chat line
// said during the burst still goes out: a room has a tunnel of its own.
TEST_F(TunnelBurstTest, ABurstOfMemosThroughASerialTunnelKeepsTheLineAndFetchesEveryMemo)
{
    signInThroughASerialTunnel();
    if (HasFatalFailure())
        return;
    const QString key = roomWithBob();
    ASSERT_FALSE(key.isEmpty());
    const qsizetype burst = mark();
    for (int i = 0; i < kMemos; ++i)
        mBob->command(QStringLiteral("memo alice@parley.test \"memo %1\"").arg(i));
    ASSERT_TRUE(parley::test::waitUntil([&] { return !mCookies.isEmpty(); }, 60000));
    ASSERT_TRUE(parley::PLChatSessionManager::sharedManager().sendMessage(
        QStringLiteral("Helvetica\t000000\t\tduring the burst"), key));
    EXPECT_TRUE(mBob->waitFor(parley::notifications::kChatSessionMessageReceived, with("sessionKey", key), 60000));
    // The room's line went through the tunnel too.
    const QByteArray switchboard = "127.0.0.1:" + QByteArray::number(mService->switchboardPort());
    EXPECT_TRUE(std::any_of(mProxy.requests.begin(), mProxy.requests.end(),
                            [&](const PlainHttpProxy::Request &r) { return r.target == switchboard; }));

    ASSERT_TRUE(parley::test::waitUntil([&] { return mCookies.size() == kMemos || lineWasLost(burst); }, 240000))
        << mCookies.size();
    EXPECT_EQ(mCookies.size(), kMemos);
    ASSERT_TRUE(lineKeptAndIdle());
    EXPECT_FALSE(lineWasLost(burst));
    EXPECT_EQ(sentByAlice(QStringLiteral("WGET ")), kMemos);
    // A few exchanges of the ticket at a time: never more waited for their turn.
    // One exchange of the ticket at a time: none ever waited at the server.
    EXPECT_EQ(mService->tunnelServer()->mostWaiting(), 0);
}

// 500 counts of logins pushed at once, each answered with a request for the
// list (MLST): the same, and every request is answered.
TEST_F(TunnelBurstTest, FiveHundredSessionCountsThroughASerialTunnelKeepTheLine)
{
    signInThroughASerialTunnel();
    if (HasFatalFailure())
        return;
    const qsizetype burst = mark();
    const int countsBefore = mCounts;
    QByteArray counts;
    for (int i = 0; i < kSessionCounts; ++i)
        counts += "MCNT 0 O " + QByteArray::number(i + 2) + "\r\n";
    ASSERT_EQ(mService->notificationServer()->pushToSignedIn(QStringLiteral("alice@parley.test"), counts), 1);
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return mCounts - countsBefore >= kSessionCounts || lineWasLost(burst); }, 240000))
        << mCounts - countsBefore;
    const auto answered = [&] {
        return std::count_if(mPosted.begin() + burst, mPosted.end(), [](const Posted &p) {
            return p.name == QLatin1String(parley::notifications::kSessionList);
        });
    };
    ASSERT_TRUE(parley::test::waitUntil([&] { return answered() >= kSessionCounts || lineWasLost(burst); }, 240000))
        << answered();
    ASSERT_TRUE(lineKeptAndIdle());
    EXPECT_FALSE(lineWasLost(burst));
    // (The sign-in's own count may have asked for one more.)
    EXPECT_GE(sentByAlice(QStringLiteral("MLST ")), kSessionCounts);
    EXPECT_EQ(mService->tunnelServer()->mostWaiting(), 0);
}

namespace {

// A room with bob through the serial tunnel, as in the bursts.
class TunnelRoomTest : public TunnelBurstTest
{
protected:
    QByteArray switchboardTarget() const { return "127.0.0.1:" + QByteArray::number(mService->switchboardPort()); }
    // Whether a poll (an empty POST) to that target came through the proxy
    // from request `from` on.
    bool pollSince(qsizetype from, const QByteArray &target) const
    {
        for (qsizetype i = from; i < mProxy.requests.size(); ++i)
            if (mProxy.requests[i].target == target && mProxy.requests[i].body.isEmpty())
                return true;
        return false;
    }
    // The chat lines alice was told of (the room has no window) that end
    // with `text`, since `from`.
    qsizetype linesShown(const QString &text, qsizetype from = 0) const
    {
        return std::count_if(mPosted.begin() + from, mPosted.end(), [&](const Posted &p) {
            return p.name == QLatin1String(parley::notifications::kChatSessionMessageReceived)
                   && p.userInfo.value(QStringLiteral("message")).toString().endsWith(text);
        });
    }
};

} // namespace

// A room's handler that lets the event loop run while its reply is framed
// (a window that waits for the user) holds nothing of the room's tunnel:
// the room's 4-second poll goes on meanwhile, and bob's next line, fetched
// then, is told once the handler has returned, once, after the line before.
TEST_F(TunnelRoomTest, ARoomWhoseHandlerWaitsForTheUserKeepsPollingItsTunnel)
{
    signInThroughASerialTunnel();
    if (HasFatalFailure())
        return;
    const QString key = roomWithBob();
    ASSERT_FALSE(key.isEmpty());
    auto &center = parley::NotificationCenter::defaultCenter();
    bool waited = false;
    bool polled = false;
    const auto token = center.addObserver(
        QString::fromLatin1(parley::notifications::kChatSessionMessageReceived), nullptr,
        [&](const parley::Notification &n) {
            if (waited || !n.userInfo.value(QStringLiteral("message")).toString().endsWith(QLatin1String("first")))
                return;
            waited = true;
            const qsizetype from = mProxy.requests.size();
            mBob->command(QStringLiteral("say %1 second").arg(key));
            polled = parley::test::waitUntil([&] { return pollSince(from, switchboardTarget()); }, 30000);
        });
    const qsizetype from = mark();
    mBob->command(QStringLiteral("say %1 first").arg(key));
    const bool shown = parley::test::waitUntil([&] { return linesShown(QStringLiteral("second"), from) > 0; }, 60000);
    center.removeObserver(token);
    ASSERT_TRUE(waited);
    EXPECT_TRUE(polled);
    EXPECT_TRUE(shown);
    EXPECT_EQ(linesShown(QStringLiteral("first"), from), 1);
    EXPECT_EQ(linesShown(QStringLiteral("second"), from), 1);
    EXPECT_FALSE(lineWasLost(from));
}

// A room exchange whose reply never comes ends by its time-out: the room
// ends as a lost room does (closed, its key no longer valid; no failed
// connection reported), the signed-in line goes on polling and stays, and
// a new room with bob works. While it was up, the room's key was valid,
// though a room through the tunnel has no socket of its own.
TEST_F(TunnelRoomTest, ARoomExchangeWhoseReplyNeverComesEndsTheRoomAsLostAndNothingElse)
{
    signInThroughASerialTunnel();
    if (HasFatalFailure())
        return;
    auto &rooms = parley::PLChatSessionManager::sharedManager();
    const QString key = roomWithBob();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_TRUE(rooms.isValidSessionKey(key));
    const qsizetype from = mark();
    mProxy.swallowNextPollTo(switchboardTarget());
    const bool closed = parley::test::waitUntil(
        [&] {
            return std::any_of(mPosted.begin() + from, mPosted.end(), [&](const Posted &p) {
                return p.name == QLatin1String(parley::notifications::kChatSessionWillClose)
                       && p.userInfo.value(QStringLiteral("sessionKey")).toString() == key;
            });
        },
        60000);
    ASSERT_TRUE(closed);
    EXPECT_GE(mProxy.swallowedPoll, 0);
    EXPECT_FALSE(rooms.isValidSessionKey(key));
    EXPECT_FALSE(waitFor(QString::fromLatin1(parley::notifications::kSessionConnectionFailed), from, 0));
    // The signed-in line polls on and stays.
    const QByteArray notification = "127.0.0.1:" + QByteArray::number(mService->notificationPort());
    const qsizetype after = mProxy.requests.size();
    EXPECT_TRUE(parley::test::waitUntil([&] { return pollSince(after, notification); }, 30000));
    EXPECT_TRUE(lineKeptAndIdle());
    EXPECT_FALSE(lineWasLost(from));

    const qsizetype again = mark();
    QString uuid;
    ASSERT_TRUE(mSession->createNewChattingRoomWithBuddies({kBob}, &uuid));
    const auto created = waitFor(QString::fromLatin1(parley::notifications::kChatSessionCreated), again, 30000);
    ASSERT_TRUE(created);
    const QString second = created->userInfo.value(QStringLiteral("sessionKey")).toString();
    EXPECT_NE(second, key);
    ASSERT_TRUE(mBob->waitFor(parley::notifications::kInvitedToChat, with("key", second), 30000));
    mBob->command(QStringLiteral("say %1 \"in the new room\"").arg(second));
    EXPECT_TRUE(parley::test::waitUntil([&] { return linesShown(QStringLiteral("in the new room"), again) == 1; }, 60000));
}
