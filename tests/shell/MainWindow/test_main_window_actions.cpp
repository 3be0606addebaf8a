// The main window's buttons and menus against the real controller, main
// window, own-status view and buddy-list menus: the portal buttons and their
// news marks, the Help menu, the status view's profile commands and the
// Buddies > My Status items, in Korean and English. The portal pages and the
// preferences window are recording doubles (they leave the machine or have
// tests of their own); every page operation is recorded.
#include "BuddyManagement/PLMyInfoManager.h"
#include "KCQtTranslations.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ScriptedAlerts.h"
#include "Shell/Adapters/BuddyListInstallation.h"
#include "Shell/App/AppController.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/KCStatusViewWidget.h"
#include "Shell/MainWindow/MainWindow.h"
#include "ShellDoubles.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "Utils/KCUtilities.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

using parley::localized::text;

// A chat document the shell can see as open: showWindow does nothing, it reports no new message,
// and window() hands back its own widget, which lives as long as the struct, so the pointer stays
// good while the test keeps the object in mWindows.visibleChats.
struct VisibleChat final : ChatDocument {
    void showWindow() override {}
    QWidget *window() override { return &widget; }
    bool isExistNewMessage() override { return false; }
    QWidget widget;
};

// The controller, the buddy list and its commands put together as the
// program does, signed in as far as the menus and the status need.
class MainWindowActions : public ::testing::TestWithParam<const char *>
{
protected:
    // Each run starts from fresh settings in the parameter's language, builds the controller on
    // recording doubles for the session, the network and the scheduler, and signs it in, so every
    // test begins signed in with an empty call record.
    void SetUp() override
    {
        mSettings = std::make_unique<FreshSettings>(QLatin1String(GetParam()));
        // The bundle goes into the same resource folder the controller is later given as its
        // resource directory.
        makeMessageBoxBundle(mSettings->resourceFolder(), QStringLiteral("1.0"));
        // The info manager is one shared instance whose login type and guest-book flag would
        // otherwise carry over from the previous test, so it is reset here and again in TearDown.
        PLMyInfoManager::sharedManager().resetForTesting();
        AppController::Options o;
        o.session = &mSession;
        o.connectivity = &mNet;
        o.scheduler = &mScheduler;
        // The plug-in center is set only when privateCenter() returns one; otherwise the option
        // keeps its default.
        if (DistributedNotificationCenter *center = privateCenter())
            o.plugInCenter = center;
        o.startPowerNotifications = false;
        o.installCoreServices = false;
        o.resourceDirectory = mSettings->resourceFolder();
        // Quitting does nothing, so a quit command reached during a test cannot end the test
        // process.
        o.quitApplication = [] {};
        mController = std::make_unique<AppController>(mWindows.registry, o);
        // The buddy list is put together on the same window registry and controller, as the
        // program does, and is torn down before the controller.
        mBuddies = std::make_unique<BuddyListInstallation>(mWindows.registry, *mController, privateCenter());
        mController->awakeFromNib();
        mController->setCurrentUserID(QStringLiteral("alice@parley.test"));
        mSession.loggedIn = true;
        // The shell's own word: its connection is signed in.
        mController->signInFlow().drive([](ConnectionLifecycle &c) {
            c.signIn(true);
            return c.completed();
        });
        // Calls recorded while setting up are dropped, so each test compares only the calls its
        // own clicks cause.
        mWindows.calls.clear();
    }
    void TearDown() override
    {
        // The buddy list goes before the controller it was built on; the posted events then run,
        // so work queued by either is done before the shared info manager is reset.
        mBuddies.reset();
        mController.reset();
        parley::test::runPostedEvents();
        PLMyInfoManager::sharedManager().resetForTesting();
    }

    BuddyView &view() { return *mController->window()->buddyView(); }
    KCStatusViewWidget &statusView()
    {
        KCStatusViewWidget *view = mController->statusView();
        EXPECT_TRUE(view);
        return *view;
    }
    // The calls of the portal pages and the preferences window.
    QStringList pageCalls() const
    {
        // Only portal pages ("bridge ") and the preferences window ("prefs ") are kept, so other
        // recorded window calls, such as closing chats, do not disturb the comparisons.
        QStringList out;
        for (const QString &call : mWindows.calls)
            if (call.startsWith(QLatin1String("bridge ")) || call.startsWith(QLatin1String("prefs ")))
                out << call;
        return out;
    }
    QAction *statusItem(const char *key)
    {
        // Items are matched by their data key rather than their shown text, so the same key finds
        // the item in Korean and in English; an unknown key adds a failure and returns null.
        for (QAction *item : statusView().menu()->actions())
            if (item->data().toString() == QLatin1String(key))
                return item;
        ADD_FAILURE() << "no status item " << key;
        return nullptr;
    }

