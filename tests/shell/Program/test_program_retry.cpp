// The program as main() assembles it (ParleyProgram) when the local service
// goes away: a lost server is retried with longer and longer waits that the
// login view tells about, until the service is back on its ports; Cancel
// ends the retries; a first sign-in with the service down ends in the
// network alert. And off the direct route: the relay at start-up when the
// direct route is closed, the HTTP tunnel whose proxy fails one poll, a
// burst of memos through a tunnel server that serves one exchange at a time,
// the first line typed into the window of a buddy's room through the
// tunnel, and the quit through the tunnel behind a slow proxy.
#include "EndToEndSupport.h"

#include "../../facade/HeadlessPeer.h"
#include "../../facade/PlainHttpProxy.h"
#include "../../facade/TunnelSignOutChecks.h"
#include "../../transport/LogCapture.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "Conversation/KCWebView.h"
#include "Memo/MemoInstallation.h"
#include "Memo/MessageWindowManager.h"
#include "Note/PLNote.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "Sessions/PLDPSession.h"
#include "TunnelServer.h"
#include "Utils/PrefsManager.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLNetManager.h"
#include "UserDefaults.h"

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

class ProgramRetry : public ShellEndToEnd
{
protected:
    ProgramRetry() { mSteadyPorts = true; }
    // The retry waits asked for since `from` (the scheduler's other delays,
    // the start-up's, are whole seconds too, but come before).
    QList<double> delaysSince(qsizetype from) const { return mScheduler.delays.mid(from); }
    QString retryText() { return login().retryStatusField->text(); }
};

} // namespace

TEST_F(ProgramRetry, ALostServerIsRetriedWithLongerWaitsUntilItIsBackOnItsPorts)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    const qsizetype before = mScheduler.delays.size();
    mSession.calls.clear();
    const localservice::ServiceOptions ports = stopService();

    // The spinner says the connection is lost and when the next attempt is.
    const QString firstWait = KCLocalizedString(QStringLiteral("RetryWaiting")).arg(2);
    ASSERT_TRUE(parley::test::waitUntil([&] { return retryText() == firstWait; }, 10000)) << retryText().toStdString();
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_TRUE(login().isSpinning());
    // Each failed attempt waits as long or longer (2 s three times, then 6 s, then 10 s).
    ASSERT_TRUE(parley::test::waitUntil([&] { return delaysSince(before).contains(10.0); }, 20000))
        << mScheduler.delays.size();
    const QList<double> waits = delaysSince(before);
    EXPECT_EQ(waits.mid(0, 6), (QList<double>{2, 2, 2, 6, 6, 10}));
    EXPECT_GE(mSession.callsStartingWith(QStringLiteral("login")).size(), 5);
    EXPECT_TRUE(mAlerts.keys().isEmpty());

    // Back on the same ports: the next attempt signs in.
    restartService(ports);
    ASSERT_TRUE(waitForBuddyView());
    EXPECT_TRUE(current().lifecycle().isRestored());
    EXPECT_TRUE(retryText().isEmpty());
    EXPECT_TRUE(mAlerts.keys().isEmpty());
}

TEST_F(ProgramRetry, CancelEndsTheRetriesOfALostServer)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    mSession.calls.clear();
    const localservice::ServiceOptions ports = stopService();
    // Two attempts have failed.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mSession.callsStartingWith(QStringLiteral("login")).size() >= 2
                                                  && !retryText().isEmpty(); },
                                        10000));
    login().loginCancelButton->click();
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    EXPECT_TRUE(retryText().isEmpty());
    const qsizetype attempts = mSession.callsStartingWith(QStringLiteral("login")).size();
    // The service comes back, and still nothing signs in behind the user's back.
    restartService(ports);
    // Every delay has fired, and what they left to the event loop has run.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mScheduler.pending == 0; }, 10000));
    parley::test::runPostedEvents();
    EXPECT_EQ(mScheduler.pending, 0);
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), attempts);
    EXPECT_FALSE(showsBuddyView());
}

TEST_F(ProgramRetry, AFirstSignInWithTheServerDownEndsInTheNetworkAlert)
{
    startService();
    stopService(); // the endpoints still name its ports
    program();
    typeAndSignIn();
    ASSERT_TRUE(parley::test::waitUntil([&] { return !mAlerts.keys().isEmpty(); }, 10000));
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("AlertNetworkError")});
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    EXPECT_FALSE(login().isSpinning());
    EXPECT_FALSE(current().lifecycle().isRetrying());
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), 1);
}

