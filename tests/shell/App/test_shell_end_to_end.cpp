// The messenger's shell end to end: the real account session against the
// local service (in this process), offscreen windows, parley-headless as a
// second login, and child processes for the ways the application ends.
#include "Shell/App/AppController.h"
#include "EndToEndSupport.h"
#include "BuddyList/BuddyController.h"
#include "BuddyList/BuddyListModel.h"
#include "BuddyList/BuddyListView.h"
#include "BuddyList/KCOutlineView.h"
#include "Shell/Adapters/BuddyListInstallation.h"
#include "Shell/App/ApplicationFolders.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/SignIn/FacadeAccountSession.h"
#include "Shell/SignIn/LoginView.h"
#include "LocalService.h"
#include "ModalDialog.h"
#include "Shell/MainWindow/MainWindow.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "ParleyProgram.h"
#include "PropertyList.h"
#include "ScriptedAlerts.h"
#include "Sessions/PLCertAlert.h"
#include "Sessions/PLParleySession.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestPki.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"

#include "../../facade/HeadlessPeer.h"
#include "Shell/Windows/BuddyListManager.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/ShellWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTimer>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include <unistd.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

TEST_F(ShellEndToEnd, TypingTheAccountAndPressingReturnShowsTheBuddyView)
{
    // Each test here builds a fresh controller through the fixture; signedIn() is controller(),
    // then typeAndSignIn() through the login form, then a wait of up to 20 s for the buddy view.
    startService();
    signedIn();
    EXPECT_EQ(mController->window()->buddyView()->nickNameView->text(), QStringLiteral("Ally"));
    EXPECT_EQ(mController->window()->buddyView()->buddyStatusField->text(), KCLocalizedString(QStringLiteral("Online")));
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("accountname")), QStringLiteral("alice"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("accountDomain")), QStringLiteral("parley.test"));
    // The token is stored under a key that joins "accountToken:" with the full account ID, so each
    // account keeps its own token.
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("accountToken:alice@parley.test")), QStringLiteral("token-alice"));
    EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(QLatin1Char(' ')).toStdString();
    // Start-up and the buddy view never load the web engine.
    QFile maps(QStringLiteral("/proc/self/maps"));
    // /proc/self/maps lists every file mapped into this process, so the check fails as soon as any
    // library whose path contains "WebEngine" has been loaded.
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("WebEngine"));

    // Quitting with a child window open asks first.
    QWidget chat;
    // Any plain top-level widget that is shown is enough here: the quit below is expected to ask
    // AlertQuitMessage while it is visible.
    chat.show();
    // The scripted answer 1 is given to the quit question, and with it the application does not
    // quit, so mQuits stays 0.
    mAlerts.answer(1);
    mController->signInFlow().closeAction();
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("AlertQuitMessage")});
    EXPECT_EQ(mQuits, 0);
    chat.hide();
    // With the widget hidden there is no question at all, and the fixture's quitApplication runs
    // once.
    mController->signInFlow().closeAction();
    EXPECT_EQ(mQuits, 1);
}

TEST_F(ShellEndToEnd, QuittingWritesTheLOUTBeforeTheProgramEnds)
{
    startService();
    signedIn();
    mController->signInFlow().closeAction();
    // mQuits counts calls of the fixture's quitApplication, which stands in for ending the event
    // loop.
    ASSERT_EQ(mQuits, 1);
    // Once the program's loop ends nothing writes any more: the LOUT must be out by then.
    EXPECT_FALSE(mSignOutPendingAtQuit);
    const auto records = mService->notificationServer()->received().of(QStringLiteral("alice@parley.test"));
    // Exactly one notification-server connection for alice: the sign-in's, with no reconnect.
    ASSERT_EQ(records.size(), 1);
    // The server marks a connection closed only once its side has ended; the last line read before
    // that must be the LOUT.
    ASSERT_TRUE(parley::test::waitUntil([&] { return records[0]->closed; }));
    EXPECT_TRUE(records[0]->lines.last().startsWith(QLatin1String("LOUT "))) << records[0]->lines.last().toStdString();
}

