// The HTTP tunnel between real processes: the local service (its tunnel
// server serving a ticket's exchanges in parallel, or one at a time), alice
// as parley-headless behind a forward proxy that serves each connection on a
// thread of its own and holds each request 600 ms before passing it on, and
// bob as parley-headless signed in straight.
#include "FacadeFixture.h"
#include "HeadlessPeer.h"
#include "NotificationNames.h"
#include "Sessions/PLParleySession.h"
#include "TestSupport.h"
#include "ThreadedHttpProxy.h"
#include "TunnelSignOutChecks.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

using namespace facade::test;
using parley::test::ThreadedHttpProxy;
using parley::test::waitUntil;
namespace nn = parley::notifications;

namespace {

class TunnelHeadlessTest : public FacadeTest
{
protected:
    void TearDown() override
    {
        mAlice.reset();
        mBob.reset();
        mProxy.stop();
        if (mService.state() != QProcess::NotRunning) {
            mService.kill();
            mService.waitForFinished(5000);
        }
        FacadeTest::TearDown();
    }

    // The service as a process of its own (its tunnel server serial or
    // not), bob signed in straight, then alice through the proxy (which
    // holds nothing yet): bob has seen alice come.
    void signInBothThroughTheProxy(bool serial)
    {
        const QString home = parley::test::isolatedHome();
        mEndpoints = QDir(home).filePath(QStringLiteral("tunnel-endpoints.conf"));
        QFile::remove(mEndpoints);
        QStringList arguments{"--endpoints", mEndpoints, "--cert-chain", QDir(home).filePath("chain.pem"), "--key",
                              QDir(home).filePath("server.key")};
        if (serial)
            arguments << QStringLiteral("--tunnel-serial");
        mService.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mService.start(QStringLiteral(LOCALSERVICE_PROGRAM), arguments);
        ASSERT_TRUE(mService.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([&] { return mService.canReadLine(); }, 15000));
        const QString listening = QString::fromUtf8(mService.readLine());
        const auto match = QRegularExpression(QStringLiteral("dispatch=(\\d+)")).match(listening);
        ASSERT_TRUE(match.hasMatch()) << listening.toStdString();
        const quint16 dispatch = match.captured(1).toUShort();
        ASSERT_TRUE(mProxy.start());

        mBob = std::make_unique<HeadlessPeer>(dispatch, kBob, QStringLiteral("bob-pw"));
        ASSERT_TRUE(mBob->waitFor(nn::kLoginCompleted, {}, 30000));
        mAlice = std::make_unique<HeadlessPeer>(
            dispatch, kAlice, QStringLiteral("alice-pw"),
            QStringList{QStringLiteral("--http-proxy"), QStringLiteral("127.0.0.1:%1").arg(mProxy.port())},
            QStringList{QStringLiteral("PARLEY_ENDPOINTS=") + mEndpoints});
        ASSERT_TRUE(mAlice->waitFor(nn::kLoginCompleted, {}, 30000));
        ASSERT_TRUE(mBob->waitFor(nn::kBuddyManagerBuddyLoggedIn, isAlice(), 30000));
    }

    static std::function<bool(const QVariantMap &)> isAlice()
    {
        return [](const QVariantMap &info) { return info.value(QLatin1String(nn::kKeyVelaID)).toString() == kAlice; };
    }

    // Waits for a moment with no exchange of alice's at the proxy (a poll
    // has just been answered, the next is seconds away).
    bool aliceIdleAtTheProxy()
    {
        return waitUntil(
            [&] {
                const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
                return !requests.isEmpty()
                    && std::all_of(requests.cbegin(), requests.cend(),
                                   [](const ThreadedHttpProxy::Request &r) { return r.isAnswered(); })
                    && requests.last().body.isEmpty()
                    && ThreadedHttpProxy::Clock::now() - requests.last().answered < std::chrono::milliseconds(300);
            },
            30000);
    }

    QProcess mService;
    QString mEndpoints;
    ThreadedHttpProxy mProxy;
    std::unique_ptr<HeadlessPeer> mBob;
    std::unique_ptr<HeadlessPeer> mAlice;
};

struct TunnelSignOutCase {
    const char *name;
    bool serial;
    const char *command;
};

void PrintTo(const TunnelSignOutCase &c, std::ostream *os) { *os << c.name; }

class TunnelSignOutTest : public TunnelHeadlessTest, public ::testing::WithParamInterface<TunnelSignOutCase>
{
};

} // namespace

