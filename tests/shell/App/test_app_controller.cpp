// The application controller against a recording facade, a scheduler that
// runs delays on request and scripted alerts: the sign-in paths, completion,
// retry, sleep and wake, sign-out and quit.
#include "BuddyList/BuddyRequestController.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ScriptedAlerts.h"
#include "Sessions/PLCertAlert.h"
#include "Sessions/PLParleySession.h"
#include "Shell/Adapters/FacadeBuddySession.h"
#include "Shell/App/AppController.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/SignIn/DomainSheet.h"
#include "Shell/SignIn/LoginView.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"
#include "Shell/Windows/ShellWindows.h"

#include "../../transport/LogCapture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

using parley::userdefaults::defaults;

// Builds the option map that the recording session keeps for each login call. The test compares it
// with QVariantMap equality, so the keys must be the session's own constants and every value a
// bool. For example, the sign-in button with "appear offline" ticked expects options(true, false,
// false, false): shown as offline, a typed (not encrypted) password, not a retry and not an
// auto-login.
QVariantMap options(bool offline, bool encrypted, bool retry, bool autoLogin)
{
    return {{QLatin1String(PLParleySession::kShowAsOffline), offline},
            {QLatin1String(PLParleySession::kPasswordEncrypted), encrypted},
            {QLatin1String(PLParleySession::kIsRetry), retry},
            {QLatin1String(PLParleySession::kAutoLogin), autoLogin}};
}

// Public: the table tests' cases reach the fixture through a reference.
class AppControllerTest : public ::testing::Test
{
public:
    // Each test starts from a fresh settings folder in the fixture's language, with a message-box
    // bundle in its resource folder. The start-up test expects a first start to copy that bundle
    // into the support folder. The sign-out test that loops over cases calls TearDown and SetUp by
    // hand to get the same clean start for each case.
    void SetUp() override
    {
        // The controller goes first because it was built on the resource folder of the settings
        // being replaced.
        mController.reset();
        mSettings.reset();
        mSettings = std::make_unique<FreshSettings>(language());
        makeMessageBoxBundle(mSettings->resourceFolder(), QStringLiteral("1.0"));
    }
    // The controller is destroyed and then the posted events are run. Queued calls and deferred
    // deletions it left behind are therefore handled inside this test and never reach the next
    // test's fixture.
    void TearDown() override
    {
        mController.reset();
        parley::test::runPostedEvents();
    }
    // Virtual, so a fixture deriving from this one can start the program in another language;
    // Korean by default.
    virtual QString language() const { return QStringLiteral("ko"); }

    // Builds a new controller wired to this fixture's doubles and returns it. A second call
    // replaces the first one over the same defaults, which is how the domain-sheet test simulates
    // a restart. With awake false, awakeFromNib is not called.
    AppController &controller(bool awake = true)
    {
        AppController::Options o;
        o.session = &mSession;
        o.connectivity = &mNet;
        o.scheduler = &mScheduler;
        o.plugInCenter = &plugInCenter();
        // The controller's random number is whatever the test stored in mRandom, so retry waits
        // are predictable. With mRandom 7 the first wait is 2 + 7 % 4 = 5 seconds.
        o.random = [this] { return mRandom; };
        // With power notifications off, sleep and wake reach the controller only as the
        // notifications the tests post.
        o.startPowerNotifications = false;
        o.installCoreServices = false;
        o.resourceDirectory = mSettings->resourceFolder();
        // Quitting only counts; the test process goes on and checks mQuits.
        o.quitApplication = [this] { ++mQuits; };
        mController = std::make_unique<AppController>(mWindows.registry, o);
        // Waking runs the start-up. A saved auto-login account therefore has its first login
        // recorded by the time controller() returns, as the auto-login cases expect.
        if (awake)
            mController->awakeFromNib();
        return *mController;
    }
    // Not checked for null: valid only while the main window lives, since deleting the window
    // makes loginView() return null.
    LoginView &login() { return *mController->loginView(); }

    // Writes the four account defaults the start-up reads. The auto-login flag is stored as the
    // integer 1 or 0, which the tests read back with integerForKey. An empty token is how the
    // retry-without-token case leaves nothing saved.
    void saveAccount(const QString &token = QStringLiteral("token-alice"), bool autoLogin = true)
    {
        defaults().setObjects({{QStringLiteral("accountname"), QStringLiteral("alice")},
                               {QStringLiteral("accountDomain"), QStringLiteral("parley.test")},
                               {QStringLiteral("accountToken"), token},
                               {QStringLiteral("autoLogin"), autoLogin ? 1 : 0}});
    }
    // Typing goes through the real fields, so the sign-in button is enabled as a user would enable
    // it. QTest::keyClicks appends to whatever a field already shows. Return on the password field
    // is the key the form takes; with either field empty it sends nothing.
    void typeAndSignIn(const QString &id = QStringLiteral("alice"), const QString &password = QStringLiteral("alice-pw"))
    {
        QTest::keyClicks(login().idField, id);
        QTest::keyClicks(login().passwordField, password);
        QTest::keyClick(login().passwordField, Qt::Key_Return);
    }
    // The server completes the sign-in and the buddy list is asked for.
    void completeSignIn()
    {
        // The session must already say it is signed in when the completion notification is
        // handled.
        mSession.loggedIn = true;
        post(notifications::kLoginCompleted);
        // Runs every scheduled delay, including any a delay schedules in turn, until none is left.
        // One of them is the two-second wait before the buddy list is asked for.
        while (mScheduler.runNext()) {
        }
    }
    // A failed ASSERT in this void helper only returns from the helper; the calling test runs on
    // with the failure recorded.
    void signedIn()
    {
        controller();
        typeAndSignIn();
        completeSignIn();
        ASSERT_TRUE(mController->window()->isShowingBuddyView());
    }
    // The keys of the alerts the scripted presenter was asked or shown, in the order they came.
    QStringList alertKeys() const { return mAlerts.keys(); }

    // Held by pointer so that SetUp can replace the settings for each case.
    std::unique_ptr<FreshSettings> mSettings;
    // Answers queued with answer() are handed out in order; every request is recorded in shown.
    parley::test::ScriptedAlerts mAlerts;
    RecordingWindows mWindows;
    RecordingAccountSession mSession;
    ManualScheduler mScheduler;
    FakeConnectivity mNet;
    // Returned to the controller as its random number; 0 unless a test sets it.
    int mRandom = 0;
    // Incremented by the controller's quit callback; a test expects it to end at 0 or 1.
    int mQuits = 0;
    // Declared last, so it is destroyed first, before the doubles it points to.
    std::unique_ptr<AppController> mController;
};

// A table's case, on a fixture of its own so that every case starts clean.
template <typename Case>
class AppControllerCase : public AppControllerTest, public ::testing::WithParamInterface<Case>
{
};

// The names of a yes-or-no table's two cases.
auto byAnswer(const char *no, const char *yes)
{
    // The false case is named by `no`, the true case by `yes`; caseName turns each phrase into the
    // suffix gtest shows.
    return [=](const ::testing::TestParamInfo<bool> &info) { return parley::test::caseName(info.param ? yes : no); };
}
// The name of a case that says what it is in `what`.
auto byWhat()
{
    // Generic, so one helper names the cases of every table whose rows carry a `what` phrase.
    return [](const auto &info) { return parley::test::caseName(info.param.what); };
}

// One way of signing in: a routine that drives the fixture until exactly one login is recorded,
// and the ID, password and options that login must carry.
struct SignInWay {
    const char *what;
    std::function<void(AppControllerTest &)> run;
    RecordingAccountSession::Login expected;
};

// Both the token and the options differ between the ways. An auto-login sends the saved token
// marked as encrypted, while a typed password goes as it is.
const SignInWay kSignInWays[] = {
    {"the sign-in button",
     [](AppControllerTest &t) {
         t.controller();
         // Ticking "appear offline" before signing in is what puts true into the show-as-offline
         // option.
         t.login().loginAsInvisible->setChecked(true);
         t.typeAndSignIn();
     },
     {"alice@parley.test", "alice-pw", options(true, false, false, false)}},
    {"auto-login",
     [](AppControllerTest &t) {
         // A saved account with auto-login on signs in during controller() alone, with no typing.
         t.saveAccount();
         t.controller();
     },
     {"alice@parley.test", "token-alice", options(false, true, false, true)}},
    {"auto-login's second try",
     [](AppControllerTest &t) {
         t.saveAccount();
         // The first login is refused and the connectivity test has already decided. The wait that
         // follows fires a second try, which the case expects to go out with auto-login false.
         t.mSession.loginAnswers = {false};
         t.mNet.dplMode = true;
         t.controller();
         // Only the second try counts, so the refused first one is cleared.
         t.mSession.logins.clear();
         t.mScheduler.runNext();
     },
     {"alice@parley.test", "token-alice", options(false, true, false, false)}},
    {"a retry with the saved token",
     [](AppControllerTest &t) {
         t.signedIn();
         // The token the sign-in keeps, with auto-login off, so that only the retry uses it.
         t.saveAccount(QStringLiteral("token-alice"), false);
         t.mSession.logins.clear();
         // A session closed with this reason starts a retry. runNext fires its wait, and the retry
         // login carries the retry flag.
         post(notifications::kSessionClosed, {{"SessionClosed", "DPSessionRetry"}});
         t.mScheduler.runNext();
     },
     {"alice@parley.test", "token-alice", options(false, true, true, false)}},
    {"a retry without a token",
     [](AppControllerTest &t) {
         t.signedIn();
         // With no token saved, the retry falls back to the password left in the form. It goes out
         // unencrypted and without the retry flag.
         t.saveAccount(QString(QLatin1String("")), false);
         t.login().passwordField->setText(QStringLiteral("alice-pw"));
         t.mSession.logins.clear();
         post(notifications::kSessionClosed, {{"SessionClosed", "DPSessionRetry"}});
         t.mScheduler.runNext();
     },
     {"alice@parley.test", "alice-pw", options(false, false, false, false)}},
};