TEST_F(ShellEndToEnd, TheBuddyViewShowsTheAccountsBuddyListAndTellsTheMessageBox)
{
    startService();
    controller();
    std::vector<QVariantMap> statusLists;
    // The observer collects the userInfo of every buddy-status notification sent on the private
    // bus, which is what the message box listens to.
    privateCenter()->addObserver(mController.get(), QLatin1String(notifications::kBuddyStatusList),
                                 [&](const DistributedNotification &n) { statusLists.push_back(n.userInfo); });
    // Installed before the sign-in so that the list's view is already in the buddy view's slot and
    // fills as the buddy list arrives.
    BuddyListInstallation buddies(mShellWindows, *mController, privateCenter());
    BuddyListWindow &buddyList = buddies.list();
    ASSERT_NE(buddyList.view(), nullptr);
    EXPECT_TRUE(mController->window()->buddyView()->buddyListSlot()->isAncestorOf(buddyList.view()));
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    // Friends with bob, Work with carol, both listed (offline: nobody else is signed in).
    BuddyListModel &model = *buddyList.dataSource().model();
    // The list arrives asynchronously after the sign-in; two top-level rows means both groups are
    // present.
    ASSERT_TRUE(parley::test::waitUntil([&] { return model.rowCount() == 2; }, 20000));
    // Each group label counts its members, here one each, with none of them online.
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Friends (0/1)"));
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("Work (0/1)"));
    EXPECT_TRUE(model.indexForBuddy(QStringLiteral("1"), QStringLiteral("bob@parley.test")).isValid());
    EXPECT_TRUE(buddyList.view()->isVisible());
    // The shell reaches the list through its interfaces.
    EXPECT_EQ(mShellWindows.buddyListManager().allBuddyList(),
              (QVariantMap{{"bob@parley.test", 0}, {"carol@parley.test", 0}}));
    // buddyForBuddyDict() finds the buddy by the ID under the "velaID" key and answers the full
    // buddy with its display name.
    EXPECT_EQ(mShellWindows.buddyListManager().buddyForBuddyDict({{"velaID", "carol@parley.test"}})->name(),
              QStringLiteral("Carol Park"));
    // The message box heard every buddy's status.
    ASSERT_TRUE(parley::test::waitUntil([&] { return !statusLists.empty(); }));
    // Only the latest status list is checked: bob is still offline in it.
    EXPECT_EQ(statusLists.back().value("bob@parley.test").toInt(), 0);
}

// Asked for again while minimized, the add-buddy window comes back on
// screen, as every other window the user asks for does.
TEST_F(ShellEndToEnd, TheAddBuddyButtonBringsItsMinimizedWindowBack)
{
    startService();
    controller();
    BuddyListInstallation buddies(mShellWindows, *mController, privateCenter());
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    QToolButton *add = mController->window()->buddyView()->addBuddyButton;
    add->click();
    // openController() answers the add-buddy window the click opened, or null if none is open.
    BuddyController *dialog = BuddyController::openController();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(parley::test::waitUntil([&] { return dialog->isVisible(); }));
    dialog->showMinimized();
    ASSERT_TRUE(parley::test::waitUntil([&] { return dialog->isMinimized(); }));
    // The second click must bring back the window that already exists; the same pointer is checked
    // afterwards, not a new window.
    add->click();
    EXPECT_TRUE(parley::test::waitUntil([&] { return !dialog->isMinimized(); })) << "still minimized";
    EXPECT_TRUE(dialog->isVisible());
    // Hidden at the end so that the window does not stay on screen past this test.
    dialog->hide();
}

