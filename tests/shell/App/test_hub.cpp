// The application controller's hub against recording doubles: the server's
// error codes as alerts, the own status and its counters, idle detection,
// buddy sign-in notices with their desktop notice and sound, own alarms and
// saved preferences.
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "DesktopNotifications.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "FakeNotifications.h"
#include "Shell/App/ChatLogUploads.h"
#include "ImageRegistry.h"
#include "KCMenuButton.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "RawHttpServer.h"
#include "ScriptedAlerts.h"
#include "Shell/App/AppController.h"
#include "Shell/Idle/IdleSource.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/KCStatusViewWidget.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/SignIn/LoginView.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCShellHooks.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"

#include <QAction>
#include <QHostAddress>
#include <QTcpServer>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

using parley::userdefaults::defaults;
using parley::localized::text;

// Builds the error notice that the controller reads. The error code is the line's first
// space-separated field, and the whole line goes into receivedData. For example, "997 3 E42" gives
// code "997".
void postError(const QString &line)
{
    post(notifications::kErrorCodeReceived,
         {{QStringLiteral("tid"), QStringLiteral("3")},
          {QStringLiteral("errorInfo"),
           QVariantMap{{QStringLiteral("tid"), QStringLiteral("3")},
                       {QStringLiteral("errorCode"), line.section(QLatin1Char(' '), 0, 0)},
                       {QStringLiteral("receivedData"), line}}}});
}

// Idle seconds the test sets.
struct FakeIdleSource final : IdleSource {
    // Answers at once with the preset seconds and counts the requests. seconds is optional, so a
    // test could answer with no value.
    void requestIdleTime(Answer answer) override
    {
        ++asked;
        answer(seconds);
    }
    std::optional<double> seconds = 0.0;
    int asked = 0;
};

// A chat window double that has a real widget as its window and never reports new messages.
struct OpenChat final : ChatDocument {
    void showWindow() override {}
    QWidget *window() override { return &widget; }
    bool isExistNewMessage() override { return false; }
    QWidget widget;
};

class HubTest : public ::testing::Test
{
public:
    // Each test gets fresh settings in the fixture's language and a version 1.0 message box bundle
    // in the resource folder. The own status starts at 1, which the status tests read as Online.
    void SetUp() override
    {
        mSettings = std::make_unique<FreshSettings>(language());
        makeMessageBoxBundle(mSettings->resourceFolder(), QStringLiteral("1.0"));
        PLMyInfoManager::sharedManager().setStatus(1);
    }
    void TearDown() override
    {
        // The controller is destroyed before the shared managers are reset. Posted events run
        // last, so nothing queued by this test reaches the next one.
        mController.reset();
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().reset();
        parley::test::runPostedEvents();
    }
    // Virtual, so a derived fixture can run the same tests in another language. text() resolves
    // keys in this language.
    virtual QString language() const { return QStringLiteral("ko"); }

    // Each call builds a new controller and replaces any earlier one. Power notifications and core
    // services are switched off, and every outside service is routed to the fixture's doubles.
    // awakeFromNib runs before returning, so the views exist when the tests reach for them.
    AppController &controller()
    {
        AppController::Options o;
        o.session = &mSession;
        o.connectivity = &mNet;
        o.scheduler = &mScheduler;
        o.plugInCenter = &plugInCenter();
        o.startPowerNotifications = false;
        o.installCoreServices = false;
        o.resourceDirectory = mSettings->resourceFolder();
        o.quitApplication = [] {};
        o.shellHooks = &mHooks;
        o.idleSource = &mIdle;
        o.desktopNotifications = mDesktop.get();
        mController = std::make_unique<AppController>(mWindows.registry, o);
        mController->awakeFromNib();
        return *mController;
    }
    // These accessors are valid only after controller() has built a controller.
    LoginView &login() { return *mController->loginView(); }
    KCStatusViewWidget &statusView() { return *mController->statusView(); }
    BuddyView &buddyView() { return *mController->window()->buddyView(); }

    // The password field is cleared before typing, so a second call does not add to the first.
    // Return submits the form.
    void typeAndSignIn(const QString &password = QStringLiteral("alice-pw"))
    {
        login().idField->setText(QStringLiteral("alice"));
        login().passwordField->clear();
        QTest::keyClicks(login().passwordField, password);
        QTest::keyClick(login().passwordField, Qt::Key_Return);
    }
    // Runs a whole sign-in: the form is submitted, the session double reports logged in, the
    // completion notice is posted, and scheduled tasks run until none are left. The calls recorded
    // so far are then dropped, so each test sees only its own.
    void signedIn()
    {
        controller();
        typeAndSignIn();
        mSession.loggedIn = true;
        post(notifications::kLoginCompleted);
        while (mScheduler.runNext()) {
        }
        ASSERT_TRUE(mController->window()->isShowingBuddyView());
        mSession.calls.clear();
    }
    // Only the session calls that start with "status" count as status sends.
    QStringList statusCalls() const { return mSession.callsStartingWith(QStringLiteral("status")); }
    // Menu items are found by their translated title, so lookups follow the interface language.
    // Returns nullptr if no item matches.
    QAction *menuItem(const char *key)
    {
        for (QAction *item : statusView().menu()->actions()) {
            if (item->text() == text(key))
                return item;
        }
        return nullptr;
    }