// A fixture class of its own, as gtest needs one per parameter type and suite name.
class SignInWayTest : public AppControllerCase<SignInWay>
{
};

TEST_P(SignInWayTest, EachWayOfSigningInSendsItsOptions)
{
    // A reference into the static table, valid for the whole test.
    const SignInWay &c = GetParam();
    c.run(*this);
    // Asserted, so the index 0 below is in range.
    ASSERT_EQ(mSession.logins.size(), 1);
    EXPECT_EQ(mSession.logins[0].userID, c.expected.userID);
    EXPECT_EQ(mSession.logins[0].password, c.expected.password);
    EXPECT_EQ(mSession.logins[0].options, c.expected.options);
}

// Each row of the table becomes one test, named by its `what`.
INSTANTIATE_TEST_SUITE_P(AppController, SignInWayTest, ::testing::ValuesIn(kSignInWays), byWhat());

class AutoLoginWaitTest : public AppControllerCase<bool>
{
};

// Trace: the first auto-login is refused and a one-second wait is scheduled. If the connectivity
// test is undecided, firing that wait only schedules another second, giving delays {1, 1}; the
// next firing sends the second login. If it is decided, the first firing sends it. Either way no
// delay is left afterwards.
TEST_P(AutoLoginWaitTest, AutoLoginWaitsOneMoreSecondOnlyWhileTheConnectivityTestIsUndecided)
{
    const bool decided = GetParam();
    saveAccount();
    mSession.loginAnswers = {false}; // the first call is refused
    // The fake's dplMode stands for a decided connectivity test.
    mNet.dplMode = decided;
    controller();
    ASSERT_EQ(mSession.logins.size(), 1);
    // Every delay the controller ever scheduled, in seconds, in the order it asked.
    EXPECT_EQ(mScheduler.delays, QList<double>{1.0});
    mScheduler.runNext();
    if (!decided) {
        EXPECT_EQ(mSession.logins.size(), 1) << "the first firing only waits";
        EXPECT_EQ(mScheduler.delays, (QList<double>{1.0, 1.0}));
        mScheduler.runNext();
    }
    // The second login carries the saved token and leaves the view on the signing-in tab.
    ASSERT_EQ(mSession.logins.size(), 2);
    EXPECT_EQ(mSession.logins[1].password, QStringLiteral("token-alice"));
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_EQ(mScheduler.pendingCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(AppController, AutoLoginWaitTest, ::testing::Bool(), byAnswer("undecided", "decided"));

// Two refusals in a row: the token is forgotten in every place it was kept. That means the
// defaults, the saved token of the full ID, the auto-login flag and the checkbox.
TEST_F(AppControllerTest, AutoLoginRefusedTwiceForgetsTheToken)
{
    saveAccount();
    mSession.loginAnswers = {false, false};
    mNet.dplMode = true;
    controller();
    mScheduler.runNext();
    EXPECT_EQ(mSession.logins.size(), 2);
    EXPECT_FALSE(login().autoLoginButton->isChecked());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("accountToken")), QString());
    EXPECT_EQ(PLMyInfoManager::sharedManager().savedToken(QStringLiteral("alice@parley.test")), QString());
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("autoLogin")), 0);
}

// The saved account fills in the ID but not the password, so the button starts off and follows
// both fields as they are edited.
TEST_F(AppControllerTest, TheSignInButtonFollowsTheFieldsAndOnlyItSignsIn)
{
    saveAccount(QStringLiteral("token-alice"), false);
    controller();
    EXPECT_EQ(login().idField->text(), QStringLiteral("alice"));
    EXPECT_FALSE(login().loginButton->isEnabled());
    QTest::keyClicks(login().passwordField, QStringLiteral("pw"));
    EXPECT_TRUE(login().loginButton->isEnabled());
    login().idField->clear();
    EXPECT_FALSE(login().loginButton->isEnabled());
    QTest::keyClick(login().passwordField, Qt::Key_Return);
    EXPECT_TRUE(mSession.logins.isEmpty()) << "Return does nothing while the button is off";

    login().idField->setText(QStringLiteral("alice"));
    // loginAction acts only for its own button as sender. Another widget or null sends nothing,
    // even with both fields filled.
    mController->signInFlow().loginAction(login().passwordField); // another sender
    mController->signInFlow().loginAction(nullptr);
    EXPECT_TRUE(mSession.logins.isEmpty());
    // With the button on, Return signs in. The view switches to the spinning signing-in tab and
    // shows the ID joined with its domain, and the controller reports that full ID as the current
    // user.
    QTest::keyClick(login().passwordField, Qt::Key_Return);
    ASSERT_EQ(mSession.logins.size(), 1);
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_TRUE(login().isSpinning());
    EXPECT_EQ(login().currentIDField->text(), QStringLiteral("alice@parley.test"));
    EXPECT_EQ(mController->currentUserID(), QStringLiteral("alice@parley.test"));
}

// The auto-login's own call is the only recorded one: the button with an empty password adds no
// login and clears the token, the auto-login flag and the checkbox.
TEST_F(AppControllerTest, SigningInWithAnEmptyPasswordForgetsTheSavedToken)
{
    saveAccount();
    mSession.loginAnswers = {true};
    controller(); // auto-login starts
    login().passwordField->clear();
    mController->signInFlow().loginAction(login().loginButton);
    EXPECT_EQ(mSession.logins.size(), 1);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("accountToken")), QString());
    EXPECT_EQ(PLMyInfoManager::sharedManager().savedToken(QStringLiteral("alice@parley.test")), QString());
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("autoLogin")), 0);
    EXPECT_FALSE(login().autoLoginButton->isChecked());
}

class CompletionTest : public AppControllerCase<bool>
{
};

// Completion does not show the buddy view at once: it schedules a two-second wait. Firing that
// wait shows the view, stops the spinner, marks the sign-in completed and saves the account. The
// auto-login flag is saved as 1 because the checkbox was ticked. The status reads Online and a
// pong carrying 1 goes to the server.
TEST_P(CompletionTest, CompletionSavesTheAccountAndShowsTheBuddyViewWithTheList)
{
    const bool withList = GetParam();
    // With a list registered, its data source reports the data back through buddyDataReceived; the
    // list must then be told once that the sign-in is complete.
    if (withList)
        mWindows.useDataSource([this] { mController->signInFlow().buddyDataReceived(); });
    controller();
    login().autoLoginButton->setChecked(true);
    typeAndSignIn();
    mSession.loggedIn = true;
    post(notifications::kLoginCompleted);
    EXPECT_FALSE(mController->window()->isShowingBuddyView()) << "the list is asked for two seconds later";
    EXPECT_EQ(mScheduler.delays, QList<double>{2.0});
    mScheduler.runNext();
    EXPECT_TRUE(mController->window()->isShowingBuddyView());
    EXPECT_FALSE(login().isSpinning());
    EXPECT_TRUE(mController->lifecycle().isCompletedLogin());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("accountname")), QStringLiteral("alice"));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("accountDomain")), QStringLiteral("parley.test"));
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("autoLogin")), 1);
    EXPECT_TRUE(defaults().hasUserDictionary(QStringLiteral("alice@parley.test")));
    EXPECT_EQ(mController->window()->buddyView()->buddyStatusField->text(), KCLocalizedString("Online"));
    EXPECT_TRUE(mSession.calls.contains(QStringLiteral("pong 1")));
    if (withList) {
        EXPECT_EQ(mWindows.count(QStringLiteral("list setIsLoginCompleted 1")), 1);
        // A first sign-in of the account opens every group once.
        EXPECT_EQ(mWindows.count(QStringLiteral("list expandAllItems 1")), 1);
    }
}

// Both cases: with no buddy list registered and with one.
INSTANTIATE_TEST_SUITE_P(AppController, CompletionTest, ::testing::Bool(), byAnswer("no buddy list yet", "a buddy list is registered"));

