// The program as main() assembles it going to sleep and waking, as logind
// tells it on the system bus (a private bus with a small logind of the
// test's): a memo being written stays, held, and goes once the account is
// signed in again; a sleep during the retry after a lost line wakes into
// the retry; and the log says once that the machine slept and once that it
// woke, naming no room: the program leaves the rooms itself.
#include "EndToEndSupport.h"
#include "ServiceProcess.h"

#include "../../facade/HeadlessPeer.h"
#include "../../transport/FakeLogind.h"
#include "../../transport/LogCapture.h"
#include "Chat/ChatDocument.h"
#include "Chat/ChatInstallation.h"
#include "Chat/ChatManager.h"
#include "CutConnections.h"
#include "Memo/MemoInstallation.h"
#include "Memo/MessageWindowController.h"
#include "Memo/MessageWindowManager.h"
#include "NotificationNames.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "PrivateBus.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLSystemPowerNotificationManager.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include <csignal>
#include <sys/types.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

// Named, as the shell's suites are built in batches whose anonymous
// namespaces are one.
namespace sleep_and_wake {
namespace {

const QString kSleepLine = QStringLiteral("the computer is going to sleep");
const QString kWakeLine = QStringLiteral("the computer woke up");

QString localized(const char *key) { return KCLocalizedString(QLatin1String(key)); }

// The test's logind, on the private bus that is this process's system bus.
// A process reads its system bus once, so every test of the process shares
// the one bus; it ends with the application. Null without dbus-daemon.
parley::test::FakeLogind *logind()
{
    static parley::test::PrivateBus *bus = nullptr;
    static parley::test::FakeLogind *fake = nullptr;
    if (!bus && parley::test::PrivateBus::available()) {
        bus = new parley::test::PrivateBus;
        if (bus->isRunning()) {
            fake = new parley::test::FakeLogind(bus->address());
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
        }
        qAddPostRoutine([] {
            delete std::exchange(fake, nullptr);
            delete std::exchange(bus, nullptr);
        });
    }
    return fake;
}

class ProgramSleep : public ShellEndToEnd
{
protected:
    void SetUp() override
    {
        ShellEndToEnd::SetUp();
        if (!parley::test::PrivateBus::available())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(logind()) << "no private system bus";
    }
    void TearDown() override
    {
        mBob.reset();
        ShellEndToEnd::TearDown();
        mServiceProcess.stop();
    }

    // parley-localservice as a process of its own, so that it can be
    // frozen; the program's endpoints point at it.
    void startServiceProcess() { mServiceProcess.start(QStringLiteral("sleep-endpoints.conf")); }
    quint16 dispatchPort() const { return mService ? mService->dispatchPort() : mServiceProcess.dispatchPort(); }

    // The whole program, hearing sleep and wake from the test's logind,
    // signed in as alice with auto-login on or off.
    void signInHearingSleep(bool autoLogin)
    {
        mController.reset();
        mProgram.reset();
        AppController::Options o = options();
        o.startPowerNotifications = true;
        mProgram = std::make_unique<ParleyProgram>(o);
        mProgram->start();
        ASSERT_TRUE(parley::test::waitUntil(
            [] {
                const auto *power = PLSystemPowerNotificationManager::sharedManager();
                return power && power->holdsDelayLock();
            },
            10000))
            << "the program does not listen to the test's logind";
        login().autoLoginButton->setChecked(autoLogin);
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    // The machine sleeps; the program has signed out for it.
    bool sleep()
    {
        logind()->emitPrepareForSleep(true);
        return parley::test::waitUntil(
            [&] {
                return current().lifecycle().state() == ConnectionLifecycle::State::Asleep
                    && current().currentUserID().isEmpty();
            },
            20000);
    }
    void wake() { logind()->emitPrepareForSleep(false); }

    facade::test::HeadlessPeer &bob()
    {
        if (!mBob) {
            mBob = std::make_unique<facade::test::HeadlessPeer>(dispatchPort(), kBob, QStringLiteral("bob-pw"));
            EXPECT_TRUE(mBob->waitFor(notifications::kLoginCompleted, {}, 20000));
        }
        return *mBob;
    }
    parley::MessageWindowManager &memos() { return mProgram->memos().manager(); }
    // A new memo to bob with `text` typed.
    QPointer<parley::MessageWindowController> memoToBob(const QString &text)
    {
        memos().createMessageWindowWithTargets({kBob}, QString());
        if (memos().sendMessageWindows().isEmpty())
            return nullptr;
        QPointer<parley::MessageWindowController> window = memos().sendMessageWindows().last();
        QTest::keyClicks(window->messageText(), text);
        return window;
    }
    // Released, Send sends the memo, and bob gets it.
    void expectSentOnceReleased(const QPointer<parley::MessageWindowController> &window, const QString &text)
    {
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->heldNotice()->isVisible());
        ASSERT_TRUE(window->sendButton()->isEnabled());
        QTest::mouseClick(window->sendButton(), Qt::LeftButton);
        EXPECT_TRUE(parley::test::waitUntil([&] { return !window || !window->isVisible(); }, 10000));
        EXPECT_TRUE(bob().waitFor(notifications::kMessageReceived, [&](const QVariantMap &info) {
            return info.value(QStringLiteral("message")).toString() == text;
        }));
    }

