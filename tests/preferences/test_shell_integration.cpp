// The preferences window installed in the application controller: the
// controller opens, binds, re-reads and closes it through the shell's
// window interface, and the window asks the controller who is signed in,
// quits through it and opens the portal's pages through its bridge page.
#include "BuddyManagement/PLBuddy.h"
#include "Conversation/EmoticonController.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Preferences/GeneralPane.h"
#include "Preferences/MessagePane.h"
#include "Preferences/NotificationPane.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Preferences/PrefsController.h"
#include "Preferences/PrefsInstallation.h"
#include "Preferences/PrefsServices.h"
#include "Preferences/PrefsShell.h"
#include "ScriptedAlerts.h"
#include "Shell/Adapters/AppControllerPrefsShell.h"
#include "Shell/SignIn/AccountSession.h"
#include "Shell/App/AppController.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/PrefsController.h"
#include "Shell/Windows/ShellWindows.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace parley::test {
namespace {

class QuietSession final : public shell::AccountSession
{
public:
    bool loginWithUserID(const QString &, const QString &, const QVariantMap &) override { return true; }
    bool stopLogin() override { return true; }
    bool logout(bool) override { return true; }
    // Reports only the loggedIn field, which signIn() sets before driving the sign-in flow and
    // signOut() clears before driving the sign-out, so the session and the flow give the same
    // answer.
    bool isLoggedIn() const override { return loggedIn; }
    void setIsAvailablePONG(bool) override {}
    bool setProxyMode(int, const QString &, int, const QString &, const QString &) override { return true; }
    bool setMyStatus(int) override { return true; }
    bool isSignInSession(const void *) const override { return false; }
    // No facade is offered, so TheWindowsShellIsTheController expects the shell's session() to be
    // null.
    PLParleySession *facade() override { return nullptr; }
    bool loggedIn = false;
};

// Keeps each portal call as one line of text in calls, in the order made, so a test can compare
// the whole sequence at once.
class RecordingBridge final : public shell::BridgePage
{
public:
    void bridgePageCall(const QString &code, const QString &param, const QString &returnURL, int hFlag) override
    {
        // Records code, param, then whether returnURL is null as a number, then hFlag; e.g. a
        // buddy profile for 100042 is expected as "F009 100042 1 -1", meaning a null return URL
        // and flag -1.
        calls << QStringLiteral("%1 %2 %3 %4").arg(code, param).arg(returnURL.isNull()).arg(hFlag);
    }
    void removeBridgeFile() override {}
    void showCertFAQ() override {}
    // The test expects a true argument to be recorded as "join 1", and showVelaFindID(true) as
    // "findID 1".
    void showVelaJoin(bool isVela) override { calls << QStringLiteral("join %1").arg(isVela); }
    void showVelaFindID(bool isVela) override { calls << QStringLiteral("findID %1").arg(isVela); }
    QStringList calls;
};

class ShellIntegrationTest : public ::testing::Test
{
protected:
    // Builds the controller, its preferences shell and the installation in that order, each taking
    // what the one before it made; TearDown takes them down in the reverse order.
    void SetUp() override
    {
        // Points the defaults at a file in this test's temporary folder, so each test starts with
        // an empty store; TearDown restores the default path.
        UserDefaults::standardUserDefaults().setPath(mFolder.filePath(QStringLiteral("defaults.plist")));
        // The interface language starts as Korean; TheWindowsShellIsTheController later stores
        // another one.
        UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("ko")},
                                                       QLatin1String(kAppleLanguagesKey));
        // The shared my-info manager outlives each test, so it is reset here and again in
        // TearDown.
        PLMyInfoManager::sharedManager().resetForTesting();
        shell::AppController::Options options;
        options.session = &mSession;
        options.startPowerNotifications = false;
        options.installCoreServices = false;
        // Counts quit requests instead of quitting the application; the language test expects
        // exactly one.
        options.quitApplication = [this] { ++mQuits; };
        mController = std::make_unique<shell::AppController>(mWindows, options);
        mShell = std::make_unique<AppControllerPrefsShell>(mWindows, *mController);
        // The installation takes the registry and the shell, so it must come after both and be
        // destroyed before them.
        mInstallation = std::make_unique<PrefsInstallation>(mWindows, *mShell);
        // Set last, so the shell's portal calls land in mBridge rather than anywhere else.
        mWindows.setBridgePage(&mBridge);
    }
    void TearDown() override
    {
        // Destroys the installation before the shell and controller it uses, then flushes pending
        // deferred deletions so nothing scheduled for deletion outlives the bridge or the
        // controller.
        mInstallation.reset();
        mShell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The bridge is unhooked from the registry before the controller goes, so nothing can
        // reach mBridge afterwards.
        mWindows.setBridgePage(nullptr);
        mController.reset();
        // Runs events the controller's destruction may have posted, before the shared state is
        // reset.
        runPostedEvents();
        PLMyInfoManager::sharedManager().resetForTesting();
        UserDefaults::standardUserDefaults().setPath(UserDefaults::defaultPath());
    }

    // A signed-in user with new-account settings, bound to the controller.
    QString signedInUser()
    {
        // The user ID is built from the first default domain, so KCDefaultDomain() must not be
        // empty.
        const QString user = QStringLiteral("minji@") + KCDefaultDomain().at(0);
        // New-account settings are stored before the user is bound, so the window reads them when
        // it opens.
        UserDefaults::standardUserDefaults().setUserDictionary(user, KCDefaultUserPreferences());
        mController->setCurrentUserID(user);
        signIn();
        return user;
    }
    // The facade and the shell's own word agree: signed in, or signed out.
    void signIn()
    {
        mSession.loggedIn = true;
        // The lambda signs in and returns completed(), taking the lifecycle through a finished
        // sign-in so the controller counts the user as signed in.
        mController->signInFlow().drive([](shell::ConnectionLifecycle &c) {
            c.signIn(true);
            return c.completed();
        });
    }
    void signOut()
    {
        mSession.loggedIn = false;
        mController->signInFlow().drive([](shell::ConnectionLifecycle &c) { return c.signedOut(); });
    }
    // The window opened through the shell's interface, bound to the user.
    PrefsController *openFor(const QString &user)
    {
        // The user is bound before the window is shown, so it opens for that user; the window
        // object exists only after showWindow.
        shell::PrefsController &service = mWindows.prefsController();
        service.setUserID(user);
        service.showWindow();
        return PrefsController::defaultController();
    }

    // Declared first, so the folder holding the defaults file is built before the other members
    // and removed after them.
    QTemporaryDir mFolder;
    QuietSession mSession;
    RecordingBridge mBridge;
    // The registry the preferences are installed in.
    shell::ShellWindows mWindows;
    // Takes scripted answers to alerts through answer() and lists the alerts asked through keys().
    ScriptedAlerts mAlerts;
    int mQuits = 0;
    std::unique_ptr<shell::AppController> mController;
    std::unique_ptr<AppControllerPrefsShell> mShell;
    std::unique_ptr<PrefsInstallation> mInstallation;
};