// A lost line after sign-in logs out with 1, moves to the spinning signing-in tab and schedules
// the first retry. The test expects the retry count to read 2 by then.
TEST_F(AppControllerTest, ALostLineAfterSignInRetriesWithTheTokenAfterTheDelay)
{
    signedIn();
    saveAccount(QStringLiteral("token-alice"), false); // the server's token, as the sign-in keeps it
    mRandom = 7; // 2 + 7 % 4 seconds
    post(notifications::kSessionClosed, {{"SessionClosed", "DPSessionRetry"}});
    EXPECT_TRUE(mSession.calls.contains(QStringLiteral("logout 1")));
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_TRUE(login().isSpinning());
    // 2 + 7 % 4 = 5 seconds.
    EXPECT_EQ(mScheduler.delays.last(), 5.0);
    EXPECT_EQ(mController->lifecycle().retryCount(), 2);
    mSession.logins.clear();
    mScheduler.runNext();
    ASSERT_EQ(mSession.logins.size(), 1);
    // The retry login is marked as a retry.
    EXPECT_TRUE(mSession.logins[0].options.value(QLatin1String(PLParleySession::kIsRetry)).toBool());

    completeSignIn();
    // A retry that completes marks the connection restored, resets the count to 0 and brings the
    // buddy view back.
    EXPECT_TRUE(mController->lifecycle().isRestored());
    EXPECT_EQ(mController->lifecycle().retryCount(), 0);
    EXPECT_TRUE(mController->window()->isShowingBuddyView());
}