namespace {

class ProgramRoutes : public ProgramRetry
{
protected:
    // The program, signed in through the service's HTTP tunnel behind `proxy`.
    void signInThroughTheTunnel(const facade::test::PlainHttpProxy &proxy,
                                double tunnelTimeout = PLEndpoints().tunnelTimeout)
    {
        PLEndpoints endpoints = PLEndpoints::current();
        endpoints.tunnelHost = QStringLiteral("127.0.0.1");
        endpoints.tunnelPort = mService->tunnelPort();
        endpoints.tunnelTimeout = tunnelTimeout;
        PLEndpoints::setCurrent(endpoints);
        program();
        ASSERT_TRUE(mSession.setProxyMode(1, QStringLiteral("127.0.0.1"), proxy.port(), {}, {}));
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    void TearDown() override
    {
        ProgramRetry::TearDown();
        // The next test's connectivity starts from no route at all.
        PLEndpoints::setCurrent(PLEndpoints());
        PLNetManager::sharedManager().checkNetworkStatus();
        parley::test::waitUntil([] { return !PLNetManager::sharedManager().isTesting(); }, 5000);
    }
    void saveAccountForAutoLogin()
    {
        UserDefaults::standardUserDefaults().setObjects({{QStringLiteral("accountname"), QStringLiteral("alice")},
                                                         {QStringLiteral("accountDomain"), QStringLiteral("parley.test")},
                                                         {QStringLiteral("accountToken"), QStringLiteral("token-alice")},
                                                         {QStringLiteral("autoLogin"), 1}});
    }
};

} // namespace

// Quitting the messenger signed in through the HTTP tunnel (proxy mode 1 in
// its settings) while the poll is held at the tunnel server, behind a proxy
// that holds each request 600 ms: LOUT goes at once beside the poll and
// reaches the server while the poll is still held; the quit waits for it
// within the tunnel's bound, and bob sees alice leave.
TEST_F(ProgramRoutes, QuittingThroughTheTunnelSendsLOUTBesideTheHeldPoll)
{
    startService();
    parley::test::ThreadedHttpProxy proxy;
    ASSERT_TRUE(proxy.start());
    chooseTheTunnelIn(proxy.port());
    facade::test::HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor(notifications::kLoginCompleted, {}, 30000));
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_FALSE(proxy.requests().isEmpty()) << "the sign-in went around the proxy";
    const auto isAlice = [](const QVariantMap &info) {
        return info.value(QLatin1String(notifications::kKeyVelaID)).toString() == kAlice;
    };
    ASSERT_TRUE(bob.waitFor(notifications::kBuddyManagerBuddyLoggedIn, isAlice, 30000));

    proxy.setDelay(facade::test::kTunnelProxyDelay);
    const qsizetype poll = facade::test::waitForAFreshHeldPoll(proxy);
    ASSERT_GE(poll, 0);
    QElapsedTimer quitting;
    quitting.start();
    current().applicationWillTerminate();
    const qint64 quitTook = quitting.elapsed();
    const auto records = mService->notificationServer()->received().of(kAlice);
    ASSERT_FALSE(records.isEmpty());
    EXPECT_TRUE(records.last()->lines.last().startsWith(QLatin1String("LOUT ")))
        << records.last()->lines.last().toStdString();
    ASSERT_TRUE(bob.waitFor(notifications::kBuddyManagerBuddyLogout, isAlice, 20000));
    std::fprintf(stderr, "the quit waited %lld ms\n", qlonglong(quitTook));
    facade::test::expectLOUTBesideTheHeldPoll(proxy, poll, true, "the messenger's quit");
    // LOUT's exchange ended well within the bound (the delay and the tunnel
    // server's answer): the quit did not wait for the bound.
    EXPECT_LT(quitTook, PLParleySession::kTunnelSignOutWaitMs);
}