TEST_F(ShellEndToEnd, AutoLoginWaitsOneMoreSecondWhileTheConnectivityTestIsUndecided)
{
    startService();
    // Saved defaults with autoLogin set make the controller sign in by itself at awakeFromNib,
    // with no typing.
    UserDefaults::standardUserDefaults().setObjects({{QStringLiteral("accountname"), QStringLiteral("alice")},
                                                     {QStringLiteral("accountDomain"), QStringLiteral("parley.test")},
                                                     {QStringLiteral("accountToken"), QStringLiteral("token-alice")},
                                                     {QStringLiteral("autoLogin"), 1}});
    // refuse = 1 makes ForwardingSession return false for the first login call without reaching
    // the facade, so auto-login has to try again.
    mSession.refuse = 1;
    // With mNet.dplMode off, the connectivity test has no answer yet, which is the case this test
    // covers.
    mNet.dplMode = false;
    controller();
    ASSERT_TRUE(waitForBuddyView());
    // Two login calls: the refused one and the one after the extra wait.
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), 2);
    ASSERT_GE(mScheduler.delays.size(), 2);
    // ScaledScheduler records each delay in seconds as it was asked for, before scaling: 1.0 is
    // asked, but with the fixture's scale of 0.02 it fires after 20 ms.
    EXPECT_EQ(mScheduler.delays.mid(0, 2), (QList<double>{1.0, 1.0}));
    EXPECT_TRUE(login().autoLoginButton->isChecked());
}

TEST_F(ShellEndToEnd, ADroppedLineIsSignedInAgainAfterTheDelay)
{
    startService();
    signedIn();
    mSession.calls.clear();
    // The index of the first delay asked for after the drop, kept so that delays from the sign-in
    // itself are left out.
    const int delaysBefore = int(mScheduler.delays.size());
    // dropSignedIn() answers how many of alice's signed-in connections it cut; exactly one is
    // expected.
    ASSERT_EQ(mService->notificationServer()->dropSignedIn(QStringLiteral("alice@parley.test")), 1);
    // The loss first shows the signing-in tab without the buddy view, and the spinner shows the
    // retry is under way.
    ASSERT_TRUE(parley::test::waitUntil([&] { return login().selectedTab() == LoginView::SigningInTab && !showsBuddyView(); }));
    EXPECT_TRUE(login().isSpinning());
    ASSERT_TRUE(waitForBuddyView());
    // isRestored() tells that this sign-in came from the retry after the loss.
    EXPECT_TRUE(mController->lifecycle().isRestored());
    // The attempt waited the first step of the schedule (2 s with this random source).
    ASSERT_GT(mScheduler.delays.size(), delaysBefore);
    // The fixture's random source always answers 0, so the retry takes the first step of its
    // schedule: 2.0 s asked for, 40 ms actually waited at scale 0.02.
    EXPECT_EQ(mScheduler.delays.at(delaysBefore), 2.0);
    // Calls were cleared after the first sign-in, so this single login is the retry.
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), 1);
}

TEST_F(ShellEndToEnd, ASilentServerIsSignedInAgainAtOnce)
{
    startService();
    signedIn();
    mSession.calls.clear();
    // Posted on the default center, and the calls are checked straight after the post returns: the
    // sign-out and the new sign-in are started during the post itself, with no delay scheduled.
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kServerDidNotResponse));
    // "logout 1" is logout(true), as ForwardingSession writes the post flag as 1 or 0.
    EXPECT_EQ(mSession.calls, (QStringList{"logout 1", "login alice@parley.test"}));
    ASSERT_TRUE(waitForBuddyView());
}

TEST_F(ShellEndToEnd, SleepSignsOutAndWakingSignsInAgainOnlyWithAutoLogin)
{
    startService();
    // Both cases share one service; each pass makes a new controller through signedIn().
    for (const bool autoLogin : {false, true}) {
        SCOPED_TRACE(autoLogin ? "auto-login on" : "auto-login off");
        signedIn();
        UserDefaults::standardUserDefaults().setInteger(autoLogin ? 1 : 0, QStringLiteral("autoLogin"));
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.post(QLatin1String(notifications::kSystemWillSleep));
        // Sleep signs out during the post itself, with no waiting.
        EXPECT_FALSE(showsBuddyView());
        EXPECT_FALSE(mController->loginStatus());
        mSession.calls.clear();
        center.post(QLatin1String(notifications::kSystemWillPowerOn));
        // Both power-on notifications are posted, in the order the system sends them.
        center.post(QLatin1String(notifications::kSystemHasPoweredOn));
        if (autoLogin) {
            EXPECT_TRUE(waitForBuddyView());
            continue;
        }
        // Every delay has fired, and what they left to the event loop has
        // run: none of it asked for a sign-in.
        ASSERT_TRUE(parley::test::waitUntil([&] { return mScheduler.pending == 0; }));
        // Events posted by those callbacks are run too, and pending is checked again in case one
        // of them scheduled a further delay.
        parley::test::runPostedEvents();
        EXPECT_EQ(mScheduler.pending, 0);
        EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")), QStringList());
        EXPECT_FALSE(showsBuddyView());
        EXPECT_FALSE(mController->loginStatus());
        EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    }
}