// With the main window gone (the program on its way out) what is not window
// work still happens: a sleep or a lost line leaves the server, and the
// local sign-out tells the plug-ins to quit and forgets the other logins.
TEST_F(AppControllerTest, WithoutTheWindowsSleepAndALostLineStillLeaveTheServer)
{
    // Two reasons to leave the server, each run on a fresh fixture inside one test.
    struct Case {
        const char *what;
        const char *name;
        QVariantMap userInfo;
    };
    const Case cases[] = {
        {"sleep", notifications::kSystemWillSleep, {}},
        {"a lost line", notifications::kSessionClosed, {{"SessionClosed", "DPSessionRetry"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Tears down and rebuilds by hand so that each case starts clean, then replaces the
        // doubles, which SetUp does not rebuild.
        TearDown();
        SetUp();
        mSession = RecordingAccountSession();
        mScheduler = ManualScheduler();
        mWindows.calls.clear();
        signedIn();
        // Another login of the same account is counted; the local sign-out must forget it.
        post(notifications::kSessionCount, {{"count", 2}});
        ASSERT_EQ(mController->sessionCount(), 2);
        // Deleting the main window must clear the controller's view, and what follows must not
        // touch it.
        delete mController->window();
        ASSERT_EQ(mController->loginView(), nullptr);
        mSession.calls.clear();
        mWindows.calls.clear();
        post(c.name, c.userInfo);
        // The first two calls are the pong with 0 and the logout with 1, in that order.
        EXPECT_EQ(mSession.calls.mid(0, 2), (QStringList{"pong 0", "logout 1"}));
        EXPECT_FALSE(mController->loginStatus());
        EXPECT_EQ(mController->sessionCount(), 0) << "the other logins are forgotten";
        // The plug-ins are told to reset exactly once.
        EXPECT_EQ(mWindows.count(QStringLiteral("plugins reset")), 1);
    }
}

// A first sign-in refused by the dispatch server ends in the network alert. The login is stopped,
// the view goes to the signed-out tab and no retry is scheduled.
TEST_F(AppControllerTest, AFirstSignInThatCannotReachTheServerShowsTheNetworkAlert)
{
    saveAccount(QStringLiteral("token-alice"), false);
    controller();
    typeAndSignIn();
    // The dispatch server refuses the connection: no retry, the alert, which
    // waits in a loop of its own and so opens from the event loop, not inside
    // the failed connection's handler (the connection may go meanwhile).
    post(notifications::kSessionClosed, {{"SessionClosed", "DPLSessionRetry"}});
    // Right after the post returns no alert is up yet, which shows it was not opened inside the
    // handler.
    EXPECT_TRUE(alertKeys().isEmpty()) << "opened inside the handler";
    // The alert appears only once the event loop has run, which waitUntil lets it do.
    EXPECT_TRUE(parley::test::waitUntil([&] { return !alertKeys().isEmpty(); }, 5000));
    EXPECT_EQ(alertKeys(), QStringList{QStringLiteral("AlertNetworkError")});
    EXPECT_TRUE(mSession.calls.contains(QStringLiteral("stopLogin")));
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    EXPECT_FALSE(mController->lifecycle().isRetrying());
    EXPECT_EQ(mScheduler.pendingCount(), 0) << "no retry after a failed first sign-in";
}

// mRandom is 3. The waits the test expects run three of 5 s, two of 9 s, three of 13 s and then 60
// s. Each fired wait sends one login with the saved token, and its failure, reported twice,
// schedules the next wait. The view stays on the spinning signing-in tab and no alert opens.
TEST_F(AppControllerTest, EachFailedRetryWaitsLongerUntilOneSignsInOrTheUserCancels)
{
    signedIn();
    saveAccount(QStringLiteral("token-alice"), false);
    mRandom = 3; // waits of 5, 9 and 13 s, then a minute
    post(notifications::kSessionClosed, {{"SessionClosed", "DPSessionRetry"}});
    const QList<double> expected{5, 5, 5, 9, 9, 13, 13, 13, 60, 60};
    for (qsizetype attempt = 0; attempt < expected.size(); ++attempt) {
        SCOPED_TRACE(attempt);
        // Exactly one wait pending each round: the failure reported twice schedules one wait, not
        // two.
        ASSERT_EQ(mScheduler.pendingCount(), 1);
        EXPECT_EQ(mScheduler.delays.last(), expected[attempt]);
        // The spinner says what is going on.
        EXPECT_TRUE(login().isSpinning());
        // The waiting text carries the seconds as a whole number, so 5.0 shows as 5.
        EXPECT_EQ(login().retryStatusField->text(),
                  KCLocalizedString(QStringLiteral("RetryWaiting")).arg(int(expected[attempt])));
        mSession.logins.clear();
        mScheduler.runNext();
        ASSERT_EQ(mSession.logins.size(), 1);
        EXPECT_EQ(mSession.logins[0].password, QStringLiteral("token-alice"));
        // Once the wait fires, the text switches to the connecting one.
        EXPECT_EQ(login().retryStatusField->text(), KCLocalizedString(QStringLiteral("RetryConnecting")));
        // The attempt fails, reported twice (the line and the connect): one wait.
        post(notifications::kSessionClosed, {{"SessionClosed", "DPLSessionRetry"}});
        post(notifications::kSessionClosed, {{"SessionClosed", "DPLSessionRetry"}});
    }
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_TRUE(alertKeys().isEmpty());

    // Cancel ends it: the wait under way signs in no more.
    QTest::mouseClick(login().loginCancelButton, Qt::LeftButton);
    EXPECT_TRUE(mSession.calls.contains(QStringLiteral("stopLogin")));
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    EXPECT_TRUE(login().retryStatusField->text().isEmpty());
    mSession.logins.clear();
    // Any wait still queued fires with no login following it.
    while (mScheduler.runNext()) {
    }
    EXPECT_TRUE(mSession.logins.isEmpty());
}

// A way to end a retry and whether it happens during the wait or during the attempt.
struct LeaveDuringRetryCase {
    const char *what;
    bool attempting; // the attempt is under way (else the wait runs)
    std::function<void(AppController &)> leave;
};

// gtest prints a parameter with this when a case fails, instead of its raw bytes.
void PrintTo(const LeaveDuringRetryCase &c, std::ostream *os) { *os << c.what; }

// A fixture class of its own for this table's parameter type.
class LeaveDuringRetryTest : public AppControllerCase<LeaveDuringRetryCase>
{
};

// The user ends a retry (signs out, cancels, moves on to another ID): the
// attempt under way stops, nothing signs in afterwards, and a sign-in the
// server completes all the same is left at once, without a word of a
// return and without taking the windows or the view back.
TEST_P(LeaveDuringRetryTest, EndsTheAttemptAndLeavesASignInThatCompletesAllTheSame)
{
    // Trace: sign in, lose the line, and let the facade report its logout. The current user ID is
    // then empty.
    signedIn();
    saveAccount(QStringLiteral("token-alice"), false);
    post(notifications::kSessionClosed, {{"SessionClosed", "DPSessionRetry"}});
    post(notifications::kLogoutCompleted); // the facade's, for the line left
    ASSERT_TRUE(mController->currentUserID().isEmpty());
    // For the attempting cases the wait is fired first, so that a login is under way when the user
    // leaves.
    if (GetParam().attempting) {
        ASSERT_TRUE(mScheduler.runNext());
        ASSERT_EQ(mController->lifecycle().state(), ConnectionLifecycle::State::Retrying);
    }
    // Started only now, so that the log holds only what the leave and the late completion write.
    parley::test::LogCapture log;
    mSession.calls.clear();
    GetParam().leave(*mController);
    // Whichever way the user leaves, the login under way is stopped and the retry ends.
    EXPECT_TRUE(mSession.calls.contains(QStringLiteral("stopLogin"))) << mSession.calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(mController->lifecycle().isRetrying());
    mSession.logins.clear();
    // Any waits that are left fire, and no login may follow.
    while (mScheduler.runNext()) {
    }
    EXPECT_TRUE(mSession.logins.isEmpty()) << "signed in again after the user ended the retry";

    // The tab the leave moved to; the late completion must not change it.
    const int tab = login().selectedTab();
    mSession.calls.clear();
    // The server completes the sign-in all the same.
    completeSignIn();
    // The only calls are a pong with 0 and a logout with 0. The controller leaves the session
    // without announcing a return, and does not sign in, take the user or show the buddy view.
    EXPECT_EQ(mSession.calls, (QStringList{QStringLiteral("pong 0"), QStringLiteral("logout 0")}));
    EXPECT_FALSE(mController->loginStatus());
    EXPECT_TRUE(mController->currentUserID().isEmpty());
    EXPECT_FALSE(mController->window()->isShowingBuddyView());
    EXPECT_EQ(login().selectedTab(), tab);
    EXPECT_EQ(log.count(QStringLiteral("signed in again")), 0);
}

// Four ways out. A sign-out during the wait comes before any attempt, while the other three happen
// during the attempt.
const LeaveDuringRetryCase kLeaveDuringRetryCases[] = {
    {"a sign-out during the wait", false, [](AppController &c) { c.signInFlow().logoutAction(); }},
    {"a sign-out during the attempt", true, [](AppController &c) { c.signInFlow().logoutAction(); }},
    {"cancel during the attempt", true, [](AppController &c) { c.loginView()->loginCancelButton->click(); }},
    {"another ID during the attempt", true, [](AppController &c) { c.loginView()->loginDiffIDButton->click(); }},
};

// Each row becomes one test, named by its `what`.
INSTANTIATE_TEST_SUITE_P(AppController, LeaveDuringRetryTest, ::testing::ValuesIn(kLeaveDuringRetryCases), byWhat());

// A retry whose first connection fails at once and whose next one signs in. The later success
// clears the waiting text and resets the retry count.
TEST_F(AppControllerTest, ARetryThatSignsInEndsTheWaitsAndTheirText)
{
    signedIn();
    saveAccount(QStringLiteral("token-alice"), false);
    post(notifications::kSessionClosed, {{"SessionClosed", "DPSessionRetry"}});
    mScheduler.runNext();
    // Its connection fails at once (the facade's connect call), then a later one signs in.
    int dispatch = 0;
    mSession.signInSession = &dispatch;
    post(notifications::kSessionConnectionFailed, {{"errorClass", "Login"}}, &dispatch);
    // The failure is handled from the event loop, so the test waits for the one new retry wait.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mScheduler.pendingCount() == 1; }, 2000));
    // A retry's failure opens no alert, unlike a first sign-in's.
    EXPECT_TRUE(alertKeys().isEmpty());
    mSession.logins.clear();
    mScheduler.runNext();
    ASSERT_EQ(mSession.logins.size(), 1);
    completeSignIn();
    EXPECT_TRUE(mController->window()->isShowingBuddyView());
    EXPECT_TRUE(login().retryStatusField->text().isEmpty());
    EXPECT_EQ(mController->lifecycle().retryCount(), 0);
}

// A silent server is left and signed in again at once. The calls are pong 0, logout 1, then the
// login with the saved token, and no delay is added.
TEST_F(AppControllerTest, ASilentServerIsLeftAndSignedInAgainAtOnce)
{
    signedIn();
    saveAccount(QStringLiteral("token-alice"), false);
    mSession.calls.clear();
    mSession.logins.clear();
    const int delaysBefore = int(mScheduler.delays.size());
    post(notifications::kServerDidNotResponse);
    EXPECT_EQ(mSession.calls.mid(0, 3),
              (QStringList{"pong 0", "logout 1", "login alice@parley.test"}));
    // The number of scheduled delays has not grown.
    EXPECT_EQ(mScheduler.delays.size(), delaysBefore);
    ASSERT_EQ(mSession.logins.size(), 1);
    EXPECT_EQ(mSession.logins[0].password, QStringLiteral("token-alice"));
}

class SleepAndWakeTest : public AppControllerCase<bool>
{
};

// Sleep logs out with 1, marks the lifecycle as sleeping and remembers the status the user had
// chosen. Waking waits one more second; only with auto-login on does a login follow. After that
// login the remembered status is shown again.
TEST_P(SleepAndWakeTest, SleepSignsOutAndWakingSignsInAgainOnlyWithAutoLogin)
{
    const bool autoLogin = GetParam();
    signedIn();
    saveAccount(QStringLiteral("token-alice"), autoLogin);
    const QString busy = KCLocalizedString(QStringLiteral("Busy"));
    // The test expects index 2 to come back as the localized Busy text.
    mController->changeStatusMainWindow(2);
    mSession.logins.clear();

    post(notifications::kSystemWillSleep);
    EXPECT_TRUE(mSession.calls.contains(QStringLiteral("logout 1")));
    EXPECT_TRUE(mController->lifecycle().isSleeping());
    EXPECT_EQ(mController->signInFlow().lastMyStatus(), busy);
    // The logout's completion keeps the sign-in as completed while asleep.
    post(notifications::kLogoutCompleted);
    EXPECT_TRUE(mController->lifecycle().isCompletedLogin());

    // Both power-on notifications, in the order the system sends them.
    post(notifications::kSystemWillPowerOn);
    post(notifications::kSystemHasPoweredOn);
    EXPECT_TRUE(mController->lifecycle().isSleeping()) << "waking waits one second";
    EXPECT_EQ(mScheduler.delays.last(), 1.0);
    // Firing the one-second wait ends the sleep.
    mScheduler.runNext();
    EXPECT_FALSE(mController->lifecycle().isSleeping());
    // Runs anything the wake scheduled, such as the login.
    while (mScheduler.runNext()) {
    }
    if (!autoLogin) {
        EXPECT_TRUE(mSession.logins.isEmpty());
        return;
    }
    ASSERT_EQ(mSession.logins.size(), 1);
    EXPECT_EQ(mSession.logins[0].password, QStringLiteral("token-alice"));
    completeSignIn();
    EXPECT_EQ(mController->window()->buddyView()->buddyStatusField->text(), busy);
}

INSTANTIATE_TEST_SUITE_P(AppController, SleepAndWakeTest, ::testing::Bool(), byAnswer("auto-login off", "auto-login on"));

// After a wake restored the remembered status, a later sign-in chosen to appear offline must not
// bring that status back. This holds whether the user signs in again by hand or by auto-login.
TEST_F(AppControllerTest, AfterAWakeRetryASignInThatAppearsOfflineStaysOffline)
{
    signedIn();
    saveAccount(QStringLiteral("token-alice"), true);
    mController->changeStatusMainWindow(2);
    post(notifications::kSystemWillSleep);
    post(notifications::kLogoutCompleted);
    post(notifications::kSystemHasPoweredOn);
    while (mScheduler.runNext()) {
    }
    completeSignIn();
    ASSERT_TRUE(mController->lifecycle().isRestored());
    ASSERT_EQ(mController->window()->buddyView()->buddyStatusField->text(), KCLocalizedString(QStringLiteral("Busy")));

    // Signed out, then in again by hand appearing offline, and once more by auto-login.
    for (const bool byHand : {true, false}) {
        SCOPED_TRACE(byHand ? "by hand" : "auto-login");
        // Signing out and letting the logout complete returns the view to the signed-out tab,
        // where both buttons are found.
        mController->signInFlow().logoutAction();
        post(notifications::kLogoutCompleted);
        mSession.calls.clear();
        login().loginAsInvisible->setChecked(true);
        if (byHand) {
            login().autoLoginButton->setChecked(true); // for the next round
            login().passwordField->setText(QStringLiteral("alice-pw"));
            login().loginButton->click();
        } else {
            // Signing in again with auto-login on uses the saved token, with the invisibility box
            // still ticked.
            login().loginAgainButton->click();
        }
        // Exactly one login call in this round.
        ASSERT_EQ(mSession.callsStartingWith(QStringLiteral("login")).size(), 1);
        completeSignIn();
        // The state is not restored, and the remembered status is gone. The view shows
        // appear-offline, and no status call with 1 goes out.
        EXPECT_FALSE(mController->lifecycle().isRestored());
        EXPECT_TRUE(mController->signInFlow().lastMyStatus().isEmpty());
        EXPECT_EQ(mController->window()->buddyView()->buddyStatusField->text(),
                  KCLocalizedString(QStringLiteral("AppearOffline")));
        EXPECT_FALSE(mSession.calls.contains(QStringLiteral("status 1")));
    }
}

// A retry cancelled during its wait does not stop a later sign-in from being retried when its own
// line drops.
TEST_F(AppControllerTest, AfterACancelledRetryASignInAgainIsRetriedWhenItsLineDrops)
{
    signedIn();
    saveAccount(QStringLiteral("token-alice"), true);
    int dispatch = 0;
    mSession.signInSession = &dispatch;
    post(notifications::kSessionClosed, {{"SessionClosed", "DPSessionRetry"}});
    ASSERT_TRUE(mScheduler.runNext()); // the retry
    // Its connection fails, and the user cancels.
    post(notifications::kSessionConnectionFailed, {{"errorClass", "Login"}}, &dispatch);
    // The failed retry's wait shows up as a sleeping lifecycle. It is handled from the event loop,
    // hence the wait.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mController->lifecycle().isSleeping(); }, 2000));
    // Cancel ends the sleeping wait; what is left to fire sends no login.
    QTest::mouseClick(login().loginCancelButton, Qt::LeftButton);
    EXPECT_FALSE(mController->lifecycle().isSleeping());
    mSession.logins.clear();
    while (mScheduler.runNext()) {
    }
    EXPECT_TRUE(mSession.logins.isEmpty()) << "a cancelled retry signs in no more";

    // Sign in again (auto-login: the saved token), then the line drops: a retry starts.
    login().loginAgainButton->click();
    ASSERT_EQ(mSession.logins.size(), 1);
    completeSignIn();
    ASSERT_TRUE(mController->window()->isShowingBuddyView());
    mSession.logins.clear();
    // The dropped line moves the view to signing in and schedules exactly one retry wait, whose
    // firing sends one login.
    post(notifications::kSessionClosed, {{"SessionClosed", "DPSessionRetry"}});
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_EQ(mScheduler.pendingCount(), 1);
    ASSERT_TRUE(mScheduler.runNext());
    EXPECT_EQ(mSession.logins.size(), 1);
}

// Return and Enter on the signed-out view go back to the form with the ID kept and the password
// empty. On the form with no password, Return sends nothing.
TEST_F(AppControllerTest, ReturnOnTheSignedOutViewSignsInAgain)
{
    signedIn();
    QWidget *window = mController->window();
    // Shown and active, so that key clicks reach the focused widget as they would for a user.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    login().passwordField->setFocus(); // where the sign-in left it
    mController->signInFlow().logoutAction();
    post(notifications::kLogoutCompleted);
    ASSERT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    // The sign-in-again button is the default button, which is what takes Return.
    EXPECT_TRUE(login().loginAgainButton->isDefault());
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        // Each key has moved to the form, so the signed-out tab is chosen again for the next one.
        login().selectTab(LoginView::SignedOutTab);
        // Falls back to the window itself should nothing hold the focus.
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, key);
        EXPECT_EQ(login().selectedTab(), LoginView::FormTab);
        EXPECT_TRUE(login().passwordField->text().isEmpty());
        EXPECT_TRUE(login().idField->text() == QStringLiteral("alice"));
    }
    // On the form Return is the sign-in button's, with nothing typed nothing.
    mSession.logins.clear();
    // With an empty password the form's button is off, so Return does nothing.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(login().selectedTab(), LoginView::FormTab);
    EXPECT_TRUE(mSession.logins.isEmpty());
}

// A connection failure is the sign-in's only when it comes from the sign-in's own session. A chat
// room's failure leaves the sign-in spinning.
TEST_F(AppControllerTest, ASignInConnectionThatFailsShowsTheNetworkAlert)
{
    controller();
    typeAndSignIn();
    int dispatch = 0;
    mSession.signInSession = &dispatch;
    // A chat room's connection is not the sign-in's business.
    int chatRoom = 0;
    post(notifications::kSessionConnectionFailed, {{"errorClass", "refused"}}, &chatRoom);
    // Lets any queued handling run before checking that no alert opened.
    parley::test::runPostedEvents();
    EXPECT_TRUE(alertKeys().isEmpty());
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);

    // The sign-in session's failure opens the critical network alert. It stops the login, goes to
    // the signed-out tab and schedules no retry.
    post(notifications::kSessionConnectionFailed, {{"errorClass", "refused"}}, &dispatch);
    ASSERT_TRUE(parley::test::waitUntil([&] { return !alertKeys().isEmpty(); }, 2000));
    EXPECT_EQ(alertKeys(), QStringList{QStringLiteral("AlertNetworkError")});
    EXPECT_EQ(mAlerts.shown[0].style, KCAlertRequest::Style::Critical);
    EXPECT_TRUE(mSession.calls.contains(QStringLiteral("stopLogin")));
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    EXPECT_FALSE(mController->lifecycle().isRetrying());
    EXPECT_EQ(mScheduler.pendingCount(), 0) << "no retry after a failed first sign-in";
}

