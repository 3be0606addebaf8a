// The application controller's plug-in side against recording doubles:
// clicks on desktop notices, the count notice and the blinking session
// button, the session list and the remote logout, the version check's
// offers, the plug-in menu item and the opening of the message box.
#include "Shell/App/AppController.h"
#include "Shell/MainWindow/BuddyView.h"
#include "ControllerDoubles.h"
#include "ImageRegistry.h"
#include "Shell/MainWindow/MainWindow.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ParleyVersion.h"
#include "PlugInNotifications.h"
#include "PlugInTestSupport.h"
#include "ScriptedAlerts.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Utils/KCUtilities.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::plugins::test;

namespace {

using parley::localized::text;
using parley::shell::test::post;

// Returns the private bus center when the test support has one; otherwise it returns a
// function-local static center on a connection named "plugins-tests-offline", built on the first
// call and shared by every later test in this file. Tests that need a notice to travel across the
// bus check privateCenter() themselves before relying on delivery.
DistributedNotificationCenter &center()
{
    if (DistributedNotificationCenter *c = shell::test::privateCenter())
        return *c;
    static DistributedNotificationCenter offline(QDBusConnection(QStringLiteral("plugins-tests-offline")));
    return offline;
}

// Each test gets a new AppController built over recording doubles. The fixture posts notifications
// or calls controller methods, then compares what the Recorder, the PlugInSession, the
// ScriptedAlerts and the RecordingOpener logged against the expected lists.
class ControllerPlugInsTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The fresh settings come first because their resource folder is used twice: it holds the
        // message-box bundle of version "1.0", and it is handed to the controller as its resource
        // directory.
        mSettings = std::make_unique<shell::test::FreshSettings>();
        shell::test::makeMessageBoxBundle(mSettings->resourceFolder(), QStringLiteral("1.0"));
        // The shared info manager outlives every test, so it is reset here. The login ID "alice"
        // is the name the expected "session list alice" calls carry.
        PLMyInfoManager::sharedManager().resetForTesting();
        PLMyInfoManager::sharedManager().setLoginID(QStringLiteral("alice"));
        AppController::Options o;
        o.session = &mSession;
        o.connectivity = &mNet;
        o.scheduler = &mScheduler;
        o.plugInCenter = &center();
        // Power notifications and core services stay off, so the controller is driven only by the
        // notifications the tests post and by the doubles set in these options.
        o.startPowerNotifications = false;
        o.installCoreServices = false;
        o.resourceDirectory = mSettings->resourceFolder();
        // An empty quit callback lets any path that quits the application run without ending the
        // test process.
        o.quitApplication = [] {};
        o.urlOpener = &mOpener;
        mController = std::make_unique<AppController>(mRecorder.windows, o);
        // awakeFromNib finishes the controller's setup. The calls it logs are then cleared, so
        // each test's expectations start from an empty record.
        mController->awakeFromNib();
        mRecorder.calls.clear();
    }
    void TearDown() override
    {
        // The controller is destroyed before posted events are run, so whatever its destruction
        // queued is processed inside this test and not during the next one. The singleton is reset
        // after that.
        mController.reset();
        parley::test::runPostedEvents();
        PLMyInfoManager::sharedManager().resetForTesting();
    }
    QToolButton *sessionButton() { return mController->window()->buddyView()->sessionMgrButton; }
    QMenu *windowMenu() { return mController->window()->menuAt(MainWindow::WindowMenu); }
    // Collects the Window menu actions that carry a "plugInName" property and skips every other
    // item. An empty list means no plug-in item is installed.
    QList<QAction *> plugInItems()
    {
        QList<QAction *> items;
        for (QAction *a : windowMenu()->actions())
            if (a->property("plugInName").isValid())
                items << a;
        return items;
    }
    // The application folder is made beside the event loop; the list is read once it is ready.
    void waitForPlugInList() { ASSERT_TRUE(parley::test::waitUntil([this] { return mRecorder.listLoaded; }, 10000)); }
    // Waits for the plug-in list, marks the session double as logged in, and then posts the
    // completion notice, so the controller's login handling finds the session signed in. The
    // scheduler is then drained until runNext returns false, so every step the sign-in queued has
    // run before the caller checks anything.
    void signIn()
    {
        waitForPlugInList();
        mSession.loggedIn = true;
        post(notifications::kLoginCompleted);
        while (mScheduler.runNext()) {
        }
    }

    // These members are declared before mController, so they are destroyed after it. The
    // controller holds pointers to mSession, mScheduler, mNet and mOpener through its options.
    std::unique_ptr<shell::test::FreshSettings> mSettings;
    parley::test::ScriptedAlerts mAlerts;
    Recorder mRecorder;
    PlugInSession mSession;
    shell::test::ManualScheduler mScheduler;
    shell::test::FakeConnectivity mNet;
    RecordingOpener mOpener;
    std::unique_ptr<AppController> mController;
};

} // namespace

