// The program as main() assembles it telling the chat lines it could not
// deliver, parley-headless playing bob. Lines said while bob cannot join
// wait in the room; when the line goes, the chat stays open (as one with
// typed text does) and shows each as not delivered. Lines on their way
// through the HTTP tunnel behind a proxy that holds every request longer
// than a sign-out waits are told once the room's window is gone: one alert
// naming bob and the count after a sign-out or the window's closing, one
// log line naming the room and bob at a quit.
#include "EndToEndSupport.h"

#include "../../facade/HeadlessPeer.h"
#include "../../transport/LogCapture.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "Chat/ChatText.h"
#include "ChatManagement/PLChatSessionInfo.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Conversation/KCInputTextView.h"
#include "Conversation/KCWebView.h"
#include "KCEmoticonView.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "Sessions/PLSSSession.h"
#include "SwitchboardServer.h"
#include "ThreadedHttpProxy.h"
#include "UserDefaults.h"

#include <QPointer>

#include <csignal>
#include <functional>

#include <signal.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

// Named, as the shell's suites are built in batches whose anonymous
// namespaces are one.
namespace chat_lines {
namespace {

const QStringList kWaiting = {QStringLiteral("are you there?"), QStringLiteral("call me back")};
const QStringList kOnTheirWay = {QStringLiteral("plum seven"), QStringLiteral("plum eight"),
                                 QStringLiteral("plum nine")};

class ProgramChatLines : public ShellEndToEnd
{
protected:
    void TearDown() override
    {
        thawBob();
        mBob.reset();
        mScheduler.release();
        ShellEndToEnd::TearDown();
    }
    // Alice signed in, her chats saved without asking, bob online in her list.
    void signIn()
    {
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        QVariantMap prefs = defaults.userDictionary(kAlice);
        prefs.insert(QStringLiteral("saveDialogIndex"), 0);
        defaults.setUserDictionary(kAlice, prefs);
        mBob = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
        ASSERT_TRUE(mBob->waitFor(notifications::kLoginCompleted, {}, 30000));
        ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob); }, 15000));
    }
    // Bob's process stops where it is: he reads no invitation, and joins no room.
    void freezeBob()
    {
        ASSERT_EQ(::kill(pid_t(mBob->pid()), SIGSTOP), 0);
        mBobFrozen = true;
    }
    void thawBob()
    {
        if (mBob && std::exchange(mBobFrozen, false))
            ::kill(pid_t(mBob->pid()), SIGCONT);
    }
    parley::ChatManager &chats() { return mProgram->chats().manager(); }
    // Says each line in the window, as the user does.
    static void say(parley::ChatDocument &window, const QStringList &lines)
    {
        for (const QString &line : lines) {
            QTest::keyClicks(window.input(), line);
            QTest::keyClick(window.input(), Qt::Key_Return);
        }
    }
    static bool shows(parley::ChatDocument &window, const QString &text)
    {
        return window.transcript()->toPlainText().contains(text);
    }
    // The alerts telling chat lines whose window is gone.
    QList<KCAlertRequest> linesAlerts() const
    {
        QList<KCAlertRequest> found;
        for (const KCAlertRequest &request : mAlerts.shown)
            if (request.key == QLatin1String("ChatLinesNotKnownToHaveArrived"))
                found << request;
        return found;
    }

    std::unique_ptr<facade::test::HeadlessPeer> mBob;
    bool mBobFrozen = false;
};

// --- 1. Lines waiting for bob when the line goes

struct LossCase {
    const char *what;
    // Cuts alice's line; `ports` start the service again where it was.
    std::function<void(ProgramChatLines &, localservice::LocalService &, localservice::ServiceOptions &ports)> lose;
    // The service is away until restarted (bob's driver with it).
    bool serviceStops;
};

void PrintTo(const LossCase &c, std::ostream *os) { *os << c.what; }

class ProgramChatLinesWaiting : public ProgramChatLines, public ::testing::WithParamInterface<LossCase>
{
public:
    ProgramChatLinesWaiting() { mSteadyPorts = true; }
    localservice::ServiceOptions stopTheService() { return stopService(); }
};