// At start-up the connectivity test may not have answered yet: a sign-in
// then waits for its answer (the spinner runs meanwhile) and goes once it
// comes; cancelled meanwhile, it never goes.
class SignInAwaitingRouteTest : public AppControllerCase<bool>
{
};

TEST_P(SignInAwaitingRouteTest, ASignInBeforeTheConnectivityTestsAnswerWaitsForIt)
{
    const bool cancel = GetParam();
    mNet.awaitingRoute = true;
    controller();
    // The wait is an ordinary start's: nothing for the log.
    const parley::test::LogCapture log;
    typeAndSignIn();
    EXPECT_TRUE(log.captured().isEmpty()) << log.captured().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(mSession.logins.isEmpty());
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_TRUE(login().isSpinning());
    EXPECT_EQ(mController->lifecycle().state(), ConnectionLifecycle::State::WaitingForRoute);
    if (cancel)
        QTest::mouseClick(login().loginCancelButton, Qt::LeftButton);
    mNet.answer();
    if (cancel) {
        EXPECT_TRUE(mSession.logins.isEmpty());
        EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
        return;
    }
    ASSERT_EQ(mSession.logins.size(), 1);
    EXPECT_EQ(mSession.logins[0].userID, QStringLiteral("alice@parley.test"));
    completeSignIn();
    EXPECT_TRUE(mController->window()->isShowingBuddyView());
}

INSTANTIATE_TEST_SUITE_P(AppController, SignInAwaitingRouteTest, ::testing::Bool(), byAnswer("waiting", "cancelled while waiting"));