    std::unique_ptr<FreshSettings> mSettings;
    // The program's web workers (ParleyProgram owns them in the messenger).
    PLWebWorkers mWebWorkers;
    parley::test::ScriptedAlerts mAlerts;
    RecordingWindows mWindows;
    RecordingAccountSession mSession;
    ManualScheduler mScheduler;
    FakeConnectivity mNet;
    RecordingHooks mHooks;
    FakeIdleSource mIdle;
    // Stays empty unless a test sets it before building the controller, which is then given a null
    // desktop notifier.
    std::unique_ptr<DesktopNotifications> mDesktop;
    std::unique_ptr<AppController> mController;
};

} // namespace

// Error codes.

namespace {

// A server's error line and what it leaves: the alerts, the calls, the form.
struct ErrorCodeCase {
    const char *what;
    // Brings the fixture to the state the error arrives in: a sign-in typed by hand or one started
    // by auto-login.
    std::function<void(HubTest &)> before;
    QString line;
    QStringList alerts;
    // Title, message and detail of the first alert, joined by "|"; made in
    // the test, once the interface language is set.
    std::function<QString()> alertText;
    QStringList calls; // the facade's and the windows' calls that matter
    const char *id;    // the ID field afterwards
};

// Gives gtest the case's label instead of a byte dump when a case fails.
void PrintTo(const ErrorCodeCase &c, std::ostream *os) { *os << c.what; }

void byHand(HubTest &t)
{
    t.controller();
    t.typeAndSignIn();
}

// Saves an account with a token and autoLogin set, so a controller built afterwards starts from a
// saved automatic sign-in.
void saveAutoLoginAccount()
{
    defaults().setObjects({{QStringLiteral("accountname"), QStringLiteral("alice")},
                           {QStringLiteral("accountDomain"), QStringLiteral("parley.test")},
                           {QStringLiteral("accountToken"), QStringLiteral("token-alice")},
                           {QStringLiteral("autoLogin"), 1}});
}

void automatically(HubTest &t)
{
    saveAutoLoginAccount();
    t.controller();
}

// An alert's title, message and detail from their keys, as the case joins them.
std::function<QString()> alertOf(const char *title, const char *message, const char *detail = nullptr)
{
    // A missing detail adds an empty string, so the joined text ends in "|".
    return [=] {
        return text(title) + QLatin1Char('|') + text(message) + QLatin1Char('|')
            + (detail ? text(detail) : QString());
    };
}

// The "Parley" alert whose message is the server's own text.
std::function<QString()> parleyAlert(const char *message)
{
    // The message is used literally, not looked up, because it is the server's own text as the
    // controller formats it.
    return [=] { return text("Parley") + QLatin1Char('|') + QLatin1String(message) + QLatin1Char('|'); };
}

// 201 and 300 clear the ID field, while 301 keeps it. During auto-login these codes show no alert
// but still stop the sign-in. With four fields, 997 shows the fourth field followed by the third
// in parentheses; with three fields, it quotes the whole line. With four fields, 998 opens a
// bridge page through the windows double instead of an alert. There "%00" counts as no parameter
// and is shown as "-", and a trailing CRLF is dropped.
const ErrorCodeCase kErrorCodeCases[] = {
    {"201 by hand", byHand, "201 3", {"AlertInvalidID"}, alertOf("AlertInvalidID", "AlertPSMsg", "InvalidIDorPassword"),
     {"stopLogin"}, ""},
    {"300 by hand", byHand, "300 3", {"AlertInvalidID"}, alertOf("AlertInvalidID", "AlertPSMsg", "InvalidIDorPassword"),
     {"stopLogin"}, ""},
    {"301 by hand keeps the ID", byHand, "301 3", {"AlertInvalidPassword"},
     alertOf("AlertInvalidPassword", "AlertPSMsg", "InvalidIDorPassword"), {"stopLogin"}, "alice"},
    {"301 during auto-login: no alert", automatically, "301 3", {}, {}, {"stopLogin"}, "alice"},
    {"201 during auto-login: no alert", automatically, "201 3", {}, {}, {"stopLogin"}, "alice"},
    // Auto-login stays on in the settings, but this sign-in used the typed password.
    {"301 after signing in as another ID",
     [](HubTest &t) {
         saveAutoLoginAccount();
         t.mSession.loginAnswers = {false}; // the auto-login does not start
         t.controller();
         // Signing in as another ID and typing a wrong password makes this a sign-in by hand. So
         // 301 shows its alert even though autoLogin is still saved.
         t.mController->signInFlow().loginAsOtherIDAction();
         t.typeAndSignIn(QStringLiteral("wrong"));
     },
     "301 3", {"AlertInvalidPassword"}, alertOf("AlertInvalidPassword", "AlertPSMsg", "InvalidIDorPassword"),
     {"stopLogin"}, "alice"},
    {"309", byHand, "309 3", {"DPError309"}, alertOf("PAR LEY", "DPError309"), {}, "alice"},
    {"396", byHand, "396 3", {"OTPUserError"}, alertOf("OTPUErrorTitle", "OTPUserError"), {}, "alice"},
    {"397", byHand, "397 3", {"OTPInputLimitError"}, alertOf("OTPErrorTitle", "OTPInputLimitError"), {}, "alice"},
    {"997 with four fields", byHand, "997 3 E42 Maintenance%20tonight", {"Error997"},
     parleyAlert("Maintenance%20tonight (E42)"), {}, "alice"},
    {"997 with three fields", byHand, "997 3 E42", {"Error997"}, parleyAlert("997 Error : [997 3 E42]"), {}, "alice"},
    {"998 opens the bridge page without a parameter", byHand, "998 3 B003 %00", {}, {}, {"bridge call B003 - - -1"},
     "alice"},
    {"998 with a parameter", byHand, "998 3 B003 go%3D1\r\n", {}, {}, {"bridge call B003 go%3D1 - -1"}, "alice"},
    {"998 with three fields", byHand, "998 3 B003", {"Error998"}, parleyAlert("998 Error : [998 3 B003]"), {},
     "alice"},
    {"an unknown code", byHand, "250 3", {}, {}, {}, "alice"},
};

// A case of the table, on a fixture of its own so that every case starts clean.
class ErrorCodeTest : public HubTest, public ::testing::WithParamInterface<ErrorCodeCase>
{
};

} // namespace

