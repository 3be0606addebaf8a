// The program as main() assembles it (ParleyProgram) keeping what the user
// was doing when the line goes: the preferences changed in the open window
// (kept on this computer, the server's named in one alert).
#include "EndToEndSupport.h"
#include "ModalDialog.h"

#include "AccountDirectory.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "Preferences/GeneralPane.h"
#include "Preferences/MessagePane.h"
#include "Preferences/NotificationPane.h"
#include "Preferences/PrefsController.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "Preferences/PrivacyPane.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <functional>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

// Named, as the shell's suites are built in batches whose anonymous
// namespaces are one.
namespace keeps_work {
namespace {

QString localized(const char *key) { return KCLocalizedString(QLatin1String(key)); }

class ProgramKeepsWork : public ShellEndToEnd
{
protected:
    ProgramKeepsWork() { mSteadyPorts = true; }
    void TearDown() override
    {
        KCSetAlertPresenter(&mAlerts);
        ShellEndToEnd::TearDown();
    }

    void signIn()
    {
        startService();
        program();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    // Signed in again by the retry, as alice.
    bool signedInAgain()
    {
        return parley::test::waitUntil(
            [&] {
                return current().loginStatus() && current().lifecycle().isRestored()
                    && current().currentUserID() == kAlice && showsBuddyView();
            },
            30000);
    }
    // The loss is handled: signed out here, the retry under way.
    bool lossHandled()
    {
        return parley::test::waitUntil(
            [&] { return current().lifecycle().isRetryRunning() && current().currentUserID().isEmpty(); }, 20000);
    }
    QPointer<parley::PrefsController> openPreferences()
    {
        current().window()->preferencesAction->trigger();
        if (!parley::test::waitUntil(
                [] { return parley::PrefsController::isAvailable() && parley::PrefsController::defaultController()->isVisible(); },
                5000))
            return nullptr;
        return parley::PrefsController::defaultController();
    }
    // What the user changes in the window: two choices kept here, the
    // chat-saving choice (kept here too, the server holding none), and two
    // of the server's (the display name, who may chat).
    static void changePreferences(parley::PrefsController &prefs)
    {
        prefs.showNotification();
        prefs.notificationPane()->showBounceButton()->setChecked(false);
        prefs.generalPane()->showEmoticonButton()->setChecked(false);
        prefs.showMessage();
        prefs.messagePane()->saveDialogPopup()->setCurrentIndex(2);
        prefs.showGeneral();
        prefs.generalPane()->displayNameView()->setPlainText(QStringLiteral("Alice on the road"));
        prefs.showPrivacy();
        QCheckBox *onlyAllowed = prefs.privacyPane()->checkBuddyButton();
        onlyAllowed->setChecked(!onlyAllowed->isChecked());
    }
    // The choices kept here reached alice's dictionary; the server's never
    // went (checked on the server, after the program signed in again).
    void expectKeptHereAndNothingSent()
    {
        const QVariantMap stored = UserDefaults::standardUserDefaults().userDictionary(kAlice);
        EXPECT_FALSE(stored.value(QStringLiteral("showBounce")).toBool());
        EXPECT_FALSE(stored.value(QStringLiteral("showEmoticon")).toBool());
        EXPECT_EQ(stored.value(QStringLiteral("saveDialogIndex")).toInt(), 2);
        const localservice::Account *alice = mService->notificationServer()->directory().account(kAlice);
        ASSERT_TRUE(alice);
        EXPECT_NE(alice->nickName, QStringLiteral("Alice on the road"));
        EXPECT_FALSE(alice->profile.contains(QStringLiteral("allow_nonbuddy_chat")));
        EXPECT_NE(PLMyInfoManager::sharedManager().nickName(), QStringLiteral("Alice on the road"));
    }
    // One alert named the display name and the privacy switch, and nothing kept here.
    void expectOneAlertNamingTheServersChoices()
    {
        int found = 0;
        for (const KCAlertRequest &request : mAlerts.shown) {
            if (request.key != QLatin1String("PrefsNotSavedSignedOut"))
                continue;
            ++found;
            EXPECT_TRUE(request.message.contains(localized("UnsavedDisplayName"))) << request.message.toStdString();
            EXPECT_TRUE(request.message.contains(localized("PrivacyCheckBuddy"))) << request.message.toStdString();
            EXPECT_FALSE(request.message.contains(localized("SaveDialog"))) << "kept here, it was saved";
        }
        EXPECT_EQ(found, 1);
    }

};

// --- 1. The preferences window closing once signed out

struct CloseCase {
    const char *what;
    // Closes the open window signed out.
    std::function<void(ProgramKeepsWork &, AppController &, localservice::LocalService &)> close;
    QStringList alerts;
};

void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.what; }

class ProgramPreferencesSignedOut : public ProgramKeepsWork, public ::testing::WithParamInterface<CloseCase>
{
};

const CloseCase kCloseCases[] = {
    {"the line is lost",
     [](ProgramKeepsWork &, AppController &, localservice::LocalService &service) {
         EXPECT_EQ(service.notificationServer()->dropSignedIn(kAlice), 1);
     },
     {QStringLiteral("PrefsNotSavedSignedOut")}},
    {"the user signs out",
     [](ProgramKeepsWork &, AppController &program, localservice::LocalService &) {
         program.signInFlow().logoutAction(); // OK to the question over the open window
     },
     {QStringLiteral("LogoutAlertMessage"), QStringLiteral("PrefsNotSavedSignedOut")}},
};

// The window is open with changes when the program signs out (the line
// lost, or the user's sign-out, in its own order): it closes, the choices
// kept on this computer are in alice's dictionary, the server's never go
// (not later either), and one alert names them.
TEST_P(ProgramPreferencesSignedOut, KeepsTheLocalChoicesAndNamesTheServersInOneAlert)
{
    signIn();
    QPointer<parley::PrefsController> prefs = openPreferences();
    ASSERT_TRUE(prefs);
    changePreferences(*prefs);

    GetParam().close(*this, current(), *mService);
    ASSERT_TRUE(parley::test::waitUntil([&] { return !prefs; }, 20000)) << "the window stayed";
    if (!current().lifecycle().isRetrying()) {
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    } else {
        ASSERT_TRUE(signedInAgain());
    }
    EXPECT_EQ(mAlerts.keys(), GetParam().alerts);
    expectOneAlertNamingTheServersChoices();
    expectKeptHereAndNothingSent();
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramPreferencesSignedOut, ::testing::ValuesIn(kCloseCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// The quit question is up over the window when the line goes: the window
// stays for the answer, which is OK. The quit closes it signed out: the
// choices kept here are written, and the alert naming the server's is
// waited for before the program ends.
TEST_F(ProgramKeepsWork, AQuitAfterTheLineWentKeepsThePreferencesAndWaitsForTheAlert)
{
    signIn();
    QPointer<parley::PrefsController> prefs = openPreferences();
    ASSERT_TRUE(prefs);
    changePreferences(*prefs);

    bool stayedOpen = false;
    KCSetAlertPresenter(nullptr); // the kit's own question, as the user sees it
    const parley::test::ModalAnswer answer([&](QWidget *dialog) {
        QPointer<QMessageBox> question = qobject_cast<QMessageBox *>(dialog);
        stopService();
        ASSERT_TRUE(lossHandled());
        stayedOpen = prefs && prefs->isVisible();
        KCSetAlertPresenter(&mAlerts);
        if (question)
            question->defaultButton()->click(); // OK
    });
    current().signInFlow().closeAction();
    ASSERT_TRUE(parley::test::waitUntil([&] { return mQuits == 1; }, 30000)) << "the quit was lost";
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(!prefs || !prefs->isVisible()) << "the quit left the window open";
    EXPECT_EQ(mAlerts.asked, std::vector<QString>{QStringLiteral("PrefsNotSavedSignedOut")});
    expectOneAlertNamingTheServersChoices();
    const QVariantMap stored = UserDefaults::standardUserDefaults().userDictionary(kAlice);
    EXPECT_FALSE(stored.value(QStringLiteral("showBounce")).toBool());
    EXPECT_EQ(stored.value(QStringLiteral("saveDialogIndex")).toInt(), 2);
}

} // namespace
} // namespace keeps_work