namespace {

// Alerts that, while the network alert waits for its answer, let the
// sign-in's sessions report their end again (as a tunnel that failed went
// on failing under the alert); bounded, should every report nest an alert.
class NestingAlerts final : public KCAlertPresenter
{
public:
    // Installs itself as the presenter for its lifetime; its destructor puts back the one it
    // replaced, so instances must end in reverse order of creation.
    NestingAlerts(const void *session, KCAlertPresenter *previous) : mSession(session), mPrevious(previous)
    {
        KCSetAlertPresenter(this);
    }
    ~NestingAlerts() override { KCSetAlertPresenter(mPrevious); }
    // Records the key, then, for at most three nested levels, posts the sign-in session's failure
    // and a session end. It handles them inside the question, as the alert's own event loop would.
    // It always answers with the first button.
    KCAlertAnswer ask(const KCAlertRequest &request) override
    {
        keys << request.key;
        if (++mDepth <= 3) {
            post(notifications::kSessionConnectionFailed, {{"errorClass", "refused"}}, mSession);
            post(notifications::kSessionClosed, {{"SessionClosed", "DPLSessionRetry"}});
            // The failure's report is queued: the alert's own event loop runs it.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        // Dropped again on the way out, so that only alerts that are open at the same time count
        // as nested.
        --mDepth;
        return {0, false, {}};
    }
    // A non-modal alert is recorded and answered at once with the first button, when a callback is
    // given.
    void show(const KCAlertRequest &request, std::function<void(const KCAlertAnswer &)> done) override
    {
        keys << request.key;
        if (done)
            done({0, false, {}});
    }
    QStringList keys;

private:
    // Identity of the sign-in's session, used as the sender of the failures it posts.
    const void *mSession;
    KCAlertPresenter *mPrevious;
    // How many of this presenter's questions are open at the moment.
    int mDepth = 0;
};

// Answers every question at once with its first button, after running a
// step of the test inside the question's own wait.
class CallbackAlerts final : public KCAlertPresenter
{
public:
    // Installs itself for its lifetime and puts back the previous presenter when destroyed; the
    // step runs for every question or alert before it is answered.
    CallbackAlerts(KCAlertPresenter *previous, std::function<void(const KCAlertRequest &)> step)
        : mPrevious(previous), mStep(std::move(step))
    {
        KCSetAlertPresenter(this);
    }
    ~CallbackAlerts() override { KCSetAlertPresenter(mPrevious); }
    KCAlertAnswer ask(const KCAlertRequest &request) override
    {
        mStep(request);
        return {0, false, {}};
    }
    void show(const KCAlertRequest &request, std::function<void(const KCAlertAnswer &)> done) override
    {
        mStep(request);
        if (done)
            done({0, false, {}});
    }

private:
    KCAlertPresenter *mPrevious;
    std::function<void(const KCAlertRequest &)> mStep;
};

} // namespace

// Failures reported while the network alert is up belong to that alert. Failures that come after
// it closes find nothing left to alert about. The only key recorded is the one network alert.
TEST_F(AppControllerTest, NoNetworkAlertOpensWhileOneIsUp)
{
    controller();
    typeAndSignIn();
    int dispatch = 0;
    mSession.signInSession = &dispatch;
    // Replaces the fixture's scripted alerts until the end of the test.
    NestingAlerts alerts(&dispatch, &mAlerts);
    post(notifications::kSessionConnectionFailed, {{"errorClass", "refused"}}, &dispatch);
    // The alert opens from the event loop; by the time the key is recorded, the nested reports
    // have already run inside it.
    ASSERT_TRUE(parley::test::waitUntil([&] { return !alerts.keys.isEmpty(); }, 2000));
    // Whatever came under it was part of it; afterwards nothing is left to alert.
    post(notifications::kSessionClosed, {{"SessionClosed", "DPLSessionRetry"}});
    post(notifications::kSessionConnectionFailed, {{"errorClass", "refused"}}, &dispatch);
    QCoreApplication::processEvents();
    EXPECT_EQ(alerts.keys, QStringList{QStringLiteral("AlertNetworkError")});
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    EXPECT_EQ(mScheduler.pendingCount(), 0) << "no retry after a failed first sign-in";
}

// A sign-in may start while the network alert is up (a timer's, say); when
// it fails too, its failure is part of the alert that is up, not a second
// alert inside it.
TEST_F(AppControllerTest, ASignInThatFailsUnderTheNetworkAlertOpensNoSecondOne)
{
    // Under the first network alert the step signs in again from the form and lets that sign-in
    // fail too. Two logins are recorded, yet only one alert key.
    controller();
    typeAndSignIn();
    int dispatch = 0;
    mSession.signInSession = &dispatch;
    QStringList keys;
    int logins = 0;
    CallbackAlerts alerts(&mAlerts, [&](const KCAlertRequest &request) {
        keys << request.key;
        // Only the first alert runs the step, so that a second alert, should one open, is recorded
        // and answered without nesting further.
        if (keys.size() == 1) {
            login().selectTab(LoginView::FormTab);
            login().loginButton->click();
            logins = int(mSession.callsStartingWith(QStringLiteral("login")).size());
            post(notifications::kSessionConnectionFailed, {{"errorClass", "refused"}}, &dispatch);
            QCoreApplication::processEvents();
        }
    });
    post(notifications::kSessionConnectionFailed, {{"errorClass", "refused"}}, &dispatch);
    ASSERT_TRUE(parley::test::waitUntil([&] { return !keys.isEmpty(); }, 2000));
    EXPECT_EQ(logins, 2) << "the second sign-in started under the alert";
    EXPECT_EQ(keys, QStringList{QStringLiteral("AlertNetworkError")});
}

TEST_F(AppControllerTest, TheTrayIconIsNoWindowToAskAboutOrClose)
{
    // Where the desktop's tray embeds windows, Qt's tray icon is a top-level widget like this one.
    QWidget tray(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    // The object name is all that sets it apart from an ordinary top-level window.
    tray.setObjectName(QStringLiteral("QSystemTrayIconSys"));
    tray.show();
    controller();
    // Two rounds: the second starts from the signed-out view the first left, where the ID is
    // already filled in.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        login().passwordField->setText(QStringLiteral("alice-pw"));
        if (login().idField->text().isEmpty())
            login().idField->setText(QStringLiteral("alice"));
        login().selectTab(LoginView::FormTab);
        login().loginButton->click();
        completeSignIn();
        ASSERT_TRUE(mController->window()->isShowingBuddyView());
        // The visible tray window does not count as a child window.
        EXPECT_FALSE(mController->isExistVisibleChildWindows());
        mController->signInFlow().logoutAction();
        post(notifications::kLogoutCompleted);
        // The sign-out asks nothing, and the tray window stays shown.
        EXPECT_TRUE(alertKeys().isEmpty()) << alertKeys().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
        EXPECT_TRUE(tray.isVisible());
    }
}

TEST_F(AppControllerTest, AClosedBuddyRequestWindowLeavesTheController)
{
    signedIn();
    // The buddy asking to be added, identified by the same ID and CMN the notification carries.
    PLBuddyPtr eve = PLBuddyManager::sharedManager().createBuddyForCMN(QStringLiteral("700"));
    eve->setVelaID(QStringLiteral("eve@parley.test"));
    eve->setBuddyFlags(QStringLiteral("0100")); // not on my list yet
    parley::FacadeBuddySession session;
    ShellWindows &registry = mWindows.registry;
    // Request windows are built over a facade buddy session, which lives on this test's stack. The
    // factory is therefore cleared before the test ends.
    registry.setBuddyRequestFactory([&]() -> std::unique_ptr<parley::shell::BuddyRequestController> {
        return std::make_unique<parley::BuddyRequestController>(registry, session);
    });
    // Posts a request to be added from that buddy, with a greeting message.
    const auto request = [] {
        post(notifications::kBuddyManagerRequestedAddBuddy,
             {{QLatin1String(notifications::kKeyFromID), "eve@parley.test"},
              {QLatin1String(notifications::kKeyFromCMN), "700"},
              {"message", "hi"}});
    };
    // The first visible request window among the top-level widgets, or null.
    const auto openWindow = []() -> BuddyRequestWindow * {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<BuddyRequestWindow *>(w); window && window->isVisible())
                return window;
        return nullptr;
    };
    // Twice from the same person: the second window replaces the first.
    request();
    request();
    // Both requests are handled before counting; the controller then keeps a single window.
    parley::test::runPostedEvents();
    EXPECT_EQ(mController->buddyRequestWindowCount(), 1);
    ASSERT_NE(openWindow(), nullptr);
    openWindow()->buddyCancelAction();
    // The window leaves the controller only after its close is handled, hence the wait.
    EXPECT_TRUE(parley::test::waitUntil([&] { return mController->buddyRequestWindowCount() == 0; }, 2000));
    // Closed by its close box.
    request();
    ASSERT_NE(openWindow(), nullptr);
    openWindow()->close();
    EXPECT_TRUE(parley::test::waitUntil([&] { return mController->buddyRequestWindowCount() == 0; }, 2000));
    mWindows.registry.setBuddyRequestFactory({});
    // The buddy created here would otherwise remain for the tests that follow.
    PLBuddyManager::sharedManager().reset();
}

// One quit situation: whether the user is signed in, which window is open, the answers queued for
// the question, whether it is asked and whether the program quits.
struct QuitCase {
    enum Open { Nothing, Chat, Notice };
    const char *what;
    bool signIn;
    Open open;
    std::vector<int> answers;
    bool asked;
    bool quits;
};

// A chat-like window makes the quit ask, whether the user is signed in or not. A notice, nothing
// else open, or OK lets the quit go ahead; Cancel stops it.
const QuitCase kQuitCases[] = {
    {"signed out, nothing else open", false, QuitCase::Nothing, {}, false, true},
    {"signed out, a window open, OK", false, QuitCase::Chat, {0}, true, true},
    {"signed out, a window open, Cancel", false, QuitCase::Chat, {1}, true, false},
    {"signed in, nothing else open", true, QuitCase::Nothing, {}, false, true},
    {"signed in, a notice open", true, QuitCase::Notice, {}, false, true},
    {"signed in, a chat open, OK", true, QuitCase::Chat, {0}, true, true},
    {"signed in, a chat open, Cancel", true, QuitCase::Chat, {1}, true, false},
};

// A fixture class of its own for this table's parameter type.
class QuitTest : public AppControllerCase<QuitCase>
{
};

// Signed in or not: a window left open (a memo a lost line kept, say) is one
// the user works in.
TEST_P(QuitTest, QuitAsksOnlyWithAChildWindowOpen)
{
    const QuitCase &c = GetParam();
    // A plain top-level window, standing for a chat the user works in.
    QWidget chat;
    chat.setWindowTitle(QStringLiteral("a chat"));
    QWidget notice(nullptr, Qt::Tool);
    QWidget *const open = c.open == QuitCase::Chat ? &chat : c.open == QuitCase::Notice ? &notice : nullptr;
    // The notice is listed as a toast window, which is why it asks nothing.
    mWindows.toastWindows = {&notice};
    if (c.signIn)
        signedIn();
    else
        controller();
    if (open)
        open->show();
    // 0 answers OK and 1 answers Cancel.
    for (int answer : c.answers)
        mAlerts.answer(answer);
    mController->signInFlow().closeAction();
    EXPECT_EQ(alertKeys().contains(QStringLiteral("AlertQuitMessage")), c.asked);
    EXPECT_EQ(mQuits, c.quits ? 1 : 0);
    // The bridge file is removed exactly when the program quits.
    EXPECT_EQ(mWindows.count(QStringLiteral("bridge removeBridgeFile")), c.quits ? 1 : 0);
    if (open)
        open->hide();
}