TEST_P(ErrorCodeTest, TheServersErrorCodesBecomeAlerts)
{
    const ErrorCodeCase &c = GetParam();
    c.before(*this);
    // The checkbox state is kept, so codes that are not credential errors can be checked to leave
    // it alone.
    const bool boxBefore = login().autoLoginButton->isChecked();
    mSession.calls.clear();
    mWindows.calls.clear();
    mAlerts.shown.clear();
    // The spinner is on and the signing-in tab is selected, so the checks below show the error
    // handler returning the form to its idle state.
    login().setSpinning(true);
    login().selectTab(LoginView::SigningInTab);
    postError(c.line);

    EXPECT_EQ(mAlerts.keys(), c.alerts);
    const QString alertText = c.alertText ? c.alertText() : QString();
    // The text is compared only when the case expects some and an alert was shown. A missing alert
    // already fails the keys check.
    if (!alertText.isEmpty() && !mAlerts.shown.empty()) {
        const KCAlertRequest &shown = mAlerts.shown.front();
        EXPECT_EQ(shown.title + QLatin1Char('|') + shown.message + QLatin1Char('|') + shown.detail, alertText);
        EXPECT_EQ(shown.parent, mController->window());
    }
    QStringList calls = mSession.calls;
    // Only the windows' bridge calls are kept, added after the session calls.
    for (const QString &call : std::as_const(mWindows.calls)) {
        if (call.startsWith(QLatin1String("bridge")))
            calls << call;
    }
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(login().selectedTab(), LoginView::FormTab);
    EXPECT_FALSE(login().isSpinning());
    // Credential errors are lines that start with 201 or 30, which covers 300 and 301 but not 309.
    // They must clear the password, untick auto-login and empty both saved tokens. Every other
    // code leaves the checkbox as it found it.
    if (c.line.startsWith(QLatin1String("201")) || c.line.startsWith(QLatin1String("30"))) {
        if (!c.line.startsWith(QLatin1String("309"))) {
            EXPECT_EQ(login().idField->text(), QLatin1String(c.id));
            EXPECT_TRUE(login().passwordField->text().isEmpty());
            EXPECT_FALSE(login().autoLoginButton->isChecked());
            EXPECT_EQ(defaults().stringForKey(QStringLiteral("accountToken")), QString(QLatin1String("")));
            EXPECT_EQ(PLMyInfoManager::sharedManager().savedToken(QStringLiteral("alice@parley.test")), QString());
            EXPECT_EQ(defaults().objectForKey(QStringLiteral("autoLogin")).toInt(), 0);
        }
    } else {
        EXPECT_EQ(login().autoLoginButton->isChecked(), boxBefore);
    }
}

// Turns each case's label into a test name, since gtest allows only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(HubTest, ErrorCodeTest, ::testing::ValuesIn(kErrorCodeCases),
                         [](const ::testing::TestParamInfo<ErrorCodeCase> &info) {
                             return parley::test::caseName(info.param.what);
                         });

// A notice without errorInfo is ignored: the sign-in stays on its tab and no alert is shown.
TEST_F(HubTest, AnErrorWithoutDetailsChangesNothing)
{
    controller();
    typeAndSignIn();
    post(notifications::kErrorCodeReceived, {{QStringLiteral("tid"), QStringLiteral("3")}});
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_TRUE(mAlerts.shown.empty());
}