TEST_F(ShellIntegrationTest, TheControllerOpensBindsRereadsAndClosesTheWindow)
{
    const QString user = QStringLiteral("minji@") + KCDefaultDomain().at(0);
    QVariantMap prefs = KCDefaultUserPreferences();
    // showEmoticon is stored as false, so the checkbox is expected unchecked when the window first
    // opens.
    prefs.insert(QStringLiteral("showEmoticon"), false);
    UserDefaults::standardUserDefaults().setUserDictionary(user, prefs);
    mController->setCurrentUserID(user);
    signIn();

    shell::PrefsController &service = mWindows.prefsController();
    EXPECT_FALSE(PrefsController::isAvailable());
    EXPECT_FALSE(service.isWindowVisible());
    service.readPreferences();
    // readPreferences with no window open must not create one.
    EXPECT_FALSE(PrefsController::isAvailable()) << "reading again makes no window";
    service.setUserID(user);
    service.showWindow();
    ASSERT_TRUE(PrefsController::isAvailable());
    EXPECT_TRUE(service.isWindowVisible());
    PrefsController *window = PrefsController::defaultController();
    EXPECT_EQ(window->currentUserID(), user);
    EXPECT_TRUE(window->loginStatus()) << "the controller's sign-in state";
    EXPECT_FALSE(window->generalPane()->showEmoticonButton()->isChecked());

    prefs.insert(QStringLiteral("showEmoticon"), true);
    // The window's preferences are changed first; the controller's readPreferences must then carry
    // them into the open pane's checkbox.
    window->setUserPrefs(prefs);
    mController->readPreferences(); // as the core asks after a profile push
    EXPECT_TRUE(window->generalPane()->showEmoticonButton()->isChecked());

    service.close();
    // Closing schedules the window for deletion; flushing deferred deletions destroys it, and the
    // stored dictionary must then hold the true value given to setUserPrefs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(PrefsController::isAvailable());
    EXPECT_TRUE(UserDefaults::standardUserDefaults().userDictionary(user).value(QStringLiteral("showEmoticon")).toBool());
}

TEST_F(ShellIntegrationTest, TheWindowsShellIsTheController)
{
    // The shell the preferences reach through PrefsServices is expected to answer from the
    // controller: its sign-in state and its current user.
    PrefsShell &shell = PrefsServices::shell();
    EXPECT_FALSE(shell.loginStatus());
    signIn();
    EXPECT_TRUE(shell.loginStatus());
    mController->setCurrentUserID(QStringLiteral("minji@x.test"));
    EXPECT_EQ(shell.currentUserID(), QStringLiteral("minji@x.test"));
    EXPECT_EQ(shell.session(), nullptr) << "no facade, no session";

    auto buddy = std::make_shared<PLBuddy>(QStringLiteral("100042"));
    // My CMN is set before the profile calls, so the my-profile call is expected to carry 100001.
    PLMyInfoManager::sharedManager().setCMN(QStringLiteral("100001"));
    shell.showBuddyProfile(buddy);
    shell.showMyProfileSettings();
    shell.showVelaJoin(true);
    shell.showVelaFindID(true);
    EXPECT_EQ(mBridge.calls, (QStringList{QStringLiteral("F009 100042 1 -1"), QStringLiteral("F010 100001 1 -1"),
                                          QStringLiteral("join 1"), QStringLiteral("findID 1")}));

    // A new interface language quits through the controller (signed out: at once).
    signOut();
    // English is stored as the language before the popup is changed.
    UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("en")}, QLatin1String(kAppleLanguagesKey));
    PrefsController *window = PrefsController::defaultController();
    window->show(); // its question's OK is the quit's: no second one over the window
    // Choosing entry 2 in the popup is expected to end with "de" as the current language.
    window->generalPane()->languagePopup()->setCurrentIndex(2);
    // Answers the language question with its first button, which must lead to exactly one quit.
    mAlerts.answer(0);
    window->close();
    EXPECT_EQ(mQuits, 1);
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("ChangeLangAlertMessage")}) << "asked twice";
    EXPECT_EQ(KCCurrentLanguage(), QStringLiteral("de"));
}