INSTANTIATE_TEST_SUITE_P(AppController, QuitTest, ::testing::ValuesIn(kQuitCases), byWhat());

class QuitAwaitingAcknowledgementTest : public AppControllerCase<bool>
{
};

// With other logins the quit first sends the status to them with the session count and waits.
// Either the server's acknowledgement or the sign-out timeout ends the wait, with exactly one
// quit.
TEST_P(QuitAwaitingAcknowledgementTest, QuitWithOtherLoginsWaitsForTheStatusAcknowledgementButNotForever)
{
    const bool acknowledged = GetParam();
    signedIn();
    // Stored as is; with it and three sessions, the close sends a status call carrying 3.
    defaults().setInteger(2, QStringLiteral("statusSessionManager"));
    post(notifications::kSessionCount, {{"count", 3}});
    mSession.calls.clear();
    mController->signInFlow().closeAction();
    EXPECT_EQ(mSession.calls, QStringList{QStringLiteral("status 3")});
    EXPECT_TRUE(mController->isCloseApplication());
    EXPECT_EQ(mQuits, 0);
    // The bound is the endpoint's sign-out timeout.
    EXPECT_EQ(mScheduler.delays.last(), PLEndpoints::current().signoutTimeout);
    if (acknowledged) {
        post(notifications::kClose);
        // Taken from the event loop, not inside the reply's handler.
        EXPECT_EQ(mQuits, 0);
        // The acknowledgement's quit runs from the event loop.
        parley::test::runPostedEvents();
    } else {
        // The server stays silent: the timeout fires.
        mScheduler.runNext();
    }
    EXPECT_EQ(mQuits, 1);
    EXPECT_FALSE(mController->isCloseApplication());
    // A late wait or acknowledgement changes nothing more.
    mScheduler.runNext();
    EXPECT_EQ(mQuits, 1);
}

INSTANTIATE_TEST_SUITE_P(AppController, QuitAwaitingAcknowledgementTest, ::testing::Values(true, false), byAnswer("the server stays silent", "the server acknowledges"));

// With a window open the quit asks before anything of it is done: Cancel
// sends nothing (the other logins go on seeing what this one shows); OK
// sends the status, and the quit that follows its acknowledgement asks no
// second time.
TEST_F(AppControllerTest, AQuitWithOtherLoginsAsksBeforeTheStatusGoes)
{
    // The question comes before the status is sent. Cancel sends nothing and leaves nothing
    // pending. OK sends the status, and the acknowledgement's quit does not ask again, so the key
    // appears once for each close.
    signedIn();
    defaults().setInteger(2, QStringLiteral("statusSessionManager"));
    post(notifications::kSessionCount, {{"count", 3}});
    QWidget chat;
    chat.show();
    mSession.calls.clear();
    mAlerts.answer(1); // Cancel
    mController->signInFlow().closeAction();
    EXPECT_EQ(alertKeys(), QStringList{QStringLiteral("AlertQuitMessage")});
    EXPECT_EQ(mSession.calls, QStringList()) << "the status went before the answer";
    EXPECT_FALSE(mController->isCloseApplication());
    EXPECT_EQ(mScheduler.pendingCount(), 0);

    mAlerts.answer(0); // OK
    mController->signInFlow().closeAction();
    EXPECT_EQ(mSession.calls, QStringList{QStringLiteral("status 3")});
    EXPECT_TRUE(mController->isCloseApplication());
    EXPECT_EQ(mQuits, 0);
    post(notifications::kClose);
    parley::test::runPostedEvents();
    EXPECT_EQ(mQuits, 1);
    EXPECT_EQ(alertKeys(), (QStringList{QStringLiteral("AlertQuitMessage"), QStringLiteral("AlertQuitMessage")}));
    chat.hide();
}

class SignOutAwaitingAcknowledgementTest : public AppControllerCase<bool>
{
};

// Sign-out with other logins first sends pong 0 and status 0 and marks that a logout is pending.
// The acknowledgement or the timeout then sends the logout with 1 and clears the mark.
TEST_P(SignOutAwaitingAcknowledgementTest, SignOutWithOtherLoginsWaitsForTheStatusAcknowledgementButNotForever)
{
    const bool acknowledged = GetParam();
    signedIn();
    defaults().setInteger(6, QStringLiteral("statusSessionManager"));
    post(notifications::kSessionCount, {{"count", 2}});
    // The first of the three buttons.
    mAlerts.answer(0); // OK in the three-button alert
    mSession.calls.clear();
    mController->signInFlow().logoutAction();
    EXPECT_EQ(mSession.calls, (QStringList{"pong 0", "status 0"}));
    EXPECT_TRUE(mController->isLogoutApplication());
    if (acknowledged)
        post(notifications::kLogout);
    else
        mScheduler.runNext();
    EXPECT_TRUE(mSession.calls.contains(QStringLiteral("logout 1")));
    EXPECT_FALSE(mController->isLogoutApplication());
}

INSTANTIATE_TEST_SUITE_P(AppController, SignOutAwaitingAcknowledgementTest, ::testing::Values(true, false), byAnswer("the server stays silent", "the server acknowledges"));

struct SignOutCase {
    const char *what;
    int sessions;
    bool chatOpen;
    int answer;
    const char *alert; // none: no alert
    bool loggedOut;
};

// An answer of -1 queues nothing. Alone with a chat open, OK is 0 and Cancel is 1. With two logins
// the three-button alert logs out on 0 and stays signed in on 1 and 2.
const SignOutCase kSignOutCases[] = {
    {"alone, nothing open", 1, false, -1, nullptr, true},
    {"alone, a chat open, OK", 1, true, 0, "LogoutAlertMessage", true},
    {"alone, a chat open, Cancel", 1, true, 1, "LogoutAlertMessage", false},
    {"two logins, OK", 2, false, 0, "MultiLogoutType2AlertMessage", true},
    {"two logins, a chat open, the login manager", 2, true, 1, "MultiLogoutType1AlertMessage", false},
    {"two logins, Cancel", 2, false, 2, "MultiLogoutType2AlertMessage", false},
};

// A fixture class of its own for this table's parameter type.
class SignOutTest : public AppControllerCase<SignOutCase>
{
};

TEST_P(SignOutTest, SignOutAsksAsTheOpenWindowsAndOtherLoginsRequire)
{
    const SignOutCase &c = GetParam();
    QWidget chat;
    signedIn();
    post(notifications::kSessionCount, {{"count", c.sessions}});
    if (c.chatOpen)
        chat.show();
    if (c.answer >= 0)
        mAlerts.answer(c.answer);
    mSession.calls.clear();
    mController->signInFlow().logoutAction();
    // Hidden right after the sign-out, so that the chat does not stay open beyond the check.
    chat.hide();
    EXPECT_EQ(alertKeys(), c.alert ? QStringList{QLatin1String(c.alert)} : QStringList());
    // Every multi-login question offers three buttons.
    if (c.alert && QLatin1String(c.alert).startsWith(QLatin1String("Multi"))) {
        EXPECT_EQ(mAlerts.shown[0].buttons.size(), 3);
    }
    EXPECT_EQ(mSession.calls.contains(QStringLiteral("logout 1")), c.loggedOut);
    // Staying signed in keeps the sign-in completed, so the list still refreshes.
    EXPECT_EQ(mController->lifecycle().isCompletedLogin(), !c.loggedOut);
    if (c.loggedOut) {
        EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    }
}

INSTANTIATE_TEST_SUITE_P(AppController, SignOutTest, ::testing::ValuesIn(kSignOutCases), byWhat());

// After the sign-out completes, the window parts reset and the dock icon updates. The current ID
// becomes null, the saved message store is deleted, the password is emptied and the signed-out tab
// shows.
TEST_F(AppControllerTest, SignOutCompletionResetsTheWindowsAndForgetsTheUser)
{
    signedIn();
    // A store file made here so that its deletion can be seen.
    const QString message = mSettings->supportFolder() + QStringLiteral("/Message/default.sqlite");
    QFile store(message);
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();
    mWindows.calls.clear();
    mController->signInFlow().logoutAction();
    post(notifications::kLogoutCompleted);
    for (const char *call : {"transfer reset", "chat reset", "toaster reset", "plugins reset", "dock dockIconUpdate"}) {
        SCOPED_TRACE(call);
        EXPECT_GE(mWindows.count(QLatin1String(call)), 1);
    }
    EXPECT_TRUE(mController->currentUserID().isNull());
    EXPECT_FALSE(QFile::exists(message));
    EXPECT_TRUE(login().passwordField->text().isEmpty());
    EXPECT_EQ(login().selectedTab(), LoginView::SignedOutTab);
    EXPECT_FALSE(mController->window()->isShowingBuddyView());
}