// A lost line is being retried, and the server answers the attempt's
// sign-in with a code that no question or alert answers (busy, a bad
// line, the key exchange failed, one of its own): the attempt has failed,
// and the next one follows its wait, the signing-in view still up.
// Before, the retry waited for good for an answer that had come.
class RetryAnsweredWithError : public HubTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(RetryAnsweredWithError, TriesAgainAfterItsWait)
{
    defaults().setString(QStringLiteral("token-alice"), QStringLiteral("accountToken:alice@parley.test"));
    signedIn();
    // A session-closed notice with the retry reason starts the retry cycle instead of a sign-out.
    post(notifications::kSessionClosed,
         {{QLatin1String(notifications::kSessionClosedKey), QStringLiteral("DPSessionRetry")}});
    ASSERT_TRUE(mController->lifecycle().isRetryRunning());
    // The wait (2 to 5 s) ends: the attempt.
    mScheduler.advance(5000);
    ASSERT_EQ(mSession.callsStartingWith(QStringLiteral("login")), QStringList{QStringLiteral("login alice@parley.test")});
    ASSERT_EQ(mController->lifecycle().state(), ConnectionLifecycle::State::Retrying);
    mSession.calls.clear();

    // Unlike postError's notice, this one carries jobInfo as well as errorInfo, and the code comes
    // from the test parameter.
    post(notifications::kErrorCodeReceived,
         {{QStringLiteral("jobInfo"), QVariantMap{{QStringLiteral("desc"), QStringLiteral("LIN4")}}},
          {QStringLiteral("errorInfo"),
           QVariantMap{{QStringLiteral("tid"), QStringLiteral("3")},
                       {QStringLiteral("errorCode"), QLatin1String(GetParam())},
                       {QStringLiteral("receivedData"), QStringLiteral("%1 3").arg(QLatin1String(GetParam()))}}}});
    // The failed attempt moves the lifecycle to LostWaiting, so the cycle goes on.
    EXPECT_EQ(mController->lifecycle().state(), ConnectionLifecycle::State::LostWaiting);
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_TRUE(login().isSpinning());
    EXPECT_EQ(mSession.calls, QStringList{QStringLiteral("stopLogin")}) << "the attempt's line is left";
    // The calls were cleared before the error, so the one login entry checked next is the
    // following attempt, made after its wait. A second entry would mean the failed attempt started
    // two.
    mScheduler.advance(5000);
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")), QStringList{QStringLiteral("login alice@parley.test")})
        << "no second attempt";
    EXPECT_TRUE(mAlerts.shown.empty());
}

// Each of the four codes runs the whole test on its own fixture.
INSTANTIATE_TEST_SUITE_P(HubTest, RetryAnsweredWithError, ::testing::Values("500", "501", "502", "911"));

TEST_F(HubTest, TheOneTimePasswordIsAskedForAndAWrongOneAskedAgain)
{
    controller();
    typeAndSignIn();
    // The reply is scripted before the error arrives, because the prompt is answered while it is
    // shown.
    mAlerts.answerText(0, QStringLiteral("111111"));
    postError(QStringLiteral("395 3"));
    ASSERT_EQ(mAlerts.keys(), QStringList{QStringLiteral("OTPInputTop")});
    const KCAlertRequest &prompt = mAlerts.shown.front();
    // A secure field hides the typed digits.
    EXPECT_TRUE(prompt.secureTextField);
    EXPECT_EQ(prompt.title, text("OTPInputTitle"));
    EXPECT_EQ(prompt.accessoryHtml, text("OTPInputBottom"));
    // The two labels of the field, in the interface language (not their keys).
    EXPECT_EQ(prompt.textFieldMessage, text("OTPInputMessage"));
    EXPECT_EQ(prompt.textFieldLabel, text("OTPInputLeftMessage"));
    EXPECT_NE(prompt.textFieldMessage, QStringLiteral("OTPInputMessage"));
    EXPECT_NE(prompt.textFieldLabel, QStringLiteral("OTPInputLeftMessage"));
    EXPECT_EQ(prompt.buttons, (QStringList{text("OK"), text("Cancel")}));
    // The typed number goes to the session in a single otp call.
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("otp")), QStringList{QStringLiteral("otp 111111")});
    EXPECT_EQ(login().selectedTab(), LoginView::SigningInTab);
    EXPECT_TRUE(login().isSpinning());

    // The number was wrong: first the error, then the prompt again; Cancel
    // leaves the sign-in waiting on the form.
    mAlerts.answer(0);
    mAlerts.answerText(1, QStringLiteral("222222"));
    postError(QStringLiteral("395 4"));
    EXPECT_EQ(mAlerts.keys(), (QStringList{QStringLiteral("OTPInputTop"), QStringLiteral("OTPInputError"),
                                           QStringLiteral("OTPInputTop")}));
    EXPECT_EQ(mAlerts.shown.at(1).style, KCAlertRequest::Style::Critical);
    // Still one otp call, so the cancelled second prompt sent nothing.
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("otp")).size(), 1);
    EXPECT_EQ(login().selectedTab(), LoginView::FormTab);
    EXPECT_FALSE(login().isSpinning());
    // Cancel leaves the sign-in waiting; it does not stop it.
    EXPECT_TRUE(mSession.callsStartingWith(QStringLiteral("stopLogin")).isEmpty());

    // A new sign-in asks plainly again.
    mSession.loggedIn = true;
    // A completed sign-in resets the wrong-number state, so the next 395 shows only the prompt,
    // with no error alert first.
    post(notifications::kLoginCompleted);
    mAlerts.shown.clear();
    mAlerts.answerText(1, QString());
    postError(QStringLiteral("395 9"));
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("OTPInputTop")});
}