TEST_F(ShellEndToEnd, WithASecondLoginSignOutOffersTheLoginManager)
{
    startService();
    // A second login of alice through parley-headless; "--p2p-port 0" is passed to it as a
    // command-line argument.
    facade::test::HeadlessPeer other(mService->dispatchPort(), QStringLiteral("alice@parley.test"),
                                     QStringLiteral("alice-pw"), {QStringLiteral("--p2p-port"), QStringLiteral("0")});
    // waitFor() answers an empty optional if the peer never reports that its login completed.
    ASSERT_TRUE(other.waitFor("ParleyLoginCompleted").has_value());
    signedIn();
    // The controller has to see both of alice's sessions before logout will offer the login
    // manager.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mController->sessionCount() == 2; }));
    // The scripted answer indexes the alert's buttons: 1 is "GotoLoginManager", so the user stays
    // signed in.
    mAlerts.answer(1); // the login manager: stay signed in
    mController->signInFlow().logoutAction();
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("MultiLogoutType2AlertMessage")});
    EXPECT_EQ(mAlerts.shown[0].buttons,
              (QStringList{KCLocalizedString(QStringLiteral("OK")), KCLocalizedString(QStringLiteral("GotoLoginManager")),
                           KCLocalizedString(QStringLiteral("Cancel"))}));
    EXPECT_TRUE(mController->loginStatus());
    // Answer 0 is "OK": this time the logout goes through and the signed-out tab shows.
    mAlerts.answer(0);
    mController->signInFlow().logoutAction();
    EXPECT_FALSE(mController->loginStatus());
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
}

// Clicks a button of the certificate alert whenever one is open.
class CertAlertClicker
{
public:
    // A 10 ms timer looks through the top-level widgets and clicks the named button in each
    // visible certificate alert. shown grows by one for every tick at which an alert is visible,
    // so it counts polls, not alerts. The button name must outlive the object, as the string
    // literals passed here do.
    explicit CertAlertClicker(const char *button)
    {
        QObject::connect(&mTimer, &QTimer::timeout, [this, button] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->objectName() != QLatin1String("KCCertAlertWindow") || !window->isVisible())
                    continue;
                ++shown;
                if (auto *b = window->findChild<QPushButton *>(QLatin1String(button)))
                    b->click();
            }
        });
        // The timer is a member, so it stops when the clicker goes out of scope at the end of its
        // block.
        mTimer.start(10);
    }
    int shown = 0;

private:
    QTimer mTimer;
};

TEST_F(ShellEndToEnd, TheCertificateAlertDecidesWhetherTheSignInGoesOn)
{
    // A self-signed chain is not signed by the test authority, so every sign-in below raises the
    // certificate alert.
    startService(parley::test::TestPki::shared().selfSignedChain);
    {
        SCOPED_TRACE("Stop");
        CertAlertClicker stop("mStopButton");
        controller();
        typeAndSignIn();
        // Stop takes the sign-in back to the form tab; the wait allows 20 s for the TLS handshake
        // and the alert.
        ASSERT_TRUE(parley::test::waitUntil([&] { return stop.shown > 0 && login().selectedTab() == LoginView::FormTab; },
                                            20000));
        EXPECT_FALSE(mController->loginStatus());
        // The typed password is cleared after Stop.
        EXPECT_TRUE(login().passwordField->text().isEmpty());
        EXPECT_TRUE(mAlerts.keys().isEmpty());
    }
    {
        SCOPED_TRACE("no answer");
        // No clicker, and a nonzero certAlertTimeout (the other blocks pass 0): left unanswered,
        // the alert ends in AlertCertInit and the sign-in stops.
        controller(0.2);
        typeAndSignIn();
        ASSERT_TRUE(parley::test::waitUntil([&] { return !mAlerts.keys().isEmpty(); }, 20000));
        EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("AlertCertInit")});
        EXPECT_EQ(login().selectedTab(), LoginView::FormTab);
        EXPECT_FALSE(mController->loginStatus());
    }
    {
        SCOPED_TRACE("Continue");
        // Continue lets the same untrusted chain through, and the sign-in reaches the buddy view.
        CertAlertClicker proceed("mContButton");
        controller();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
        EXPECT_GT(proceed.shown, 0);
    }
}