    std::unique_ptr<facade::test::HeadlessPeer> mBob;
    ServiceProcess mServiceProcess;
};

struct WakeCase {
    const char *what;
    bool autoLogin;
    // The held memo's notice while asleep.
    std::function<QString()> notice;
};

void PrintTo(const WakeCase &c, std::ostream *os) { *os << c.what; }

class ProgramSleepWithAMemo : public ProgramSleep, public ::testing::WithParamInterface<WakeCase>
{
};

const WakeCase kWakeCases[] = {
    {"auto-login on: the program signs in again", true, [] { return localized("MemoHeldAtSleep"); }},
    {"auto-login off: the user signs in", false, [] { return localized("MemoHeldUntilSignedIn").arg(kAlice); }},
};

} // namespace

// A memo to bob is being written when the machine sleeps: its window stays
// with its receivers and text, sending held and saying why. After the wake
// alice is signed in again (by the program with auto-login, by the user
// without): Send works, and bob (parley-headless) gets the memo.
TEST_P(ProgramSleepWithAMemo, KeepsTheMemoAndSendsItOnceSignedInAgain)
{
    startService();
    signInHearingSleep(GetParam().autoLogin);
    bob();
    const QString text = QStringLiteral("written before the lid closed");
    QPointer<parley::MessageWindowController> window = memoToBob(text);
    ASSERT_TRUE(window);

    ASSERT_TRUE(sleep());
    ASSERT_TRUE(window) << "the memo was thrown away";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->textForm(), text);
    EXPECT_EQ(window->tokenizeTargetIDs(), QStringList{kBob});
    EXPECT_TRUE(window->isSendingHeld());
    EXPECT_FALSE(window->sendButton()->isEnabled());
    EXPECT_EQ(window->heldNotice()->text(), GetParam().notice());

    wake();
    if (GetParam().autoLogin) {
        ASSERT_TRUE(signedInAgain());
    } else {
        ASSERT_TRUE(parley::test::waitUntil(
            [&] { return current().lifecycle().state() == ConnectionLifecycle::State::SignedOut; }, 20000));
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isSendingHeld()) << "released before anyone signed in";
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    expectSentOnceReleased(window, text);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramSleepWithAMemo, ::testing::ValuesIn(kWakeCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// Auto-login on; the line is lost while the service is frozen, and the
// retry runs when the machine sleeps. The service runs again and the
// machine wakes: the program signs alice in again, and bob sees her
// online, after the service heard her old line end.
TEST_F(ProgramSleep, ASleepDuringTheRetryWakesIntoTheRetry)
{
    startServiceProcess();
    signInHearingSleep(true);
    ASSERT_TRUE(parley::test::waitUntil([&] { return bob().buddyStatus(kAlice) > 0; }, 15000))
        << "bob does not see alice online";

    ASSERT_TRUE(mServiceProcess.freeze());
    ASSERT_GE(parley::test::cutConnectionsTo(mServiceProcess.notificationPort()), 1);
    ASSERT_TRUE(lossHandled());
    ASSERT_TRUE(sleep());
    ASSERT_TRUE(mServiceProcess.resume());
    wake();

    ASSERT_TRUE(signedInAgain()) << ConnectionLifecycle::name(current().lifecycle().state());
    const auto isAlice = [](const QVariantMap &info) {
        return info.value(QLatin1String(notifications::kKeyVelaID)).toString() == kAlice;
    };
    ASSERT_TRUE(bob().waitFor(notifications::kBuddyManagerBuddyLogout, isAlice, 20000));
    EXPECT_TRUE(parley::test::waitUntil([&] { return bob().buddyStatus(kAlice) > 0; }, 20000))
        << "bob sees alice offline";
}

// A chat with bob is open when the machine sleeps and wakes: the log says
// once that it sleeps and once that it woke, then the retry's own lines;
// the room the program left itself is not told as lost.
TEST_F(ProgramSleep, TheLogSaysOnceThatTheMachineSleptAndWokeAndNamesNoRoom)
{
    startService();
    signInHearingSleep(true);
    bob();
    ASSERT_TRUE(parley::test::waitUntil([] { return isOnline(kBob); }, 15000)) << "alice does not see bob online";
    QPointer<parley::ChatDocument> window = mProgram->chats().manager().openChatRoom({kBob});
    ASSERT_TRUE(window);
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return window && window->conversation().buddyIDList() == QStringList{kBob}; }, 10000));
    const QString room = window->sessionKey();

    parley::test::LogCapture log;
    ASSERT_TRUE(sleep());
    ASSERT_TRUE(parley::test::waitUntil([&] { return window.isNull() || !window->isVisible(); }, 20000));
    parley::test::runPostedEvents();
    const auto told = [&] { return log.captured().join(QLatin1Char('\n')).toStdString(); };
    EXPECT_EQ(log.count(kSleepLine), 1) << told();
    EXPECT_EQ(log.count(room), 0) << told();

    wake();
    ASSERT_TRUE(signedInAgain());
    parley::test::runPostedEvents();
    EXPECT_EQ(log.count(kSleepLine), 1) << told();
    EXPECT_EQ(log.count(kWakeLine), 1) << told();
    EXPECT_EQ(log.count(QStringLiteral("signed in again")), 1) << told();
    EXPECT_EQ(log.count(room), 0) << told();
    EXPECT_EQ(log.count(QStringLiteral("switchboard connection lost")), 0) << told();
}

} // namespace sleep_and_wake