// Own status.

TEST_F(HubTest, EachStatusShowsItsImageAndSendsItsCode)
{
    signedIn();
    // When fromMenu is false, the title is set directly. Away set that way sends 6, while Away
    // from the menu sends 3.
    struct Case {
        const char *key;
        bool fromMenu;
        const char *image;
        QString call;
    } const cases[] = {
        {"Busy", true, "32x32_busy", "status 2"},
        {"Away", true, "32x32_other", "status 3"},
        {"Away", false, "32x32_other", "status 6"},
        {"OnThePhone", true, "32x32_busy", "status 4"},
        {"OnThemeeting", true, "32x32_other", "status 5"},
        {"AppearOffline", true, "32x32_offline", "status 0"},
        {"Online", true, "32x32_normal", "status 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.fromMenu ? " from the menu" : " from code"));
        mSession.calls.clear();
        if (c.fromMenu)
            menuItem(c.key)->trigger();
        else
            statusView().setTitle(text(c.key));
        EXPECT_EQ(statusCalls(), QStringList{c.call});
        EXPECT_EQ(statusView().title(), text(c.key));
        // The icons are compared as rendered 32-pixel images, since QIcon has no equality.
        EXPECT_EQ(buddyView().myStatusButton->icon().pixmap(32).toImage(),
                  QIcon(ImageRegistry::pixmap(QLatin1String(c.image))).pixmap(32).toImage());
    }
    // Commands send no status.
    mSession.calls.clear();
    mWindows.calls.clear();
    // SetMyNickName sits in the same menu as a command. It opens preferences and leaves the title
    // on the last status.
    menuItem("SetMyNickName")->trigger();
    EXPECT_TRUE(statusCalls().isEmpty());
    EXPECT_TRUE(mWindows.calls.contains(QStringLiteral("prefs showWindow")));
    EXPECT_EQ(statusView().title(), text("Online"));
}

TEST_F(HubTest, AStatusTheServerReportsIsShownNotSentAndTheNextChoiceIsSent)
{
    signedIn();
    // A status code from the server, here 2 for Busy, changes the title without being sent back.
    // isProtocolSend being true means the user's next choice is sent.
    mController->changeStatusMainWindow(2);
    EXPECT_EQ(statusView().title(), text("Busy"));
    EXPECT_TRUE(statusCalls().isEmpty());
    EXPECT_TRUE(mController->isProtocolSend());
    menuItem("Online")->trigger();
    EXPECT_EQ(statusCalls(), QStringList{QStringLiteral("status 1")});
    // Codes out of range change nothing.
    mController->changeStatusMainWindow(6);
    EXPECT_EQ(statusView().title(), text("Online"));
    EXPECT_TRUE(mController->isProtocolSend());
}

TEST_F(HubTest, AppearingOfflineWithChatsOpenAsksFirst)
{
    signedIn();
    OpenChat one;
    OpenChat two;
    // Two visible chats make appearing offline ask first.
    mWindows.visibleChats = {&one, &two};

    // The answer is scripted before the trigger, because the alert is answered while the trigger
    // runs.
    mAlerts.answer(1); // Cancel
    menuItem("AppearOffline")->trigger();
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("WillChatCloseAlertMessage")});
    EXPECT_EQ(mAlerts.shown.front().style, KCAlertRequest::Style::Critical);
    EXPECT_TRUE(statusCalls().isEmpty());
    EXPECT_EQ(statusView().title(), text("Online"));
    EXPECT_EQ(mWindows.visibleChats.size(), 2);

    // The server reports appear-offline and the user refuses to close the chats:
    // the status the user picks next still reaches the server.
    mAlerts.answer(1);
    // The server reports appearing offline, code 0. With Cancel scripted, the chats stay open and
    // the title stays Online.
    mController->changeStatusMainWindow(0);
    EXPECT_EQ(statusView().title(), text("Online"));
    menuItem("Busy")->trigger();
    EXPECT_EQ(statusCalls(), QStringList{QStringLiteral("status 2")});

    mSession.calls.clear();
    mAlerts.answer(0); // OK
    menuItem("AppearOffline")->trigger();
    // OK closes every chat with one call and then sends status 0.
    EXPECT_EQ(mWindows.count(QStringLiteral("chat closeAllChatDocuments")), 1);
    EXPECT_EQ(statusCalls(), QStringList{QStringLiteral("status 0")});
    EXPECT_EQ(statusView().title(), text("AppearOffline"));

    // Already appearing offline (in Korean): choosing it again is refused,
    // and the next other choice is sent.
    mSession.calls.clear();
    mAlerts.shown.clear();
    // Choosing the current status again sends nothing and asks nothing.
    menuItem("AppearOffline")->trigger();
    EXPECT_TRUE(statusCalls().isEmpty());
    EXPECT_TRUE(mAlerts.shown.empty());
    // A server report of 0 while already appearing offline lets the next menu choice be sent.
    mController->changeStatusMainWindow(0);
    menuItem("Online")->trigger();
    EXPECT_EQ(statusCalls(), QStringList{QStringLiteral("status 1")});
}