TEST_F(ShellEndToEnd, StartUpTellsARunningPlugInToQuit)
{
    QProcess plugIn;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBusAddress());
    plugIn.setProcessEnvironment(environment);
    // The fake plug-in is started on the private session bus, where the controller sends its
    // notifications.
    plugIn.start(fakePlugInProgram(), {});
    ASSERT_TRUE(plugIn.waitForStarted());
    ASSERT_TRUE(parley::test::waitUntil([&] { return plugIn.canReadLine(); }, 10000));
    // The plug-in prints "ready" once it listens, so the controller is made only after that and
    // its quit notice cannot be missed.
    ASSERT_EQ(plugIn.readLine().trimmed(), QByteArray("ready"));
    controller();
    ASSERT_TRUE(parley::test::waitUntil([&] { return plugIn.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(plugIn.exitCode(), 0);
    // Exit code 0 with "quit" in the output shows that the plug-in received the quit notice and
    // ended by itself.
    EXPECT_TRUE(plugIn.readAll().contains("quit"));
}

TEST_F(ShellEndToEnd, StartUpInstallsTheBuiltMessageBox)
{
    AppController::Options o;
    o.session = &mSession;
    o.connectivity = &mNet;
    o.scheduler = &mScheduler;
    o.plugInCenter = privateCenter();
    o.startPowerNotifications = false;
    // No resourceDirectory is set, so the controller installs from its own default resource folder
    // rather than the fixture's bundle.
    o.quitApplication = [this] { ++mQuits; }; // the resource folder: the build's own
    mController = std::make_unique<AppController>(mShellWindows, o);
    mController->awakeFromNib();
    EXPECT_EQ(mAlerts.keys(), QStringList());
    const QString plist = mSettings->supportFolder() + QStringLiteral("/PlugIn/plugin.plist");
    QVariantList plugins;
    // The installation runs after awakeFromNib returns; the plist is read again until it lists a
    // plug-in, for up to 20 s.
    ASSERT_TRUE(parley::test::waitUntil([&] {
        plugins = PropertyList::readFile(plist).value.toMap().value(QStringLiteral("plugins")).toList();
        return !plugins.isEmpty();
    }, 20000));
    ASSERT_EQ(plugins.size(), 1);
    const QVariantMap record = plugins.first().toMap();
    EXPECT_EQ(record.value(QStringLiteral("id")).toString(), QLatin1String(notifications::kMessageBoxPlugInID));
    EXPECT_EQ(record.value(QStringLiteral("name")).toString(), QStringLiteral("Pigeonhole"));
    const QString installed = record.value(QStringLiteral("path")).toString();
    EXPECT_EQ(installed, mSettings->supportFolder() + QStringLiteral("/PlugIn/Pigeonhole.app"));
    EXPECT_TRUE(QFileInfo(installed + QStringLiteral("/Contents/MacOS/Pigeonhole")).isExecutable());
    // The installed copy must have the same bundle version as the bundle the build produced.
    EXPECT_EQ(ApplicationFolders::bundleVersion(installed),
              ApplicationFolders::bundleVersion(QStringLiteral(PARLEY_RESOURCE_BUILD_DIR "/Pigeonhole.app")));
}

// The ways the application ends, each in a child process: this binary again,
// running only ShellChild.Run with the scenario in its environment.
const char kScenarioVariable[] = "PARLEY_SHELL_CHILD";
// Printed by the child only when it ends with no failure; the parent looks for it in the child's
// output.
const char kChildDone[] = "shell child: done";

// exitCode stays -1 when the child crashed, was killed by a signal or timed out.
struct ChildResult {
    int exitCode = -1;
    QString output;
};

// Runs this same test binary again, filtered to ShellChild.Run, with the scenario and the private
// bus address in its environment.
ChildResult runChild(const char *scenario)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kScenarioVariable), QLatin1String(scenario));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBusAddress());
    child.setProcessEnvironment(environment);
    // Merged channels put gtest's failure messages and the done marker in one output, which the
    // parent prints when a check fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ShellChild.Run")});
    ChildResult result;
    // After 90 s the child is killed and the result keeps exitCode -1 with whatever output it had
    // written.
    if (!child.waitForFinished(90000)) {
        child.kill();
        child.waitForFinished();
        result.output = QString::fromUtf8(child.readAll());
        return result;
    }
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.output = QString::fromUtf8(child.readAll());
    return result;
}