// Each context is handed to the click handler. Recorder lines and session lines are joined in that
// order, so a memo notice expects "memo window c-7" before "session memo c-7". Contexts that are
// empty, lack a needed ID or details, are too short, or have an unknown type must log nothing.
TEST_F(ControllerPlugInsTest, ANoticeClickLeadsToItsChatMemoPageOrSessionList)
{
    struct Case {
        const char *name;
        QVariantList context;
        QStringList calls;
    };
    const QVariantMap memo{{"cookie", "c-7"}, {"from", "bob"}};
    const Case cases[] = {
        {"nothing", {}, {}},
        {"a type alone", {"CHAT"}, {}},
        {"log-in notice", {"LGIN", "bob@parley.test"}, {"chat open bob@parley.test"}},
        {"chat notice", {"CHAT", "carol@parley.test", "extra"}, {"chat open carol@parley.test"}},
        {"chat notice without an ID", {"CHAT", ""}, {}},
        {"memo notice", {"MEMO", memo}, {"memo window c-7", "session memo c-7"}},
        {"memo notice without details", {"MEMO", "c-7"}, {}},
        {"sister notice", {"ORRP", "ORRP", "", "-1", "https://or.test/p"}, {"bridge svc ORRP  -1 https://or.test/p"}},
        {"sister notice with a code", {"ORRP", "Q7GF", "D020", 2, "https://q7.test/g"}, {"bridge svc Q7GF D020 2 https://q7.test/g"}},
        // A context shorter than the handler reads opens nothing.
        {"sister notice without its address", {"ORRP", "ORRP", "B003", "1"}, {}},
        {"sister notice without a code", {"ORRP", "ORRP"}, {}},
        {"count notice", {"MCNT", "XXX", "XXX"}, {"session list alice"}},
        {"unknown type", {"ZZZZ", "x"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mController->growlNotificationWasClicked(c.context);
        // The session double's calls are cleared by hand after each case. Without that, one case's
        // calls would show up in the next case's expectation.
        EXPECT_EQ(mRecorder.take() + mSession.calls, c.calls);
        mSession.calls.clear();
    }
}

TEST_F(ControllerPlugInsTest, TheDesktopNoticesRegisterFiveNames)
{
    // All five names appear in both lists, so every kind of notice is on by default.
    const QStringList names{"Parley Memo", "Parley Chat", "Parley Login", "Parley Multi-Login", "Parley MiniCubby"};
    EXPECT_EQ(AppController::registrationDictionaryForGrowl(),
              (QVariantMap{{"ApplicationName", "Parley"}, {"AllNotifications", names}, {"DefaultNotifications", names}}));
}

// Walks the count through its transitions with the automatic view on. A count of 1 leaves the
// button hidden and logs nothing. A rise to 2 raises the toaster and the desktop notice and asks
// for the list. The notice's context "MCNT,XXX,XXX" is the same one that the click table maps to
// "session list alice".
TEST_F(ControllerPlugInsTest, MoreLoginsRaiseTheNoticeAndTheBlinkingButton)
{
    PLMyInfoManager::sharedManager().setIsAutoViewSessionManager(true);
    post(notifications::kSessionCount, {{"count", 1}});
    EXPECT_TRUE(sessionButton()->isHidden());
    EXPECT_TRUE(mRecorder.take().isEmpty());

    post(notifications::kSessionCount, {{"count", 2}});
    // The message is the localized "MultiLoginMessage" filled with the count, 2. The tooltip uses
    // "MultiLoginTooltip" filled the same way.
    const QString message = text("MultiLoginMessage").arg(2);
    EXPECT_EQ(mRecorder.take(),
              (QStringList{QStringLiteral("toaster MCNT XXX %1 none xxx").arg(message),
                           QStringLiteral("notice Parley Multi-Login|%1|%2|toast_device|0|NO|MCNT,XXX,XXX")
                               .arg(text("MultiLogin"), message)}));
    EXPECT_EQ(mSession.calls, QStringList{"session list alice"});
    EXPECT_FALSE(sessionButton()->isHidden());
    EXPECT_EQ(sessionButton()->toolTip(), text("MultiLoginTooltip").arg(2));
    EXPECT_TRUE(mController->isSessionButtonBlinking());

    // Fewer, but still more than one: the tooltip follows, no notice, still blinking.
    mSession.calls.clear();
    // The rise to 3 raises another notice, which take() discards. The drop back to 2 then shows
    // that a falling count alone gives no notice.
    post(notifications::kSessionCount, {{"count", 3}});
    mRecorder.take();
    post(notifications::kSessionCount, {{"count", 2}});
    EXPECT_TRUE(mRecorder.take().isEmpty());
    EXPECT_EQ(sessionButton()->toolTip(), text("MultiLoginTooltip").arg(2));
    EXPECT_TRUE(mController->isSessionButtonBlinking());

    // The same count again stops the blinking and hides the button.
    post(notifications::kSessionCount, {{"count", 2}});
    EXPECT_FALSE(mController->isSessionButtonBlinking());
    EXPECT_TRUE(sessionButton()->isHidden());
    EXPECT_EQ(sessionButton()->toolTip(), text("LoginManager"));
    // The count is still stored as 2 even though the button has stopped blinking and is hidden.
    EXPECT_EQ(mController->sessionCount(), 2);
}

// With the recorder reporting an open session window, even a count of 1 refreshes the window: it
// loads the setting, empties the list and reloads it.
TEST_F(ControllerPlugInsTest, AnOpenSessionListIsRefreshedByTheCount)
{
    mRecorder.sessionWindow = true;
    post(notifications::kSessionCount, {{"count", 1}});
    EXPECT_EQ(mRecorder.take(), (QStringList{"sessions loadSetting", "sessions removeAllList", "sessions reload"}));
    // Without the automatic view, an open window still asks for the list.
    PLMyInfoManager::sharedManager().setIsAutoViewSessionManager(false);
    post(notifications::kSessionCount, {{"count", 2}});
    EXPECT_EQ(mSession.calls, QStringList{"session list alice"});
    // No window and no automatic view: no list is asked for.
    mRecorder.sessionWindow = false;
    mSession.calls.clear();
    post(notifications::kSessionCount, {{"count", 3}});
    EXPECT_TRUE(mSession.calls.isEmpty());
}

// iconNumber starts at 0 and each changeIcons call advances it by one. Both sides are rendered at
// 20x18 and compared as images.
TEST_F(ControllerPlugInsTest, TheButtonBlinksThroughThreeImages)
{
    QToolButton *button = sessionButton();
    const auto image = [&] { return button->icon().pixmap(QSize(20, 18)).toImage(); };
    const auto named = [](const char *name) { return QIcon(ImageRegistry::pixmap(QLatin1String(name))).pixmap(QSize(20, 18)).toImage(); };
    // This guards the comparisons. If an image were missing, both sides would render as null
    // images, and every comparison would then pass.
    ASSERT_FALSE(named("main_device02").isNull());
    // Steps 0..7: 01, (no change), 02, 03, 01, (no change), 02, 03.
    const char *expected[] = {"main_device01", "main_device01", "main_device02", "main_device03",
                              "main_device01", "main_device01", "main_device02", "main_device03"};
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(mController->iconNumber(), step);
        mController->changeIcons();
        EXPECT_EQ(image(), named(expected[step]));
    }
}

// The expected lines show the list's rules. An entry with fewer than five fields ("14") is
// dropped. Fields past the fifth ("more") are cut. "%20" in the name becomes a space. The second
// field picks the type: 1 and 7 give TypePC and 2 gives TypeMobile.
TEST_F(ControllerPlugInsTest, TheSessionListShowsEveryWholeEntry)
{
    // The first list after a sign-in shows the window (the setting is on at a first start).
    post(notifications::kSessionList,
         {{"list", QVariantList{QStringList{"12", "1", "0", "ko.macm", "my%20pc"},
                                QStringList{"13", "2", "0", "ko.ios", "phone", "more"},
                                QStringList{"14", "3", "0"},
                                QStringList{"15", "7", "0", "en.web", "odd"}}}});
    EXPECT_EQ(mRecorder.take(),
              (QStringList{"sessions show", "sessions loadSetting", "sessions removeAllList",
                           QStringLiteral("sessions add 12|1|0|ko.macm|my pc|%1").arg(text("TypePC")),
                           QStringLiteral("sessions add 13|2|0|ko.ios|phone|%1").arg(text("TypeMobile")),
                           QStringLiteral("sessions add 15|7|0|en.web|odd|%1").arg(text("TypePC")),
                           "sessions reload"}));
    // Showing the window once turns the automatic view off, which is why the next list only
    // refreshes it.
    EXPECT_FALSE(PLMyInfoManager::sharedManager().isAutoViewSessionManager());
    // Later lists refresh the window without bringing it up; the button does.
    post(notifications::kSessionList, {{"list", QVariantList{}}});
    EXPECT_EQ(mRecorder.take(), (QStringList{"sessions loadSetting", "sessions removeAllList", "sessions reload"}));
    // Clicking the button asks for a list. The list that answers the click brings the window up
    // again, and "sessions show" is the first call logged.
    sessionButton()->click();
    EXPECT_EQ(mSession.calls, QStringList{"session list alice"});
    post(notifications::kSessionList, {{"list", QVariantList{QStringList{"16", "3", "0", "ko", "w"}}}});
    EXPECT_EQ(mRecorder.calls.first(), QStringLiteral("sessions show"));
}

TEST_F(ControllerPlugInsTest, AListShowsTheWindowOnlyWhenAskedForIt)
{
    // Every sign-in hears a count of 1 first; another login then brings the
    // list up only when the user wants to see it ("show when another login
    // appears"), and only once.
    struct Case {
        const char *name;
        bool autoView;
        bool shown;
    };
    const Case cases[] = {{"auto view on", true, true}, {"auto view off", false, false}};
    // Each pass ends with a count of 1, and the session double's calls are cleared, so the next
    // case starts again from a single login.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PLMyInfoManager::sharedManager().setIsAutoViewSessionManager(c.autoView);
        post(notifications::kSessionCount, {{"count", 1}});
        post(notifications::kSessionCount, {{"count", 2}});
        mRecorder.take();
        post(notifications::kSessionList, {{"list", QVariantList{QStringList{"12", "1", "0", "ko", "pc"}}}});
        EXPECT_EQ(mRecorder.take().contains(QStringLiteral("sessions show")), c.shown);
        post(notifications::kSessionList, {{"list", QVariantList{}}});
        EXPECT_FALSE(mRecorder.take().contains(QStringLiteral("sessions show"))) << "a later list refreshes only";
        post(notifications::kSessionCount, {{"count", 1}});
        mRecorder.take();
        mSession.calls.clear();
    }
}