TEST_F(HubTest, CountersStopAt999AndMarksFollowTheNews)
{
    signedIn();
    // Values above 999 are capped when stored, so the getter returns 999 too, not only the label.
    mController->setMailCount(1200);
    EXPECT_EQ(buddyView().mailButton->text(), QStringLiteral("999"));
    EXPECT_EQ(mController->mailCount(), 999);
    mController->setMailCount(0);
    EXPECT_EQ(buddyView().mailButton->text(), QStringLiteral("0"));
    // Decrementing at zero stays at zero.
    mController->decMemoCount();
    EXPECT_EQ(mController->memoCount(), 0);
    mController->setMemoCount(2);
    // From 2, a decrement gives 1 and an increment brings it back to 2.
    mController->decMemoCount();
    EXPECT_EQ(buddyView().memoButton->text(), QStringLiteral("1"));
    mController->incMemoCount();
    EXPECT_EQ(mController->memoCount(), 2);

    mController->setOrchardNew(true);
    mController->setMiniNookNew(true);
    EXPECT_TRUE(mController->isOrchardNew() && mController->isMiniNookNew());
    // Saving preferences without a linked account clears both marks.
    post(notifications::kPreferenceSave);
    EXPECT_FALSE(mController->isOrchardNew() || mController->isMiniNookNew());
}

// Idle.

TEST_F(HubTest, IdleTurnsTheStatusAwayAndBackWithTheIdleCode)
{
    signedIn();
    // Signing in starts both the idle detector and its timer.
    ASSERT_TRUE(mController->idleDetector().checking());
    ASSERT_TRUE(mController->isIdleTimerRunning());
    const double interval = 10 * 60; // the default preference

    // 599 s is one second under the 600 s interval, so nothing is sent and the timer keeps
    // running.
    mIdle.seconds = interval - 1;
    mController->checkIdle();
    EXPECT_TRUE(statusCalls().isEmpty());
    EXPECT_TRUE(mController->isIdleTimerRunning());

    // 603 s passes the interval, so the title turns Away and status 6 is sent, not the 3 that the
    // menu's Away sends.
    mIdle.seconds = interval + 3;
    mController->checkIdle();
    EXPECT_EQ(statusView().title(), text("Away"));
    EXPECT_EQ(statusCalls(), QStringList{QStringLiteral("status 6")});
    EXPECT_TRUE(mController->inIdleState());

    // Any idle time below the interval, here 0.5 s, brings back Online with status 1.
    mIdle.seconds = 0.5;
    mController->checkIdle();
    EXPECT_EQ(statusView().title(), text("Online"));
    EXPECT_EQ(statusCalls(), (QStringList{QStringLiteral("status 6"), QStringLiteral("status 1")}));
    EXPECT_FALSE(mController->inIdleState());

    // A status the user chose is not touched on return.
    menuItem("Busy")->trigger();
    // The shared own status is set to 2 as well, so both the view and the manager hold Busy.
    PLMyInfoManager::sharedManager().setStatus(2);
    mSession.calls.clear();
    // While Busy, going idle neither turns the status Away nor, on return, back to Online.
    mIdle.seconds = interval + 30;
    mController->checkIdle();
    EXPECT_EQ(statusView().title(), text("Busy"));
    mIdle.seconds = 0.1;
    mController->checkIdle();
    EXPECT_EQ(statusView().title(), text("Busy"));
    EXPECT_TRUE(statusCalls().isEmpty());

    // Signed out, the chain ends.
    mSession.loggedIn = false;
    post(notifications::kLogoutCompleted);
    // After sign-out, one more check is enough to stop both the timer and the detector.
    mController->checkIdle();
    EXPECT_FALSE(mController->isIdleTimerRunning());
    EXPECT_FALSE(mController->idleDetector().checking());
}

TEST_F(HubTest, TheServersIdleIsShownAwayWithoutSendingIt)
{
    signedIn();
    mIdle.seconds = 4;
    // goIdleFromServer reads the idle source once and keeps its 4 s as fakeIdleTime, with idleType
    // 2.
    mController->goIdleFromServer();
    EXPECT_EQ(statusView().title(), text("Away"));
    EXPECT_TRUE(statusCalls().isEmpty());
    EXPECT_EQ(mController->idleDetector().idleType(), 2);
    EXPECT_EQ(mController->idleDetector().fakeIdleTime(), 4);
    // Typing on: Online again at the next check.
    mIdle.seconds = 1;
    // The away was never sent, yet returning sends status 1.
    mController->checkIdle();
    EXPECT_EQ(statusView().title(), text("Online"));
    EXPECT_EQ(statusCalls(), QStringList{QStringLiteral("status 1")});
}

// Buddy sign-ins and alarms.