TEST(ShellExits, AMissingMessageBoxAlertsAndQuits)
{
    // With no message box bundle, the child expects ComponentsIsNotExist and a quit with exit code
    // 0.
    const ChildResult child = runChild("missing-bundle");
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QLatin1String(kChildDone))) << child.output.toStdString();
}

TEST(ShellExits, AnEnglishInterfaceIsSwitchedToKoreanAtSignInAndQuits)
{
    const ChildResult child = runChild("english");
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QLatin1String(kChildDone))) << child.output.toStdString();
}

// The program as main() builds it, signed in with a chat open, then ended by
// the Quit command (OK to the question) or by SIGTERM: the process leaves
// its event loop within the sign-out's bound, the server saw the LOUT, the
// window's place is saved and the message box was told to quit.
TEST(ShellExits, QuitWithAChatOpenEndsTheProgramSignedOut)
{
    const ChildResult child = runChild("quit");
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QLatin1String(kChildDone))) << child.output.toStdString();
}

TEST(ShellExits, SIGTERMEndsTheProgramSignedOutWithoutAsking)
{
    const ChildResult child = runChild("sigterm");
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
    EXPECT_TRUE(child.output.contains(QLatin1String(kChildDone))) << child.output.toStdString();
}

// A session's logout sends SIGTERM whatever dialog is up: with the quit
// question up (Cancel would follow), or the logout question, the program
// still ends signed out, the question answered by nobody.
TEST(ShellExits, SIGTERMWithAQuestionUpEndsTheProgramSignedOut)
{
    // Both question scenarios run one after the other, each in its own child process.
    for (const char *scenario : {"sigterm-quit-question", "sigterm-logout-question"}) {
        SCOPED_TRACE(scenario);
        const ChildResult child = runChild(scenario);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(QLatin1String(kChildDone))) << child.output.toStdString();
    }
}