// Quitting with memos on their way through the tunnel, behind a proxy that
// holds each request 8 s: the windows go and the one-copy bus name is given
// up at once (a new start then waits for this process to end), while the
// drain of the sign-out goes on to its bound; every memo it could not deliver is logged,
// once, by its receivers, uuid and date (never its text), and no alert comes
// up in a program that has no windows left.
TEST_F(ProgramRoutes, QuittingWithMemosInFlightLeavesTheDesktopAtOnceAndLogsTheMemos)
{
    startService();
    parley::test::ThreadedHttpProxy proxy;
    ASSERT_TRUE(proxy.start());
    chooseTheTunnelIn(proxy.port());
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    QDBusConnectionInterface *bus = privateCenter()->bus().interface();
    ASSERT_NE(bus, nullptr);
    const QString name = QStringLiteral("org.parley.Messenger");
    ASSERT_TRUE(bus->isServiceRegistered(name).value());

    parley::test::LogCapture log;
    proxy.setDelay(std::chrono::milliseconds(8000));
    QList<PLNote> memos(2);
    for (qsizetype i = 0; i < memos.size(); ++i) {
        memos[i].setTargetIDs({kBob});
        memos[i].setMessage(QStringLiteral("secret text %1").arg(i));
        ASSERT_TRUE(mSession.facade()->sendNote(&memos[i]));
    }
    struct During {
        bool looked = false;
        bool draining = false;
        QStringList visible;
        bool nameHeld = true;
    } during;
    QTimer::singleShot(500, [&] {
        during.looked = true;
        during.draining = mSession.facade() && mSession.facade()->isSignOutInProgress();
        for (const QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                during.visible << window->metaObject()->className();
        during.nameHeld = bus->isServiceRegistered(name).value();
    });
    QElapsedTimer quitting;
    quitting.start();
    current().applicationWillTerminate();
    const qint64 quitTook = quitting.elapsed();
    std::fprintf(stderr, "the quit waited %lld ms\n", qlonglong(quitTook));
    ASSERT_TRUE(during.looked);
    EXPECT_TRUE(during.draining);
    EXPECT_TRUE(during.visible.isEmpty()) << during.visible.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(during.nameHeld);
    EXPECT_GE(quitTook, PLParleySession::kTunnelSignOutWaitMs - 500);
    EXPECT_LT(quitTook, PLParleySession::kTunnelSignOutWaitMs + 2000);
    for (const PLNote &memo : memos) {
        const QString uuid = memo.mNoteHeader().mUUID();
        SCOPED_TRACE(uuid.toStdString());
        EXPECT_EQ(log.count(uuid), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("memo %1 of %2 to %3 ").arg(uuid, memo.mNoteHeader().mDate(), kBob)));
    }
    EXPECT_FALSE(log.contains(QStringLiteral("secret text")));
    EXPECT_FALSE(mAlerts.keys().contains(QStringLiteral("MemoMayNotHaveBeenSent")));
    EXPECT_FALSE(mAlerts.keys().contains(QStringLiteral("MemoNotSent")));
}

// Behind a firewall that closes the direct route, auto-login at start-up
// waits for the connectivity test (started just before it) and signs in
// through the relay it chose, with no network alert.
TEST_F(ProgramRoutes, AutoLoginAtStartUpSignsInThroughTheRelayWhenTheDirectRouteIsClosed)
{
    startService();
    PLEndpoints endpoints = PLEndpoints::current();
    // Nothing listens on this loopback address: the direct route is closed.
    // The relay (the dispatch server playing it) answers on 127.0.0.1.
    endpoints.dispatchHost = QStringLiteral("127.0.0.2");
    endpoints.relayHost = QStringLiteral("127.0.0.1");
    endpoints.relayPort1 = endpoints.relayPort2 = mService->dispatchPort();
    PLEndpoints::setCurrent(endpoints);
    saveAccountForAutoLogin();
    AppController::Options o = options();
    o.connectivity = nullptr; // the program's own test of the routes
    mProgram = std::make_unique<ParleyProgram>(o);
    mProgram->start();
    ASSERT_TRUE(waitForBuddyView()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), 1);
    ASSERT_NE(mSession.facade()->mDPSession(), nullptr);
    EXPECT_TRUE(mSession.facade()->mDPSession()->isPRSMode());
}

// Signed in through the HTTP tunnel, a proxy that answers one poll with 503
// (it restarted) costs a lost line: the program signs in again by itself,
// with the retry's wait and no alert. The sign-out of the lost line goes
// through the tunnel that failed, alone, once (the tunnel server keeps the
// server's line of the ticket).
TEST_F(ProgramRoutes, ASignedInTunnelWhoseProxyFailsOnePollSignsInAgainByItself)
{
    startService();
    facade::test::PlainHttpProxy proxy;
    signInThroughTheTunnel(proxy);
    if (HasFatalFailure())
        return;
    ASSERT_FALSE(proxy.requests.isEmpty());
    mSession.calls.clear();
    const qsizetype delaysBefore = mScheduler.delays.size();

    proxy.failNextPoll("503 Service Unavailable");
    ASSERT_TRUE(parley::test::waitUntil([&] { return proxy.failedPoll >= 0; }, 20000));
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return showsBuddyView() && current().lifecycle().isRestored() && !current().lifecycle().isRetryRunning(); }, 20000));
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), 1);
    // It waited the retry's first step (2 s with this random source).
    ASSERT_GT(mScheduler.delays.size(), delaysBefore);
    EXPECT_TRUE(delaysSince(delaysBefore).contains(2.0));
    qsizetype signOuts = 0;
    for (qsizetype i = proxy.failedPoll; i < proxy.requests.size(); ++i)
        signOuts += proxy.requests[i].body.startsWith("LOUT") ? 1 : 0;
    EXPECT_EQ(signOuts, 1);
}