TEST_F(HubTest, ABuddySigningInRaisesANoticeADesktopNoticeAndASound)
{
    // The test is skipped where no private session bus is available, because desktop notices go
    // over D-Bus.
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    parley::test::FakeNotifications fake;
    // The service and the client use separate connections, so the fake receives the notice as a
    // real bus call.
    ASSERT_TRUE(fake.registerOn(privateConnection(QStringLiteral("hub-notices-service"))));
    mDesktop = std::make_unique<DesktopNotifications>(privateConnection(QStringLiteral("hub-notices-client")));
    signedIn();
    struct Case {
        const char *id;
        // Only flags "1100" give a notice. The other cases add the third flag (blocked), lack the
        // first or lack the second.
        const char *flags;
        bool notices;
    } const cases[] = {
        {"bob@parley.test", "1100", true},
        {"carol@parley.test", "1110", false}, // blocked
        {"dave@parley.test", "0100", false},  // not on my list
        {"erin@parley.test", "1000", false},  // not allowed
    };
    // Each buddy gets its own CMN, counting up from 100101.
    int cmn = 100100;
    for (const Case &c : cases) {
        PLBuddyPtr buddy = PLBuddyManager::sharedManager().createBuddyForCMN(QString::number(++cmn));
        buddy->setVelaID(QLatin1String(c.id));
        buddy->setNickName(QStringLiteral("Nick of %1").arg(QString::fromLatin1(c.id).section(QLatin1Char('@'), 0, 0)));
        buddy->setBuddyFlags(QLatin1String(c.flags));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        mWindows.calls.clear();
        mHooks.sounds.clear();
        // The notice carries only the velaID. The nickname in the expected toaster call therefore
        // comes from the buddy made above.
        post(notifications::kBuddyManagerBuddyLoggedIn, {{QStringLiteral("velaID"), QLatin1String(c.id)}});
        const QString name = QStringLiteral("Nick of %1").arg(QString::fromLatin1(c.id).section(QLatin1Char('@'), 0, 0));
        EXPECT_EQ(mWindows.calls, c.notices ? QStringList{QStringLiteral("toaster show LGIN [%1] [] [] velaID").arg(name)}
                                            : QStringList{});
        EXPECT_EQ(mHooks.sounds, c.notices ? QStringList{QStringLiteral("buddy_login")} : QStringList{});
    }
    // The desktop notice travels over the bus asynchronously, so the test waits for it. A round
    // trip then makes sure nothing else is in flight before counting.
    ASSERT_TRUE(parley::test::waitUntil([&fake] { return !fake.notifications().empty(); }));
    ASSERT_TRUE(fake.roundTrip(privateConnection(QStringLiteral("hub-notices-client"))));
    ASSERT_EQ(fake.notifications().size(), 1u);
    const parley::test::RecordedNotification &sent = fake.notifications().front();
    EXPECT_EQ(sent.summary, QStringLiteral("Nick of bob"));
    EXPECT_EQ(sent.body, text("LoginInfomation"));
    EXPECT_EQ(sent.hints.value(QStringLiteral("category")).toString(), QStringLiteral("Parley Login"));

    // Sounds off: the notices stay, the sound goes.
    QVariantMap prefs = defaults().userDictionary(QStringLiteral("alice@parley.test"));
    // soundForBuddy is read from the account's own dictionary, keyed by the full address.
    prefs.insert(QStringLiteral("soundForBuddy"), false);
    defaults().setUserDictionary(QStringLiteral("alice@parley.test"), prefs);
    mHooks.sounds.clear();
    post(notifications::kBuddyManagerBuddyLoggedIn, {{QStringLiteral("velaID"), QStringLiteral("bob@parley.test")}});
    EXPECT_TRUE(mHooks.sounds.isEmpty());
}

TEST_F(HubTest, OwnAlarmsBecomeNoticesOfTheirType)
{
    signedIn();
    mWindows.calls.clear();
    // For MAIL, the svc_defined value fills the first bracket; for ORRP it is ignored and the
    // bracket stays empty. The last field lists every key of the alarm in sorted order.
    post(notifications::kMyAlarmReceived, {{QStringLiteral("svcGB"), QStringLiteral("MAIL")},
                                           {QStringLiteral("text"), QStringLiteral("mail")},
                                           {QStringLiteral("url"), QStringLiteral("http://m/1")},
                                           {QStringLiteral("svc_defined"), QStringLiteral("%EA%B9%80")}});
    post(notifications::kMyAlarmReceived, {{QStringLiteral("svcGB"), QStringLiteral("ORRP")},
                                           {QStringLiteral("text"), QStringLiteral("a reply")},
                                           {QStringLiteral("url"), QStringLiteral("http://o/2")},
                                           {QStringLiteral("svc_defined"), QStringLiteral("ignored")}});
    EXPECT_EQ(mWindows.calls,
              (QStringList{QStringLiteral("toaster show MAIL [%EA%B9%80] [mail] [http://m/1] svcGB,svc_defined,text,url"),
                           QStringLiteral("toaster show ORRP [] [a reply] [http://o/2] svcGB,svc_defined,text,url")}));
}