void runProgramUntilItEnds(const QString &scenario)
{
    // The questions scenarios answer nothing: the kit's own dialogs come up.
    const bool realDialogs = scenario.startsWith(QLatin1String("sigterm-")) && scenario.endsWith(QLatin1String("-question"));
    std::optional<parley::test::ScriptedAlerts> scripted;
    if (!realDialogs)
        scripted.emplace();
    trustTestAuthority();
    localservice::LocalService service;
    localservice::ServiceOptions serviceOptions;
    serviceOptions.certChainFile = parley::test::TestPki::shared().goodChain;
    serviceOptions.keyFile = parley::test::TestPki::shared().key;
    QString error;
    // The service uses the good chain, and trustTestAuthority() has pointed TLS at the test
    // authority, so no certificate alert comes up.
    ASSERT_TRUE(service.start(serviceOptions, &error)) << error.toStdString();
    PLEndpoints endpoints;
    endpoints.dispatchHost = QStringLiteral("127.0.0.1");
    endpoints.dispatchPort = service.dispatchPort();
    PLEndpoints::setCurrent(endpoints);
    FreshSettings settings;
    makeMessageBoxBundle(settings.resourceFolder(), QStringLiteral("1.0"));
    facade::test::HeadlessPeer bob(service.dispatchPort(), QStringLiteral("bob@parley.test"), QStringLiteral("bob-pw"),
                                   {QStringLiteral("--p2p-port"), QStringLiteral("0")});
    // bob has to be signed in for the chat window to open further down.
    ASSERT_TRUE(bob.waitFor("ParleyLoginCompleted").has_value());

    // The message box hears the quit on the session bus (the parent's private one).
    DistributedNotificationCenter box(
        QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("box")));
    int quitsToldAfterSignIn = 0;
    bool signedIn = false;
    box.addObserver(QLatin1String(notifications::kQuitPlugInProcess),
                    [&](const DistributedNotification &) { quitsToldAfterSignIn += signedIn ? 1 : 0; });

    AppController::Options o;
    o.startPowerNotifications = false;
    o.resourceDirectory = settings.resourceFolder();
    // No quitApplication is set in the options, so quitting really ends QApplication::exec()
    // below.
    ParleyProgram program(o); // the real quit: the event loop ends
    program.start();
    AppController &controller = program.controller();
    LoginView *login = controller.loginView();
    login->idField->setText(QStringLiteral("alice"));
    // The Korean interface picks the domain from the combo box; the English scenario types it into
    // a text field instead.
    login->domainComboButton->setCurrentIndex(login->domainComboButton->findText(QStringLiteral("parley.test")));
    login->passwordField->setText(QStringLiteral("alice-pw"));
    login->loginButton->click();
    ASSERT_TRUE(parley::test::waitUntil([&] { return controller.window()->isShowingBuddyView(); }, 20000));
    // openChatRoom() is asked again and again until it answers a window, for up to 10 s.
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return program.shellWindows().chatManager().openChatRoom({QStringLiteral("bob@parley.test")}) != nullptr; },
        10000));
    ASSERT_TRUE(controller.isExistVisibleChildWindows());
    controller.window()->move(123, 145);
    // The geometry is taken after the move; it has to be the same as the frame the quit writes to
    // the settings file.
    const QByteArray frame = controller.window()->saveGeometry();
    signedIn = true;

    QElapsedTimer ending;
    std::optional<parley::test::ModalAnswer> replying; // until the program ends
    if (realDialogs) {
        // A zero-delay single shot runs only once exec() has started the event loop.
        QTimer::singleShot(0, [&] {
            if (scenario == QLatin1String("sigterm-quit-question"))
                controller.window()->quitAction->trigger();
            else
                controller.window()->logoutAction->trigger();
        });
        // When the question dialog comes up, the callback starts the clock and the process sends
        // itself SIGTERM, leaving the question unanswered.
        replying.emplace([&](QWidget *) {
            ending.start();
            ::kill(::getpid(), SIGTERM);
        });
    } else if (scenario == QLatin1String("quit")) {
        // Answer 0 to the quit question lets the quit go ahead.
        scripted->answer(0);
        QTimer::singleShot(0, [&] {
            ending.start();
            controller.window()->quitAction->trigger();
        });
    } else {
        QTimer::singleShot(0, [&] {
            ending.start();
            ::kill(::getpid(), SIGTERM);
        });
    }
    // A safety net: a child that never quits fails instead of hanging.
    QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });
    const int code = QApplication::exec();
    // Time from the trigger to the end of the loop; in the question scenarios the clock starts
    // with the signal.
    const qint64 took = ending.elapsed();
    ASSERT_EQ(code, 0) << "the program did not end";
    // The loop has to end within the sign-out's wait bound plus one second of margin.
    EXPECT_LT(took, PLParleySession::kSignOutWaitMs + 1000);
    if (scripted) {
        // Only the Quit command asks AlertQuitMessage; SIGTERM ends the program without asking.
        EXPECT_EQ(scripted->keys(), scenario == QLatin1String("quit") ? QStringList{QStringLiteral("AlertQuitMessage")}
                                                                      : QStringList());
    }
    const auto records = service.notificationServer()->received().of(QStringLiteral("alice@parley.test"));
    ASSERT_FALSE(records.isEmpty());
    // The last line of alice's last connection must be the LOUT, so the sign-out reached the
    // server before the process ended.
    EXPECT_TRUE(records.last()->lines.last().startsWith(QLatin1String("LOUT ")))
        << records.last()->lines.last().toStdString();
    // The frame is read back from the settings file itself, so it shows what was written to disk.
    EXPECT_EQ(UserDefaults(settings.settingsFile()).dataForKey(QStringLiteral("NSWindow Frame Parley")), frame);
    // The message box must have been told to quit after the sign-in, within 10 s.
    ASSERT_TRUE(parley::test::waitUntil([&] { return quitsToldAfterSignIn > 0; }, 10000));
}