TEST_F(ControllerPlugInsTest, LoggingOneOutTellsHowItEnded)
{
    // Of the four kill notices, only those carrying both a killKey and a killType reach the
    // session, in the order they were posted. The two notices missing one of these fields are
    // dropped.
    post(notifications::kSessionKill, {{"killKey", "123"}, {"killType", "U"}, {"PCName", "desk"}});
    post(notifications::kSessionKill, {{"killKey", "12"}, {"killType", "E"}, {"PCName", ""}});
    post(notifications::kSessionKill, {{"killType", "U"}, {"PCName", "nobody"}});
    post(notifications::kSessionKill, {{"killKey", "9"}, {"PCName", "nobody"}});
    EXPECT_EQ(mSession.calls, (QStringList{"session kill U 123", "session kill E 12"}));

    // Only the one login logged out by name is answered (its request was 41).
    post(notifications::kSessionReceiveKill, {{"tid", "42"}, {"result", "100"}});
    EXPECT_TRUE(mAlerts.shown.empty());
    // Only tid 41 gets an alert, and only the first time. A repeated reply adds nothing. The title
    // names the PC from the kill request, "desk".
    post(notifications::kSessionReceiveKill, {{"tid", "41"}, {"result", "100"}});
    ASSERT_EQ(mAlerts.shown.size(), 1u);
    EXPECT_EQ(mAlerts.shown[0].key, QStringLiteral("CompleteLogoutMsg"));
    EXPECT_EQ(mAlerts.shown[0].title, text("CompleteLogoutMsg").arg("desk"));
    EXPECT_TRUE(mAlerts.shown[0].message.isEmpty());
    EXPECT_EQ(mAlerts.shown[0].buttons, QStringList{text("OK")});
    post(notifications::kSessionReceiveKill, {{"tid", "41"}, {"result", "100"}});
    EXPECT_EQ(mAlerts.shown.size(), 1u);

    post(notifications::kSessionKill, {{"killKey", "77"}, {"killType", "U"}, {"PCName", "gone"}});
    // Per these expectations, result "100" leads to CompleteLogoutMsg and result "200" leads to
    // AlreadyLogoutMsg.
    post(notifications::kSessionReceiveKill, {{"tid", "43"}, {"result", "200"}});
    ASSERT_EQ(mAlerts.shown.size(), 2u);
    EXPECT_EQ(mAlerts.shown[1].key, QStringLiteral("AlreadyLogoutMsg"));
}