TEST_F(HubTest, SavedPreferencesResendTheOptionsOnlyWhenTheMemoChoiceChanged)
{
    signedIn();
    post(notifications::kPreferenceSave);
    // The first save after sign-in sends the proxy call but no options call.
    EXPECT_TRUE(mSession.callsStartingWith(QStringLiteral("lopt")).isEmpty());
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("proxy")), QStringList{QStringLiteral("proxy 0  0")});
    QVariantMap prefs = defaults().userDictionary(QStringLiteral("alice@parley.test"));
    prefs.insert(QStringLiteral("showMemoIndex"), 0);
    defaults().setUserDictionary(QStringLiteral("alice@parley.test"), prefs);
    // After showMemoIndex changes, two saves send the options once, since the second save finds
    // nothing changed.
    post(notifications::kPreferenceSave);
    post(notifications::kPreferenceSave);
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("lopt")).size(), 1);
}

// A chat log saved to the server goes to the endpoints' memo server, from a
// worker: the upload waits for its reply without holding the window up.
TEST_F(HubTest, ASavedChatLogIsPostedToTheMemoServer)
{
    parley::test::RawHttpServer server;
    server.answer("/client/SaveChat.do", "OK");
    // The current endpoints are kept and restored before the assertion. A failed ASSERT then
    // cannot leave the test server's address in place for later tests.
    const PLEndpoints before = PLEndpoints::current();
    PLEndpoints endpoints = before;
    endpoints.webMemo = server.url(QString());
    PLEndpoints::setCurrent(endpoints);
    controller();
    post(notifications::kSaveChatMessage, {{QStringLiteral("content"), QStringLiteral("bob: see you tomorrow")}});
    // The upload runs on a worker, so the test polls for up to 10 s.
    const bool posted = parley::test::waitUntil([&] { return server.receivedCount() == 1; }, 10000);
    PLEndpoints::setCurrent(before);
    ASSERT_TRUE(posted);
    const parley::test::ReceivedRequest request = server.received().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.path, QByteArray("/client/SaveChat.do"));
    EXPECT_TRUE(request.body.contains("bob: see you tomorrow")) << request.body.toStdString();
}

// A chat log the memo server did not take (an error answer, or no server at
// all) never reaches the web chat box: the user is told, once the upload has
// ended, by a notice that needs no answer (the chat is in the local message
// box); a log it took is not mentioned.
TEST_F(HubTest, AChatLogTheServerDidNotTakeIsToldToTheUser)
{
    if (!privateCenter())
        GTEST_SKIP() << "no private session bus";
    parley::test::FakeNotifications fake;
    ASSERT_TRUE(fake.registerOn(privateConnection(QStringLiteral("hub-chat-log-service"))));
    mDesktop = std::make_unique<DesktopNotifications>(privateConnection(QStringLiteral("hub-chat-log-client")));
    const struct {
        const char *name;
        bool answered; // the server takes the log
        bool listening;
        bool told;
    } cases[] = {{"taken", true, true, false}, {"refused", false, true, true}, {"no server", false, false, true}};
    controller();
    const PLEndpoints before = PLEndpoints::current();
    // The notice body expected for a refused or lost log is the translated kFailed text.
    const QString failed = text(ChatLogUploads::kFailed);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        parley::test::RawHttpServer server;
        if (c.answered)
            server.answer("/client/SaveChat.do", "OK");
        PLEndpoints endpoints = before;
        endpoints.webMemo = server.url(QString());
        if (!c.listening) {
            // The memo address points at a port that a QTcpServer holds but never serves, so the
            // request never gets an HTTP answer. The wait below allows up to 60 s for the upload
            // to end.
            QTcpServer closed;
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
            endpoints.webMemo = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        }
        PLEndpoints::setCurrent(endpoints);
        mAlerts.shown.clear();
        // Notices are counted from here, since the fake keeps those of earlier cases.
        const size_t noticesBefore = fake.notifications().size();
        post(notifications::kSaveChatMessage, {{QStringLiteral("content"), QStringLiteral("bob: see you")}});
        // The upload's result is handed on before its worker lets it go.
        ASSERT_TRUE(parley::test::waitUntil([&] { return mWebWorkers.liveRequests() == 0; }, 60000));
        // Processing events delivers the result handed to the main thread.
        QCoreApplication::processEvents();
        if (c.told) {
            ASSERT_TRUE(parley::test::waitUntil([&] { return fake.notifications().size() > noticesBefore; }));
        } else {
            // In the taken case no notice should arrive, so posted events are run instead of
            // waiting for one.
            parley::test::runPostedEvents();
        }
        EXPECT_EQ(fake.notifications().size(), noticesBefore + (c.told ? 1 : 0));
        if (c.told) {
            EXPECT_EQ(fake.notifications().back().body, failed);
        }
        EXPECT_TRUE(mAlerts.keys().isEmpty()) << mAlerts.keys().join(u',').toStdString();
        // The test server is reached only in the cases where it is the endpoint.
        EXPECT_EQ(server.receivedCount(), c.listening ? 1 : 0);
    }
    // The endpoints are restored once after all cases; each case above starts from the saved copy.
    PLEndpoints::setCurrent(before);
}