// A sign-out while the poll is held at the tunnel server (its hold is
// 1.5 s): LOUT does not wait for the poll's reply, it leaves at once on a
// POST of its own and reaches the tunnel server while the poll is still
// held there. The parallel tunnel server passes it on as it comes (so that
// it answers the held poll); the serial one once the poll's hold ends,
// within the sign-out's bound. Bob sees alice leave either way, and "quit"
// ends the driver.
TEST_P(TunnelSignOutTest, LOUTGoesBesideTheHeldPollAndBobSeesAliceLeave)
{
    const TunnelSignOutCase &c = GetParam();
    signInBothThroughTheProxy(c.serial);
    if (HasFatalFailure())
        return;
    mProxy.setDelay(kTunnelProxyDelay);
    const qsizetype poll = waitForAFreshHeldPoll(mProxy);
    ASSERT_GE(poll, 0);
    QElapsedTimer signOut;
    signOut.start();
    mAlice->command(QLatin1String(c.command));
    ASSERT_TRUE(mBob->waitFor(nn::kBuddyManagerBuddyLogout, isAlice(), 20000));
    const qint64 seen = signOut.elapsed();

    std::fprintf(stderr, "%s: bob saw alice leave %lld ms after the sign-out\n", c.name, qlonglong(seen));
    expectLOUTBesideTheHeldPoll(mProxy, poll, !c.serial, c.name);
    // Generous: the proxy's delay and the serial server's hold are 2.1 s.
    EXPECT_LT(seen, parley::PLParleySession::kTunnelSignOutWaitMs + 2000);
    if (QLatin1String(c.command) == QLatin1String("quit")) {
        EXPECT_TRUE(waitUntil([&] { return !mAlice->isRunning(); }, 20000));
    }
}

INSTANTIATE_TEST_SUITE_P(Tunnel, TunnelSignOutTest,
                         ::testing::Values(TunnelSignOutCase{"logout, parallel tunnel server", false, "logout"},
                                           TunnelSignOutCase{"logout, serial tunnel server", true, "logout"},
                                           TunnelSignOutCase{"quit, parallel tunnel server", false, "quit"},
                                           TunnelSignOutCase{"quit, serial tunnel server", true, "quit"}),
                         [](const auto &info) { return parley::test::caseName(info.param.name); });

// A memo typed 0.3 s after a status change whose POST the proxy then cuts
// (read, never passed on, no reply): the memo waited for that exchange, so
// it never left. The driver accepted it ("sent": true); once the line is
// lost it is told as not sent, once, with its receiver and its text, and it
// never reaches the proxy nor bob.
TEST_F(TunnelHeadlessTest, AMemoTypedAfterAFaultedExchangeIsToldNotSent)
{
    signInBothThroughTheProxy(false);
    if (HasFatalFailure())
        return;
    mProxy.setDelay(kTunnelProxyDelay);
    mProxy.dropNextContaining("ONST ", ThreadedHttpProxy::Drop::Cut);
    ASSERT_TRUE(aliceIdleAtTheProxy());
    mAlice->command(QStringLiteral("status 2"));
    // The user types the memo meanwhile.
    waitUntil([] { return false; }, 300);
    mAlice->command(QStringLiteral("memo %1 \"typed after the status\"").arg(kBob));
    const auto told = mAlice->waitFor(
        nn::kSendNoteErrorReceived, [](const QVariantMap &info) { return info.value(QStringLiteral("notSent")).toBool(); },
        20000);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->value(QStringLiteral("failIDArray")).toStringList(), QStringList{kBob});
    EXPECT_EQ(told->value(QStringLiteral("excerpt")).toString(), QStringLiteral("typed after the status"));
    EXPECT_TRUE(mAlice->waitForLine([](const QJsonObject &line) {
        return line.value(QStringLiteral("command")) == QLatin1String("memo") && line.value(QStringLiteral("sent")).toBool();
    }));
    // The status's POST was the one cut: the memo was not in it.
    const QList<ThreadedHttpProxy::Request> requests = mProxy.requests();
    const auto cut = std::find_if(requests.cbegin(), requests.cend(),
                                  [](const ThreadedHttpProxy::Request &r) { return r.dropped; });
    ASSERT_NE(cut, requests.cend());
    EXPECT_FALSE(cut->body.contains("typed after the status"));

    // Told once, and never sent by itself.
    EXPECT_FALSE(mBob->waitFor(nn::kMessageReceived, {}, 3000));
    EXPECT_EQ(mAlice->posted(nn::kSendNoteErrorReceived), 1);
    for (const ThreadedHttpProxy::Request &request : mProxy.requests())
        EXPECT_FALSE(request.body.contains("typed after the status"));
}