// Answer 0 is OK and 1 is Cancel. Only a version newer than the bundle's own is offered. Adding a
// field of zero ("1.0" against "1.0.0") does not count as newer. An error payload asks nothing. A
// non-web download address is asked about but never opened.
TEST_F(ControllerPlugInsTest, ANewerMessengerIsOfferedInTheBrowser)
{
    struct Case {
        const char *name;
        QString latest;
        QString url;
        bool error;
        int answer;
        bool asked;
        QList<QUrl> opened;
    };
    // The own version comes from kBundleVersion, so the "same" cases follow whatever the build
    // declares.
    const QString own = QLatin1String(kBundleVersion);
    const Case cases[] = {
        {"newer, OK", "99.0", "https://dl.test/P.pkg", false, 0, true, {QUrl("https://dl.test/P.pkg")}},
        {"newer, cancelled", "99.0", "https://dl.test/P.pkg", false, 1, true, {}},
        {"newer, not a web page", "99.0", "file:///bin/sh", false, 0, true, {}},
        {"the same", own, "https://dl.test/P.pkg", false, 0, false, {}},
        {"one more field of zero", own + ".0", "https://dl.test/P.pkg", false, 0, false, {}},
        {"an error", "99.0", "https://dl.test/P.pkg", true, 0, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mAlerts.shown.clear();
        mOpener.opened.clear();
        mRecorder.latestMainVersion = c.latest;
        mRecorder.mainDownloadURL = c.url;
        // An answer is scripted only for the cases expected to show the alert.
        if (c.asked)
            mAlerts.answer(c.answer);
        post(notifications::kUpdateManagerMainVersionChecked,
             c.error ? QVariantMap{{"error", true}} : QVariantMap{{"latestMainVersion", c.latest}, {"mainDownloadURL", c.url}});
        EXPECT_EQ(mAlerts.keys(), c.asked ? QStringList{"UpdateMessage"} : QStringList{});
        if (c.asked) {
            EXPECT_EQ(mAlerts.shown[0].message, text("UpdateMessage").arg(c.latest));
        }
        EXPECT_EQ(mOpener.opened, c.opened);
    }
}

TEST_F(ControllerPlugInsTest, EveryOfferedPlugInIsMerged)
{
    post(notifications::kUpdateManagerPlugInVersionChecked, {{"error", true}});
    EXPECT_TRUE(mRecorder.take().isEmpty());
    // The merges come out in the order a, b because QVariantMap iterates its keys in sorted order.
    post(notifications::kUpdateManagerPlugInVersionChecked,
         {{"plugInInfo", QVariantMap{{"a", QVariantMap{{"uuid", "a"}}}, {"b", QVariantMap{{"uuid", "b"}}}}}});
    EXPECT_EQ(mRecorder.take(), (QStringList{"plugins merge a", "plugins merge b"}));
}

TEST_F(ControllerPlugInsTest, SignInStartsTheMessageBoxAndAddsItsMenuItem)
{
    // The box runs after sign-in even though its autolaunch is false. "auto" runs because of its
    // flag, and "manual" does not run. Only the box gets a menu item.
    mRecorder.plugIns = {{{"id", kBoxID}, {"name", "Box & Co"}, {"autolaunch", false}},
                         {{"id", "auto"}, {"name", "Auto"}, {"autolaunch", true}},
                         {{"id", "manual"}, {"name", "Manual"}, {"autolaunch", false}}};
    signIn();
    EXPECT_EQ(mRecorder.startingWith("plugins execute"), (QStringList{"plugins execute " + kBoxID, "plugins execute auto"}));
    ASSERT_EQ(plugInItems().size(), 1);
    // The box's own file names it in English only: the item reads its name in the interface language.
    EXPECT_EQ(plugInItems()[0]->text(), text("Pigeonhole"));
    mRecorder.calls.clear();

    // The item opens the running box, found by its record's name ("&" and
    // all, as data): its window comes forward.
    QStringList shown;
    // The observer collects the objects of kShowPlugInWindow notices while the item is triggered.
    // Delivery is only awaited when a private bus exists.
    const auto token = center().addObserver(QLatin1String(notifications::kShowPlugInWindow),
                                            [&](const DistributedNotification &n) { shown << n.object; });
    plugInItems()[0]->trigger();
    EXPECT_EQ(mRecorder.take(), QStringList{"plugins needUpdate " + kBoxID + " NO"});
    if (shell::test::privateCenter()) {
        EXPECT_TRUE(parley::test::waitUntil([&] { return shown == QStringList{kBoxID}; }));
    }
    // The observer is removed before the test returns, because its lambda captures the local list
    // "shown" by reference.
    center().removeObserver(token);

    // Signing out takes the item away.
    mController->signInFlow().logoutProcessing(true);
    EXPECT_TRUE(plugInItems().isEmpty());
}

// On a busy machine a quick sign-in can complete while the application
// folder is still being made: the box starts, and gets its menu item, once
// the plug-in list is read, and only then.
TEST_F(ControllerPlugInsTest, ASignInBeforeThePlugInListIsReadStartsTheBoxWhenItIs)
{
    mRecorder.plugIns = {{{"id", kBoxID}, {"name", "Pigeonhole"}, {"autolaunch", false}},
                         {{"id", "auto"}, {"name", "Auto"}, {"autolaunch", true}}};
    // The ASSERT here proves the list is still unread at this point, so the sign-in below really
    // does come first.
    ASSERT_FALSE(mRecorder.listLoaded) << "the folder is made beside the event loop";
    mSession.loggedIn = true;
    post(notifications::kLoginCompleted);
    while (mScheduler.runNext()) {
    }
    // Before the list is read, no plug-in has been executed and no item has been added. Both
    // happen after waitForPlugInList.
    EXPECT_TRUE(mRecorder.startingWith("plugins execute").isEmpty());
    EXPECT_TRUE(plugInItems().isEmpty());

    waitForPlugInList();
    EXPECT_EQ(mRecorder.startingWith("plugins execute"), (QStringList{"plugins execute " + kBoxID, "plugins execute auto"}));
    ASSERT_EQ(plugInItems().size(), 1);
    EXPECT_EQ(plugInItems()[0]->text(), text("Pigeonhole"));
}

TEST_F(ControllerPlugInsTest, AMessageBoxThatNeedsAnUpdateAsksFirst)
{
    // The box's record asks for an update to "2.0". The alert's message names it three times:
    // twice by its localized name and once by the new version.
    mRecorder.plugIns = {{{"id", kBoxID}, {"name", "Box"}, {"needUpdate", true}, {"newVersion", "2.0"}}};
    waitForPlugInList();
    // Cancel: the box opens as it is and is not asked about again.
    mAlerts.answer(1);
    mController->plugInHost().communicationViewerAction();
    EXPECT_EQ(mAlerts.keys(), QStringList{"UpdatePlugInMessage"});
    // Named in the interface language, not by its record's English name.
    const QString name = text("Pigeonhole");
    EXPECT_EQ(mAlerts.shown[0].message, text("UpdatePlugInMessage").arg(name, name, "2.0"));
    // After Cancel, needUpdate is recorded as NO before the box is executed.
    EXPECT_EQ(mRecorder.take(), (QStringList{"plugins needUpdate " + kBoxID + " NO", "plugins execute " + kBoxID}));
    EXPECT_TRUE(mController->plugInHost().isShowMessageBox());

    // OK: the box is told to quit and the update follows its end.
    mRecorder.plugIns[0].insert("needUpdate", true);
    mAlerts.answer(0);
    mController->plugInHost().communicationViewerAction();
    EXPECT_EQ(mRecorder.take(), QStringList{"plugins quit " + kBoxID + " updatePlugIn_App"});
    // Only the quit key "updatePlugIn_App" starts the update and the updater. The key
    // "removePlugIn" logs nothing.
    post(notifications::kPlugInQuit, {{"id", kBoxID}, {"key", "updatePlugIn_App"}});
    EXPECT_EQ(mRecorder.take(), (QStringList{"updates update " + kBoxID + " YES", "updates updater " + kBoxID + " YES"}));
    // Another key is not an update.
    post(notifications::kPlugInQuit, {{"id", kBoxID}, {"key", "removePlugIn"}});
    EXPECT_TRUE(mRecorder.take().isEmpty());
    // An update that can't start says so instead of showing an updater that never ends.
    mRecorder.updateStarts = false;
    mAlerts.shown.clear();
    post(notifications::kPlugInQuit, {{"id", kBoxID}, {"key", "updatePlugIn_App"}});
    EXPECT_EQ(mRecorder.take(), QStringList{"updates update " + kBoxID + " YES"});
    EXPECT_EQ(mAlerts.keys(), QStringList{"UpdateErrorMessage"});
}

TEST_F(ControllerPlugInsTest, TheMessageBoxsRequestsOpenTheirPages)
{
    // These requests travel over the bus, so without a private one the test is skipped instead of
    // waiting for calls that never come.
    if (!shell::test::privateCenter())
        GTEST_SKIP() << "no private session bus";
    plugin::postOpenMessageBoxHelp(kBoxID, center());
    plugin::postOpenWebChatBox(kBoxID, center());
    plugin::postOpenWebMemoBox(kBoxID, center());
    EXPECT_TRUE(parley::test::waitUntil([&] { return mRecorder.calls.size() == 3; }));
    // The three posts are expected to reach the recorder in the order they were sent.
    EXPECT_EQ(mRecorder.calls, (QStringList{"bridge msgbox help", "bridge chat box (all)", "bridge memo box"}));
}