// Signed in through a tunnel server that serves one exchange of a ticket at
// a time, 200 memos from a buddy open 200 windows, each fetching its memo
// with a WGET: the fetches go one exchange at a time (none waits at the
// tunnel server, none runs out of time behind the others), and the line
// stays up, with no sign-in again.
TEST_F(ProgramRoutes, ABurstOfMemosThroughASerialTunnelOpensEveryMemoAndKeepsTheLine)
{
    constexpr int kMemos = 200;
    startService();
    mService->tunnelServer()->setSerial(true);
    facade::test::PlainHttpProxy proxy;
    // Far beyond what one exchange takes (the service holds a POST 1.5 s at
    // most); exchanges that wait at the service for their turn show in its
    // mostWaiting() before they run out of time. With 200 windows opening
    // on a loaded machine (a sanitizer's build, say) the program itself may
    // not read a reply for several seconds: that is not the fault looked for.
    signInThroughTheTunnel(proxy, 30);
    if (HasFatalFailure())
        return;
    QPointer<PLDPSession> line = mSession.facade()->mDPSession();
    ASSERT_TRUE(line);
    PrefsManager::setNoti_IsShowMemoType(1); // a memo opens its window and fetches it
    facade::test::HeadlessPeer bob(mService->dispatchPort(), QStringLiteral("bob@parley.test"), QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor(notifications::kLoginCompleted));
    mSession.calls.clear();

    for (int i = 0; i < kMemos; ++i)
        bob.command(QStringLiteral("memo alice@parley.test \"memo %1\"").arg(i));
    parley::MessageWindowManager &memos = mProgram->memos().manager();
    const auto lost = [&] {
        return !line || line->isTunnelLost() || !mSession.callsStartingWith(QStringLiteral("login")).isEmpty();
    };
    ASSERT_TRUE(parley::test::waitUntil([&] { return memos.recvMessageWindows().size() == kMemos || lost(); }, 240000))
        << memos.recvMessageWindows().size();
    const auto fetches = [&] {
        qsizetype n = 0;
        for (const auto &record : mService->notificationServer()->received().of(QStringLiteral("alice@parley.test")))
            n += std::count_if(record->lines.begin(), record->lines.end(),
                               [](const QString &l) { return l.startsWith(QLatin1String("WGET ")); });
        return n;
    };
    ASSERT_TRUE(parley::test::waitUntil([&] { return lost() || (fetches() == kMemos && !line->isHTTPProxyPacketProcess()); },
                                        120000))
        << fetches();
    EXPECT_FALSE(lost());
    EXPECT_EQ(mSession.facade()->mDPSession(), line.data());
    EXPECT_TRUE(mSession.callsStartingWith(QStringLiteral("login")).isEmpty());
    EXPECT_EQ(mService->tunnelServer()->mostWaiting(), 0);
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
}

// Through the tunnel a room has no socket of its own: the room bob opened,
// shown in its window, still takes the first line alice types there (no
// new room, no RESS), and bob reads it in his room.
TEST_F(ProgramRoutes, TheFirstLineTypedIntoTheWindowOfABuddysRoomThroughTheTunnelGoesIntoHisRoom)
{
    startService();
    facade::test::PlainHttpProxy proxy;
    signInThroughTheTunnel(proxy);
    if (HasFatalFailure())
        return;
    facade::test::HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor(notifications::kLoginCompleted));
    ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob); }, 15000));

    bob.command(QStringLiteral("chat %1").arg(kAlice));
    const auto created = bob.waitFor(notifications::kChatSessionCreated, {}, 15000);
    ASSERT_TRUE(created);
    const QString key = created->value(QStringLiteral("sessionKey")).toString();
    bob.command(QStringLiteral("say %1 \"hello alice\"").arg(key));
    parley::ChatDocument *window = nullptr;
    ASSERT_TRUE(parley::test::waitUntil(
        [&] {
            window = mProgram->chats().manager().chatDocumentForSessionKey(key);
            return window && window->transcript()->toPlainText().contains(QLatin1String("hello alice"));
        },
        30000));
    const auto lines = [&](const QString &word) {
        qsizetype n = 0;
        for (const auto &record : mService->notificationServer()->received().of(kAlice))
            n += std::count_if(record->lines.begin(), record->lines.end(),
                               [&](const QString &l) { return l.startsWith(word); });
        return n;
    };
    const qsizetype roomsAsked = lines(QStringLiteral("RESS "));

    window->showWindow();
    QTest::keyClicks(window->input(), QStringLiteral("hi bob"));
    QTest::keyClick(window->input(), Qt::Key_Return);
    const auto heard = bob.waitFor(
        notifications::kChatSessionMessageReceived,
        [&](const QVariantMap &info) {
            return info.value(QStringLiteral("message")).toString().endsWith(QLatin1String("hi bob"));
        },
        30000);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->value(QStringLiteral("sessionKey")).toString(), key);
    EXPECT_EQ(lines(QStringLiteral("RESS ")), roomsAsked);
    EXPECT_EQ(mProgram->chats().manager().chatDocumentForSessionKey(key), window);
}