// Signing in elsewhere forgets the saved account. Auto-login goes to 0, the name to empty and the
// domain back to the portal's; the form is cleared and the sign-in is no longer completed.
TEST_F(AppControllerTest, ASignInElsewhereForgetsTheSavedAccount)
{
    signedIn();
    ASSERT_EQ(defaults().stringForKey(QStringLiteral("accountname")), QStringLiteral("alice"));
    post(notifications::kMyIDLoggedInOtherPlace);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("autoLogin")), 0);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("accountname")), QString());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("accountDomain")), PLEndpoints::current().portalDomain);
    EXPECT_TRUE(login().idField->text().isEmpty());
    EXPECT_FALSE(login().autoLoginButton->isChecked());
    EXPECT_FALSE(mController->lifecycle().isCompletedLogin());
}

// Only a certificate error of -1 stops the login, clears the password and returns to the form,
// with no alert. A certificate initialization error opens its own alert.
TEST_F(AppControllerTest, ARefusedCertificateEndsTheSignIn)
{
    controller();
    typeAndSignIn();
    post(notifications::kCertError, {{"error", 0}});
    EXPECT_FALSE(mSession.calls.contains(QStringLiteral("stopLogin"))) << "only a refusal (-1) counts";
    post(notifications::kCertError, {{"error", -1}});
    EXPECT_TRUE(mSession.calls.contains(QStringLiteral("stopLogin")));
    EXPECT_TRUE(login().passwordField->text().isEmpty());
    EXPECT_EQ(login().selectedTab(), LoginView::FormTab);
    EXPECT_TRUE(alertKeys().isEmpty());

    post(notifications::kCertInitError);
    EXPECT_EQ(alertKeys(), QStringList{QStringLiteral("AlertCertInit")});
}

// The domain sheet refuses an empty domain and one with a space. A new domain goes just before
// Others in the saved list and is selected. A listed domain is only selected, and Cancel returns
// to the portal domain. The list survives a restart.
TEST_F(AppControllerTest, TheDomainSheetAddsADomainBeforeOthersAndKeepsIt)
{
    controller();
    QComboBox *combo = login().domainComboButton;
    const QStringList before = defaults().objectForKey(QStringLiteral("DefaultDomains")).toStringList();
    ASSERT_EQ(before.last(), KCLocalizedString(QStringLiteral("Others")));
    // Choosing the last entry, Others, opens the sheet; the ASSERT inside returns only from this
    // lambda.
    const auto chooseOthers = [&] {
        combo->setCurrentIndex(combo->count() - 1);
        mController->signInFlow().selectDomainAction();
        ASSERT_TRUE(mController->signInFlow().domainSheet()->isVisible());
    };
    const auto type = [&](const QString &domain) {
        mController->signInFlow().domainSheet()->domainField->setText(domain);
        QTest::mouseClick(mController->signInFlow().domainSheet()->domainOKButton, Qt::LeftButton);
    };

    chooseOthers();
    type(QString());
    EXPECT_TRUE(mController->signInFlow().domainSheet()->isVisible()) << "an empty domain is not taken";
    type(QStringLiteral("bad domain"));
    EXPECT_TRUE(mController->signInFlow().domainSheet()->isVisible());
    type(QStringLiteral("new.example"));
    EXPECT_FALSE(mController->signInFlow().domainSheet()->isVisible());
    QStringList expected = before;
    // Inserted at the position of Others, which moves Others one place down.
    expected.insert(expected.size() - 1, QStringLiteral("new.example"));
    EXPECT_EQ(defaults().objectForKey(QStringLiteral("DefaultDomains")).toStringList(), expected);
    EXPECT_EQ(combo->currentText(), QStringLiteral("new.example"));
    EXPECT_TRUE(mController->signInFlow().domainSheet()->domainField->text().isEmpty());

    chooseOthers();
    type(QStringLiteral("parley.test")); // already listed: only chosen
    EXPECT_EQ(defaults().objectForKey(QStringLiteral("DefaultDomains")).toStringList(), expected);
    EXPECT_EQ(combo->currentText(), QStringLiteral("parley.test"));

    chooseOthers();
    QTest::mouseClick(mController->signInFlow().domainSheet()->domainCancelButton, Qt::LeftButton);
    EXPECT_EQ(combo->currentText(), PLEndpoints::current().portalDomain);

    // The list survives a restart.
    mController.reset();
    controller();
    EXPECT_GE(login().domainComboButton->findText(QStringLiteral("new.example")), 0);
}

// Start-up runs one connectivity check and one version check. It loads the plug-in list once the
// message box is in place and observes this exact list of notification names, in this order.
TEST_F(AppControllerTest, StartUpQuitsOldPlugInsAndObservesTheWholeTable)
{
    QStringList heard;
    // Listens on the plug-in center for the quit that start-up sends to old plug-ins.
    const auto token = plugInCenter().addObserver(QLatin1String(notifications::kQuitPlugInProcess),
                                                  [&](const DistributedNotification &n) { heard << n.name; });
    controller();
    EXPECT_EQ(mNet.checks, 1);
    EXPECT_EQ(mWindows.count(QStringLiteral("updates checkVersion")), 1);
    // At a first start the list is read once the message box is copied in.
    const QString load = QStringLiteral("plugins load ") + mSettings->supportFolder() + QStringLiteral("/PlugIn/plugin.plist");
    // At a first start the copy finishes later, so the test waits for the load.
    EXPECT_TRUE(parley::test::waitUntil([&] { return mWindows.count(load) == 1; }));
    EXPECT_TRUE(QFileInfo(mSettings->supportFolder() + QStringLiteral("/PlugIn/Pigeonhole.app/Contents/MacOS/Pigeonhole"))
                    .isExecutable());
    // A later start has nothing to copy and reads it at once.
    mController.reset();
    mWindows.calls.clear();
    controller();
    // A second start finds the bundle already there and loads without waiting.
    EXPECT_EQ(mWindows.count(load), 1);
    // The quit is expected to be heard only where privateCenter() is non-null.
    if (privateCenter()) {
        EXPECT_TRUE(parley::test::waitUntil([&] { return !heard.isEmpty(); }));
    }
    // Removed so that the observer, which writes into a local list, is never called after the
    // test.
    plugInCenter().removeObserver(token);

    const QStringList table{
        "KCChangeStatus", "ParleyLoginCompleted", "ParleyLogoutCompleted", "ParleyMyIDLoggedInOtherPlace",
        "ParleyGroupInfoWillDownload", "ParleyGroupInfoDidDownloaded", "ParleyBuddyManagerGroupUpdated",
        "ParleyBuddyManagerBuddyUpdated", "ParleyBuddyManagerBuddyLoggedIn", "ParleyBuddyManagerBuddyLogout",
        "ParleyBuddyManagerRequestedAddBuddy", "buddyStringTypeChangedNotification", "ParleySessionConnected",
        "ParleySessionConnectionFailed", "ParleySessionClosed", "ParleyMyNickNameChanged", "ParleyMyAlarmReceived",
        "ParleyBuddyAlarmReceived", "ParleyPreferenceSaveNotification", "ParleyOrchardMainAccountInfoReceived",
        "ParleyOrchardNewArticleInfoReceived", "UpdateManagerMainVersionChecked", "UpdateManagerPlugInVersionChecked",
        "PlugInQuitNotification", "PlugInEndedNotification", "ParleyErrorCodeReceived", "ParleyCertInitError", "ParleyCertError",
        "ParleySystemWillSleepNotification", "ParleySystemWillPowerOnNotification",
        "ParleySystemHasPoweredOnNotification", "ParleyServerDidNotResponse", "ParleySaveChatMessage",
        "ParleySessionKill", "ParleySessionList", "ParleySessionCount", "ParleyClose", "ParleyLogout",
        "ParleySessionKilled", "ParleySessionReceiveKill"};
    // Compared as lists, so both the names and their order must match.
    EXPECT_EQ(mController->observedNames(), table);
    EXPECT_EQ(mController->observedPlugInNames(),
              (QStringList{"PLPlugUserInfo", "PLRecordFiled", "PLOpenMessageBoxHelp", "PLOpenWebChatBox",
                           "PLOpenWebMemoBox"}));
}

// While the controller lives, the core's shared services are the controller and a certificate
// alert is installed. Counts are held between 0 and 999. Once the controller is destroyed, neither
// is left pointing at it.
TEST_F(AppControllerTest, TheCoreFindsTheShellWhileTheControllerLives)
{
    controller();
    EXPECT_EQ(&PLShellServices::shared(), static_cast<PLShellServices *>(mController.get()));
    EXPECT_NE(PLCertAlert::shared(), nullptr);
    // 1200 is stored as 999, and the mail button shows the same.
    mController->setMailCount(1200);
    EXPECT_EQ(mController->mailCount(), 999);
    EXPECT_EQ(mController->window()->buddyView()->mailButton->text(), QStringLiteral("999"));
    // A negative memo count is stored as 0.
    mController->setMemoCount(-3);
    EXPECT_EQ(mController->memoCount(), 0);
    // Kept only to compare addresses after the controller is destroyed.
    const PLShellServices *mine = mController.get();
    mController.reset();
    EXPECT_NE(&PLShellServices::shared(), mine);
    EXPECT_EQ(PLCertAlert::shared(), nullptr);
}

} // namespace