    std::unique_ptr<FreshSettings> mSettings;
    parley::test::ScriptedAlerts mAlerts;
    RecordingWindows mWindows;
    RecordingAccountSession mSession;
    ManualScheduler mScheduler;
    FakeConnectivity mNet;
    std::unique_ptr<AppController> mController;
    std::unique_ptr<BuddyListInstallation> mBuddies;
};

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowActions, ::testing::Values("ko", "en"),
                         [](const auto &info) { return std::string(info.param); });

TEST_P(MainWindowActions, EachPortalButtonOpensItsPageAndClearsItsMark)
{
    // An account with its own personal page (login type other than "N").
    PLMyInfoManager::sharedManager().setLoginType(QStringLiteral("Y"));
    // Each case names a button by object name, sets the controller up before the click, lists the
    // page calls expected, and may give a getter for its news mark, which must read false after
    // the click.
    const struct {
        const char *button;
        std::function<void(AppController &)> before;
        QStringList calls;
        std::function<bool(AppController &)> markAfter; // null: no mark of its own
    } cases[] = {
        {"mailButton", [](AppController &c) { c.setMailCount(0); }, {"bridge showVelaMail 0"}, {}},
        {"mailButton", [](AppController &c) { c.setMailCount(3); }, {"bridge showVelaMail 1"}, {}},
        {"memoButton", [](AppController &c) { c.setMemoCount(2); }, {"bridge showVelaMemo"}, {}},
        {"velaButton", [](AppController &) {}, {"bridge showVelaMainHomepage 0"},
         [](AppController &c) { return c.isVelaNew(); }},
        {"velaButton", [](AppController &c) { c.setVelaNew(true); }, {"bridge showVelaMainHomepage 1"},
         [](AppController &c) { return c.isVelaNew(); }},
        {"orchardButton", [](AppController &) {}, {"bridge showOrchardMainHomepage 0"},
         [](AppController &c) { return c.isOrchardNew(); }},
        {"orchardButton", [](AppController &c) { c.setOrchardNew(true); }, {"bridge showOrchardMainHomepage 1"},
         [](AppController &c) { return c.isOrchardNew(); }},
        {"homeButton", [](AppController &c) { c.setMiniNookNew(true); }, {"bridge showMyMininook"},
         [](AppController &c) { return c.isMiniNookNew(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // The call record is cleared per case, so each case sees only its own click.
        mWindows.calls.clear();
        c.before(*mController);
        auto *button = view().findChild<QToolButton *>(QLatin1String(c.button));
        ASSERT_TRUE(button);
        button->click();
        EXPECT_EQ(pageCalls(), c.calls);
        // Mail and memo cases give no getter, so only their page calls are checked; for the others
        // the trailing 0 or 1 of the call followed the mark before the click, and the click clears
        // it.
        if (c.markAfter) {
            EXPECT_FALSE(c.markAfter(*mController)) << "the mark is cleared";
        }
    }
    // With login type "Y" the personal page opens straight away, so no case shows an alert.
    EXPECT_TRUE(mAlerts.shown.empty());
}

TEST_P(MainWindowActions, ThePersonalPageOfAnUnlinkedAccountOffersTheSisterServicePane)
{
    // Login type "N" without a linked sister-service account has no page yet.
    PLMyInfoManager::sharedManager().setLoginType(QStringLiteral("N"));
    // The mark is set first so the end of the test can show it survives when only the preferences
    // open.
    mController->setMiniNookNew(true);
    // Answers are queued before the click; index 1 is the second button, Cancel, which leaves
    // every page closed.
    mAlerts.answer(1); // Cancel
    view().homeButton->click();
    ASSERT_EQ(mAlerts.keys(), QStringList{QStringLiteral("ParleyMiniNookAlert")});
    const KCAlertRequest &alert = mAlerts.shown.front();
    EXPECT_EQ(alert.title, text("ParleyMiniNook"));
    EXPECT_EQ(alert.message, text("ParleyMiniNookAlert"));
    // Fails if text() only echoed the key back, which would hide a missing translation.
    EXPECT_NE(alert.message, QStringLiteral("ParleyMiniNookAlert")) << "a text of the tables";
    EXPECT_EQ(alert.buttons, (QStringList{text("OK"), text("Cancel")}));
    EXPECT_TRUE(pageCalls().isEmpty());

    // OK opens the preferences window on its sister-service pane for the signed-in user, in the
    // order ID, pane, window.
    mAlerts.answer(0); // OK
    view().homeButton->click();
    EXPECT_EQ(pageCalls(), (QStringList{QStringLiteral("prefs setUserID alice@parley.test"),
                                        QStringLiteral("prefs showOrchardPane"), QStringLiteral("prefs showWindow")}));
    EXPECT_TRUE(mController->isMiniNookNew()) << "no page was opened";
}

TEST_P(MainWindowActions, TheHelpMenuOpensEachPageThroughTheBridgePage)
{
    QMenu *help = mController->window()->menuAt(MainWindow::HelpMenu);
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->menuAction()->isVisible());
    EXPECT_EQ(help->title(), text("MenuHelp"));
    // Set so the check at the end can show that one of the items counts as opening the personal
    // page and clears the mark.
    mController->setMiniNookNew(true);
    const struct {
        const char *title;
        const char *call;
    } items[] = {
        {"MenuParleyHome", "bridge showParleyHome"},         {"MenuParleyFAQ", "bridge showParleyFAQ"},
        {"MenuParleyHottip", "bridge showParleyHottip"},     {"MenuParleyHelp", "bridge showParleyHelp"},
        {"MenuParleyMininook", "bridge showParleyMininook"}, {"MenuVelaComHome", "bridge showVelaVelaComHome"},
        {"MenuOrchardHome", "bridge showVelaOrchardHome"},
    };
    // Separators are left out so the i-th action lines up with the i-th row of the table; the menu
    // order must match it.
    QList<QAction *> actions;
    for (QAction *action : help->actions())
        if (!action->isSeparator())
            actions << action;
    ASSERT_EQ(actions.size(), int(std::size(items)));
    for (int i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(items[i].title);
        EXPECT_EQ(actions[i]->text(), text(items[i].title));
        EXPECT_NE(actions[i]->text(), QLatin1String(items[i].title)) << "a text of the tables";
        mWindows.calls.clear();
        actions[i]->trigger();
        EXPECT_EQ(pageCalls(), QStringList{QLatin1String(items[i].call)});
    }
    EXPECT_FALSE(mController->isMiniNookNew()) << "the personal page was opened";
}

TEST_P(MainWindowActions, TheStatusViewsProfileCommandsOpenTheirPages)
{
    // Busy is chosen first, so each command can be seen to leave the shown status as it was.
    statusItem("Busy")->trigger();
    const struct {
        const char *key;
        QStringList calls;
    } cases[] = {
        {"ShowMyProfile", {"bridge showMyProfile"}},
        {"SetMyProfile", {"bridge showMyProfileSettings"}},
        {"SetMyNickName", {"prefs setUserID alice@parley.test", "prefs showGeneralPane", "prefs showWindow"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        mWindows.calls.clear();
        // Session calls are cleared too, to show that a command sends no status of its own.
        mSession.calls.clear();
        statusItem(c.key)->trigger();
        EXPECT_EQ(pageCalls(), c.calls);
        EXPECT_TRUE(mSession.callsStartingWith(QStringLiteral("status")).isEmpty()) << "no status is sent";
        EXPECT_EQ(statusView().title(), text("Busy")) << "the shown status stays";
    }
}

TEST_P(MainWindowActions, SigningOutClearsTheMarksAndANewArticleLightsThePersonalPage)
{
    // The notification reads the guest-book flag from the info manager: true lights the
    // personal-page mark, and false on a later post clears it.
    PLMyInfoManager::sharedManager().setOrchardGuestBookHasNewPost(true);
    post(notifications::kOrchardNewArticleInfoReceived);
    EXPECT_TRUE(mController->isMiniNookNew());
    PLMyInfoManager::sharedManager().setOrchardGuestBookHasNewPost(false);
    post(notifications::kOrchardNewArticleInfoReceived);
    EXPECT_FALSE(mController->isMiniNookNew()) << "read elsewhere: the mark goes";

    PLMyInfoManager::sharedManager().setOrchardGuestBookHasNewPost(true);
    post(notifications::kOrchardNewArticleInfoReceived);
    // Both marks are lit before the sign-out notification, which must clear them both; the session
    // is marked signed out first to match.
    mController->setOrchardNew(true);
    mSession.loggedIn = false;
    post(notifications::kLogoutCompleted);
    EXPECT_FALSE(mController->isMiniNookNew());
    EXPECT_FALSE(mController->isOrchardNew());
}

// Buddies > My Status: each item sends its status and is shown and ticked
// by the real status view. (The menu's own ticks follow the facade's
// sign-in, which these tests do without: the end-to-end test looks at them.)
TEST_P(MainWindowActions, EachItemOfMyStatusSendsItsStatusAndIsTicked)
{
    QMenu *buddies = mController->window()->menuAt(MainWindow::BuddyMenu);
    // The My Status submenu is found by its object name under the Buddies menu.
    QMenu *status = buddies->findChild<QMenu *>(QStringLiteral("statusMenu"));
    ASSERT_TRUE(status);
    const struct {
        const char *key;
        int code;
    } items[] = {{"Online", 1}, {"Away", 3}, {"Busy", 2}, {"OnThePhone", 4}, {"OnThemeeting", 5}, {"AppearOffline", 0}};
    // Exactly six actions and no separators, so an action's index is its row in the table.
    ASSERT_EQ(status->actions().size(), 6);
    for (int tag = 0; tag < 6; ++tag) {
        SCOPED_TRACE(items[tag].key);
        mSession.calls.clear();
        QAction *item = status->actions().at(tag);
        EXPECT_EQ(item->text(), text(items[tag].key));
        item->trigger();
        EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("status")),
                  QStringList{QStringLiteral("status %1").arg(items[tag].code)});
        EXPECT_EQ(statusView().title(), text(items[tag].key));
        EXPECT_EQ(statusView().checkedTitle(), text(items[tag].key));
        EXPECT_EQ(statusView().isUserSelected(), true);
    }
}

TEST_P(MainWindowActions, AppearOfflineFromMyStatusAsksFirstWithChatsOpen)
{
    QMenu *status = mController->window()->menuAt(MainWindow::BuddyMenu)->findChild<QMenu *>(QStringLiteral("statusMenu"));
    ASSERT_TRUE(status);
    // Start from Online through the status view, so the refusal below can show the title
    // unchanged.
    statusItem("Online")->trigger();
    VisibleChat chat;
    // One visible chat is enough for going offline to ask first.
    mWindows.visibleChats = {&chat};
    mSession.calls.clear();
    mAlerts.answer(1); // Cancel
    // Action 5 is Appear Offline, the last row of the menu's order.
    status->actions().at(5)->trigger();
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("WillChatCloseAlertMessage")});
    EXPECT_TRUE(mSession.callsStartingWith(QStringLiteral("status")).isEmpty());
    EXPECT_EQ(statusView().title(), text("Online"));

    mAlerts.answer(0); // OK: the chats close and the status goes
    status->actions().at(5)->trigger();
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("status")), QStringList{QStringLiteral("status 0")});
    // The chats are closed once, alongside the single status 0 call.
    EXPECT_EQ(mWindows.count(QStringLiteral("chat closeAllChatDocuments")), 1);
    EXPECT_EQ(statusView().title(), text("AppearOffline"));
}

} // namespace