TEST_F(ShellIntegrationTest, TheEmoticonPalettesButtonOpensThePreferencesOfTheSignedInUser)
{
    const QString user = QStringLiteral("minji@") + KCDefaultDomain().at(0);
    UserDefaults::standardUserDefaults().setUserDictionary(user, KCDefaultUserPreferences());
    mController->setCurrentUserID(user);
    signIn();

    // The palette's preference action must open the window for the user the controller has signed
    // in.
    QPointer<EmoticonController> palette = EmoticonController::defaultController();
    palette->preferenceAction();
    ASSERT_TRUE(PrefsController::isAvailable());
    EXPECT_EQ(PrefsController::defaultController()->currentUserID(), user);
    EXPECT_TRUE(mWindows.prefsController().isWindowVisible());

    // Uninstalling and flushing deferred deletions is done before the palette is fetched again,
    // instead of reusing the earlier pointer.
    mInstallation.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    palette = EmoticonController::defaultController();
    palette->preferenceAction();
    EXPECT_FALSE(PrefsController::isAvailable()) << "uninstalled, the button opens nothing";
}

TEST_F(ShellIntegrationTest, TheOtherWindowsBringTheirPaneForward)
{
    const QString user = signedInUser();
    shell::PrefsController &service = mWindows.prefsController();
    PrefsController *window = openFor(user);

    // Each pane request from another window must bring that pane forward in the already open
    // window.
    service.showMessagePane();
    EXPECT_EQ(window->currentPane(), static_cast<QWidget *>(window->messagePane()));
    service.showNotificationPane();
    EXPECT_EQ(window->currentPane(), static_cast<QWidget *>(window->notificationPane()));
}

// Asked for again while minimized (Preferences... in a menu, a pane another
// window brings forward), the window comes back on screen rather than
// staying on the taskbar.
TEST_F(ShellIntegrationTest, ShowingTheWindowAgainRestoresItWhenMinimized)
{
    PrefsController *window = openFor(signedInUser());
    window->showMinimized();
    // Minimizing and restoring go through the window system and may finish later, so each state is
    // polled for up to 5000 ms.
    ASSERT_TRUE(parley::test::waitUntil([&] { return window->isMinimized(); }, 5000));
    mWindows.prefsController().showWindow();
    EXPECT_TRUE(parley::test::waitUntil([&] { return !window->isMinimized(); }, 5000)) << "still minimized";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShellIntegrationTest, UninstallingClosesTheWindowAndLetsGo)
{
    // Shown without a user bound; uninstalling must still close the window and leave the
    // registry's own prefsController not visible.
    mWindows.prefsController().showWindow();
    ASSERT_TRUE(PrefsController::isAvailable());
    mInstallation.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(PrefsController::isAvailable());
    EXPECT_FALSE(mWindows.prefsController().isWindowVisible()) << "the shell's stand-in again";
}

TEST_F(ShellIntegrationTest, SetMyNickNameBringsTheGeneralPaneForwardKeepingWhatIsBeingEdited)
{
    const QString user = signedInUser();
    shell::PrefsController &service = mWindows.prefsController();
    PrefsController *window = openFor(user);
    // The notification pane is made current first, so the command below must visibly switch panes.
    window->showNotification();
    QCheckBox *mail = window->notificationPane()->showMailButton();
    const bool before = mail->isChecked();
    // An unsaved edit: the command must leave it in place, and closing must save it (checked at
    // the end).
    mail->click(); // not saved yet

    // The own-status view's command, as its menu posts it.
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kChangeStatus), nullptr,
                                             {{QStringLiteral("title"), KCLocalizedString(QStringLiteral("SetMyNickName"))}});
    EXPECT_TRUE(service.isWindowVisible());
    EXPECT_EQ(window->currentPane(), static_cast<QWidget *>(window->generalPane()));
    EXPECT_EQ(mail->isChecked(), !before) << "the open window was not read again";
    service.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(UserDefaults::standardUserDefaults().userDictionary(user).value(QStringLiteral("showMail")).toBool(), !before);
}

} // namespace
} // namespace parley::test