// Run by the tests above in a child process; skipped otherwise.
TEST(ShellChild, Run)
{
    const QString scenario = qEnvironmentVariable(kScenarioVariable);
    // The scenario variable is set only by runChild, so in a normal run this test is skipped.
    if (scenario.isEmpty())
        GTEST_SKIP() << "runs only as the child of ShellExits";
    if (scenario == QLatin1String("quit") || scenario.startsWith(QLatin1String("sigterm"))) {
        runProgramUntilItEnds(scenario);
        // The marker is printed only when no check failed, so a missing marker tells the parent
        // about a failure.
        if (!HasFailure())
            std::printf("%s\n", kChildDone);
        // stdout to a pipe is fully buffered, so the marker is flushed at once.
        std::fflush(stdout);
        return;
    }
    parley::test::ScriptedAlerts alerts;
    std::unique_ptr<localservice::LocalService> service;
    // Only the English scenario signs in, so only it needs the local service.
    if (scenario == QLatin1String("english")) {
        trustTestAuthority();
        service = std::make_unique<localservice::LocalService>();
        localservice::ServiceOptions options;
        options.certChainFile = parley::test::TestPki::shared().goodChain;
        options.keyFile = parley::test::TestPki::shared().key;
        QString error;
        ASSERT_TRUE(service->start(options, &error)) << error.toStdString();
        PLEndpoints endpoints;
        endpoints.dispatchHost = QStringLiteral("127.0.0.1");
        endpoints.dispatchPort = service->dispatchPort();
        PLEndpoints::setCurrent(endpoints);
    }
    // The settings start in English for the "english" scenario and in Korean otherwise.
    FreshSettings settings(scenario == QLatin1String("english") ? QStringLiteral("en") : QStringLiteral("ko"));
    // missing-bundle leaves out the message box bundle on purpose, to get ComponentsIsNotExist.
    if (scenario != QLatin1String("missing-bundle"))
        makeMessageBoxBundle(settings.resourceFolder(), QStringLiteral("1.0"));

    AppController::Options o;
    o.startPowerNotifications = false;
    o.resourceDirectory = settings.resourceFolder();
    ShellWindows windows;
    // No quitApplication in the options, so the controller's own quit ends exec() below.
    AppController controller(windows, o); // the real quit: the event loop ends
    controller.awakeFromNib();
    if (scenario == QLatin1String("english")) {
        LoginView *login = controller.loginView();
        EXPECT_FALSE(login->usesDomainMenu()) << "other languages type the domain";
        login->idField->setText(QStringLiteral("alice"));
        login->domainNameField->setText(QStringLiteral("parley.test"));
        login->passwordField->setText(QStringLiteral("alice-pw"));
        // The click is queued so that it runs inside the event loop.
        QTimer::singleShot(0, login->loginButton, &QPushButton::click);
    }
    // A safety net: a child that never quits fails instead of hanging.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(3); });
    const int code = QApplication::exec();
    ASSERT_EQ(code, 0) << "the application did not quit by itself";

    if (scenario == QLatin1String("missing-bundle")) {
        EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("ComponentsIsNotExist")});
        // After that alert the main window is never shown.
        EXPECT_FALSE(controller.window()->isVisible());
    } else {
        EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("NoGlobalAlertMessage")});
        // Read back from the file: the next start is Korean.
        UserDefaults reread(settings.settingsFile());
        EXPECT_EQ(reread.objectForKey(QLatin1String(kAppleLanguagesKey)).toStringList(), QStringList{QStringLiteral("ko")});
    }
    if (!HasFailure())
        std::printf("%s\n", kChildDone);
    // Flushed so that the parent sees the marker in the output it reads.
    std::fflush(stdout);
}

} // namespace