namespace {

// Qt's own dialogs ("Show Details...", the file dialog, standard buttons)
// speak the interface language (qt6-translations-l10n, installed by setup).
TEST(MainWindowShortcuts, QuitAnswersFromAnotherWindowOfTheProgram)
{
    ShellWindows windows;
    MainWindow main(windows);
    main.show();
    QWidget chat; // a chat window: another top-level window of the program
    chat.show();
    // The chat window is made active, so the key sequence goes to it and not to the main window.
    QApplication::setActiveWindow(&chat);
    // Waits until the window system reports the chat active; keys sent earlier could land
    // elsewhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chat));
    QSignalSpy quit(main.quitAction, &QAction::triggered);
    // A platform without a standard quit binding leaves the shortcut empty, and the test stops
    // here instead of sending nothing.
    ASSERT_FALSE(main.quitAction->shortcut().isEmpty()) << "platform has no quit binding";
    QTest::keySequence(&chat, main.quitAction->shortcut());
    // The quit action must fire once even though the keys went to another top-level window of the
    // program.
    EXPECT_EQ(quit.count(), 1) << main.quitAction->shortcut().toString().toStdString();
}

TEST(QtTranslations, QtsOwnTextsFollowTheInterfaceLanguage)
{
    // Looked up in Qt's own QMessageBox context, so it changes only with Qt's installed
    // translations.
    const auto details = [] { return QCoreApplication::translate("QMessageBox", "Show Details..."); };
    const auto cancel = [] {
        // A standard button takes its text from Qt's translations when it is built, so a new box
        // is made for each check.
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    };
    ASSERT_TRUE(KCInstallQtTranslations(QStringLiteral("ko")));
    EXPECT_NE(details(), QStringLiteral("Show Details..."));
    EXPECT_FALSE(cancel().contains(QLatin1String("Cancel")));
    // Installing English reports false, and the test expects Qt's texts to be English again after
    // it.
    EXPECT_FALSE(KCInstallQtTranslations(QStringLiteral("en"))) << "English needs none";
    EXPECT_EQ(details(), QStringLiteral("Show Details..."));
    EXPECT_TRUE(cancel().contains(QLatin1String("Cancel")));
}

} // namespace