const LossCase kLossCases[] = {
    {"the service stops",
     [](ProgramChatLines &t, localservice::LocalService &, localservice::ServiceOptions &ports) {
         ports = static_cast<ProgramChatLinesWaiting &>(t).stopTheService();
     },
     true},
    {"both of alice's connections are cut",
     [](ProgramChatLines &, localservice::LocalService &service, localservice::ServiceOptions &) {
         EXPECT_EQ(service.switchboardServer()->dropMember(kAlice), 1);
         EXPECT_EQ(service.notificationServer()->dropSignedIn(kAlice), 1);
     },
     false},
    {"only the signed-in line is cut",
     [](ProgramChatLines &, localservice::LocalService &service, localservice::ServiceOptions &) {
         EXPECT_EQ(service.notificationServer()->dropSignedIn(kAlice), 1);
     },
     false},
};

// Alice says two lines in a chat with bob, who cannot join it yet: they
// wait in the room. The line goes (the retry held until the test has
// looked): the chat, its input empty, stays open, shows each line as not
// delivered and says the chat ended; sending waits for alice's return.
// Back, what she sends starts a new chat with bob, who gets it.
TEST_P(ProgramChatLinesWaiting, KeepsTheChatAndShowsTheLinesNotDelivered)
{
    startService();
    program();
    signIn();
    if (HasFatalFailure())
        return;
    freezeBob();
    QPointer<parley::ChatDocument> window = chats().openChatRoom({kBob});
    ASSERT_TRUE(window);
    PLChatSessionManager &rooms = chats().rooms();
    ASSERT_TRUE(parley::test::waitUntil([&] { return window && rooms.isValidSessionKey(window->sessionKey()); }, 10000))
        << "alice's room never opened";
    const QString key = window->sessionKey();
    say(*window, kWaiting);
    const PLChatSessionInfo *room = rooms.sessionInfo(key);
    ASSERT_TRUE(room && room->session());
    ASSERT_EQ(room->session()->messageQueue().size(), kWaiting.size()) << "the lines did not wait for bob";
    ASSERT_TRUE(window->input()->toPlainText().isEmpty());
    // Alice is in the room at the switchboard, as her room's connection
    // went through its greeting: a cut there is felt (under load the lines
    // may be said before).
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return mService->switchboardServer()->memberIDs(key).contains(kAlice, Qt::CaseInsensitive); }, 10000))
        << "alice never entered her room at the switchboard";

    mScheduler.hold();
    localservice::ServiceOptions ports;
    GetParam().lose(*this, *mService, ports);
    ASSERT_TRUE(lossHandled());
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return window.isNull() || window->conversation().isKeptAtLostLine(); }, 10000));
    ASSERT_TRUE(window) << "the chat whose lines were not delivered closed with the line";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->conversation().isSendingHeld());
    for (const QString &line : kWaiting)
        EXPECT_TRUE(shows(*window, ChatText::localized("ChatMessageNotDelivered", {line}))) << line.toStdString();
    EXPECT_TRUE(shows(*window, ChatText::localized("ChatEndedAtLostLine")));
    EXPECT_EQ(window->banner()->emoticonString(), ChatText::localized("ChatHeldAtLostLineNotDelivered", {kAlice}));

    // Alice back, and bob (his driver started again when the service was).
    thawBob();
    if (GetParam().serviceStops) {
        mBob.reset();
        restartService(ports);
    }
    mScheduler.release();
    ASSERT_TRUE(signedInAgain());
    if (GetParam().serviceStops) {
        mBob = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
        ASSERT_TRUE(mBob->waitFor(notifications::kLoginCompleted, {}, 30000));
    }
    ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob); }, 15000));
    ASSERT_TRUE(window);
    const QString again = QStringLiteral("are you back?");
    QTest::keyClicks(window->input(), again);
    QTest::keyClick(window->input(), Qt::Key_Return);
    const auto received = mBob->waitFor(notifications::kChatSessionMessageReceived, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("message")).toString().endsWith(again);
    });
    ASSERT_TRUE(received) << "bob was not asked into a new chat";
    EXPECT_NE(received->value(QStringLiteral("sessionKey")).toString(), key);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramChatLinesWaiting, ::testing::ValuesIn(kLossCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// --- 2. Lines on their way when the window goes

enum class Told { Alert, Log };

struct GoneCase {
    const char *what;
    // Ends the chat's window (and the room with it).
    std::function<void(ProgramChatLines &, parley::ChatDocument &)> end;
    Told told;
};

void PrintTo(const GoneCase &c, std::ostream *os) { *os << c.what; }

class ProgramChatLinesGone : public ProgramChatLines, public ::testing::WithParamInterface<GoneCase>
{
public:
    // The program signed in through the service's HTTP tunnel behind `proxy`
    // (chosen in the settings as the user would).
    void signInThroughTheTunnel(const parley::test::ThreadedHttpProxy &proxy)
    {
        startService();
        chooseTheTunnelIn(proxy.port());
        program();
        signIn();
        if (HasFatalFailure())
            return;
        ASSERT_FALSE(proxy.requests().isEmpty()) << "the sign-in went around the proxy";
    }
    void TearDown() override
    {
        ProgramChatLines::TearDown();
        // The next test's connectivity starts from no route at all.
        PLEndpoints::setCurrent(PLEndpoints());
    }
};

const GoneCase kGoneCases[] = {
    {"the user signs out",
     [](ProgramChatLines &t, parley::ChatDocument &) {
         t.mAlerts.answer(0); // OK to the sign-out's question over the open chat
         t.current().signInFlow().logoutAction();
     },
     Told::Alert},
    {"the user closes the chat",
     [](ProgramChatLines &, parley::ChatDocument &window) { EXPECT_TRUE(window.close()); }, Told::Alert},
    {"the user quits", [](ProgramChatLines &t, parley::ChatDocument &) { t.current().applicationWillTerminate(); },
     Told::Log},
};

// Alice says three lines to bob through the tunnel while the proxy holds
// each request 8 s, longer than the room may take to let them go: none is
// known to have arrived when the room ends. The window is gone by then: one
// alert names bob and the three lines once the room is done, or at a quit
// (no alert) one log line names the room and bob, without the lines' text.
TEST_P(ProgramChatLinesGone, TellsTheLinesNotKnownToHaveArrivedOnce)
{
    parley::test::ThreadedHttpProxy proxy;
    ASSERT_TRUE(proxy.start());
    signInThroughTheTunnel(proxy);
    if (HasFatalFailure())
        return;
    QPointer<parley::ChatDocument> window = chats().openChatRoom({kBob});
    ASSERT_TRUE(window);
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return window && window->conversation().buddyIDList() == QStringList{kBob}; }, 30000))
        << "bob never joined";
    const QString key = window->sessionKey();

    const parley::test::LogCapture log;
    proxy.setDelay(std::chrono::milliseconds(8000));
    say(*window, kOnTheirWay);
    GetParam().end(*this, *window);
    const QString bobsLines =
        kBob + QLatin1Char('\n')
        + ChatText::localized("ChatLinesGoneCountLine",
                              {ChatText::localized("ChatLinesMayNotHaveArrivedCount", {QStringLiteral("3")})});
    if (GetParam().told == Told::Alert) {
        ASSERT_TRUE(parley::test::waitUntil([&] { return !linesAlerts().isEmpty(); }, 30000))
            << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(linesAlerts().first().message.endsWith(bobsLines)) << linesAlerts().first().message.toStdString();
        // Every room has let its lines go: nothing more is told, neither
        // later nor in the log as the program ends.
        ASSERT_TRUE(parley::test::waitUntil([&] { return !mSession.facade()->isSignOutInProgress(); }, 20000));
        parley::test::runPostedEvents();
        EXPECT_EQ(linesAlerts().size(), 1);
        mProgram.reset();
        EXPECT_EQ(log.count(QStringLiteral("chat %1 with").arg(key)), 0) << log.captured().join(QLatin1Char('\n')).toStdString();
    } else {
        EXPECT_EQ(log.count(QStringLiteral("chat %1 with %2: 3 lines may not have arrived").arg(key, kBob)), 1)
            << log.captured().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(linesAlerts().isEmpty());
    }
    EXPECT_FALSE(log.contains(QStringLiteral("plum"))) << "a line's text was logged";
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramChatLinesGone, ::testing::ValuesIn(kGoneCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

} // namespace
} // namespace chat_lines
