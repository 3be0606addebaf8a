// The preferences window closing once the user it was opened for is signed
// out (the line lost, a sign-out, a quit after one): what is kept on this
// computer reaches that user's dictionary, the server's choices go nowhere,
// and one alert names them.
#include "BuddyManagement/PLMyInfoManager.h"
#include "Preferences/GeneralPane.h"
#include "Preferences/MessagePane.h"
#include "Preferences/NotificationPane.h"
#include "Preferences/OrchardPane.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "Preferences/PrivacyPane.h"
#include "PrefsWindowFixture.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"

#include <QCheckBox>
#include <QComboBox>

namespace parley::test {
namespace {

using parley::userdefaults::defaults;

QString localized(const char *key) { return KCLocalizedString(QLatin1String(key)); }

// The line goes under the window: the shell has signed out and forgotten
// the account, and the core its profile.
void loseTheLine(RecordingPrefsShell &shell, FixedUser &user)
{
    shell.signedIn = false;
    shell.userID.clear();
    user.id.clear();
    PLMyInfoManager::sharedManager().resetForTesting();
}

TEST_F(PrefsWindowTest, ClosingOnceSignedOutKeepsWhatLivesHereAndNamesWhatTheServerDidNotGet)
{
    const struct {
        const char *name;
        bool portal;             // a portal ID, linked to the sister service (its pane edits server options)
        bool serverSavingChoice; // the server's profile holds a chat-saving choice (then in force)
        QStringList named;       // the keys of the names the alert gives
    } cases[] = {
        {"no saving choice on the server", false, false, {"UnsavedDisplayName", "PrivacyCheckBuddy"}},
        {"the server's saving choice, the sister service linked", true, true,
         {"UnsavedDisplayName", "SaveDialog", "PrivacyCheckBuddy", "UnsavedOrchardOptions"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mSession.calls.clear();
        mAlerts->shown.clear();
        mAlerts->asked.clear();
        PLMyInfoManager &me = PLMyInfoManager::sharedManager();
        me.resetForTesting();
        me.setNickName(QStringLiteral("Ally"));
        me.setProfileValue(QStringLiteral("Y"), QStringLiteral("allow_nonbuddy_chat"));
        if (c.serverSavingChoice)
            me.setProfileValue(QStringLiteral("1"), QStringLiteral("chat_save_opt"));
        if (c.portal) {
            me.setLoginType(QStringLiteral("N"));
            me.setOrchardCMN(QStringLiteral("900001"));
        }
        const QString userID = c.portal ? portalID("me") : sisterID("me");
        QVariantMap prefs = KCDefaultUserPreferences();
        prefs.insert(QStringLiteral("saveDialogIndex"), 1);
        signIn(userID, prefs);
        PrefsController *window = openWindow();
        ASSERT_EQ(window->messagePane()->saveDialogPopup()->currentIndex(), 1);

        window->generalPane()->showEmoticonButton()->setChecked(false);
        window->generalPane()->displayNameView()->setPlainText(QStringLiteral("Ally again"));
        window->notificationPane()->showBounceButton()->setChecked(false);
        window->messagePane()->saveDialogPopup()->setCurrentIndex(2);
        window->privacyPane()->checkBuddyButton()->setChecked(true);
        window->privacyPane()->encryptButton()->setChecked(false);
        if (c.portal)
            window->orchardPane()->messageAlarmButton()->setChecked(true);

        loseTheLine(mShell, mUser);
        // Written meanwhile by the rest of the program: it stays.
        QVariantMap meanwhile = defaults().userDictionary(userID);
        meanwhile.insert(QStringLiteral("ExpandGroupNames"), QStringList{QStringLiteral("Friends")});
        defaults().setUserDictionary(userID, meanwhile);
        closeWindow();
        ASSERT_TRUE(waitUntil([&] { return !mAlerts->shown.empty(); }, 5000)) << "no alert";

        const QVariantMap stored = defaults().userDictionary(userID);
        EXPECT_FALSE(stored.value(QStringLiteral("showEmoticon")).toBool());
        EXPECT_FALSE(stored.value(QStringLiteral("showBounce")).toBool());
        EXPECT_FALSE(stored.value(QStringLiteral("PrivacyEncrypt")).toBool());
        EXPECT_EQ(stored.value(QStringLiteral("saveDialogIndex")).toInt(), c.serverSavingChoice ? 1 : 2);
        EXPECT_TRUE(stored.value(QStringLiteral("PrivacyCheckBuddy")).toBool()) << "the server's switch is not kept";
        EXPECT_EQ(stored.value(QStringLiteral("ExpandGroupNames")).toStringList(), QStringList{QStringLiteral("Friends")});
        EXPECT_TRUE(mSession.calls.isEmpty()) << mSession.calls.size();

        ASSERT_EQ(mAlerts->keys(), QStringList{QStringLiteral("PrefsNotSavedSignedOut")});
        EXPECT_TRUE(mAlerts->asked.empty()) << "the alert waits for nobody (the retry goes on)";
        const QString message = mAlerts->shown.front().message;
        for (const char *key : {"UnsavedDisplayName", "SaveDialog", "PrivacyCheckBuddy", "PrivacyAllowNote",
                                "UnsavedOrchardOptions"})
            EXPECT_EQ(message.contains(localized(key)), c.named.contains(QLatin1String(key))) << key;
    }
}

// Nothing changed on the server's side: the local choices are kept, and no
// alert comes.
TEST_F(PrefsWindowTest, ClosingOnceSignedOutWithOnlyLocalChangesTellsNothing)
{
    signIn(sisterID("me"), KCDefaultUserPreferences());
    PrefsController *window = openWindow();
    window->notificationPane()->showBounceButton()->setChecked(false);
    loseTheLine(mShell, mUser);
    closeWindow();
    runPostedEvents(); // where the alert would come
    EXPECT_FALSE(defaults().userDictionary(sisterID("me")).value(QStringLiteral("showBounce")).toBool());
    EXPECT_TRUE(mAlerts->shown.empty());
}

// The user's dictionary went meanwhile (another process removed it): it
// comes back whole with the change, never as the change alone, which would
// pass for a dictionary and keep the next sign-in from storing the defaults.
TEST_F(PrefsWindowTest, ClosingOnceSignedOutAfterTheDictionaryWentWritesItWhole)
{
    signIn(sisterID("me"), KCDefaultUserPreferences());
    PrefsController *window = openWindow();
    window->notificationPane()->showBounceButton()->setChecked(false);
    loseTheLine(mShell, mUser);
    ASSERT_TRUE(defaults().removeObjectForKey(sisterID("me")));
    closeWindow();
    const QVariantMap stored = defaults().userDictionary(sisterID("me"));
    EXPECT_FALSE(stored.value(QStringLiteral("showBounce")).toBool());
    EXPECT_EQ(stored.value(QStringLiteral("awayTimeInterval")).toInt(), 10);
    EXPECT_TRUE(stored.value(QStringLiteral("PrivacyEncrypt")).toBool());
}

// The window closed by a quit after the line went: the alert is waited for
// (the program would end under it), unless the quit may not wait (the
// desktop session ends), where nothing waits.
TEST_F(PrefsWindowTest, ClosingAtAQuitOnceSignedOutWaitsForTheAlertUnlessTheQuitMayNotWait)
{
    for (const bool mayWait : {true, false}) {
        SCOPED_TRACE(mayWait ? "the quit may wait" : "the quit may not wait");
        mAlerts->shown.clear();
        mAlerts->asked.clear();
        PLMyInfoManager::sharedManager().setNickName(QStringLiteral("Ally"));
        signIn(sisterID("me"), KCDefaultUserPreferences());
        PrefsController *window = openWindow();
        window->generalPane()->displayNameView()->setPlainText(QStringLiteral("Ally again"));
        window->generalPane()->showEmoticonButton()->setChecked(false);
        loseTheLine(mShell, mUser);
        window->closeAtQuit(mayWait);
        closeWindow();
        runPostedEvents(); // nothing comes later either
        EXPECT_FALSE(defaults().userDictionary(sisterID("me")).value(QStringLiteral("showEmoticon")).toBool());
        EXPECT_EQ(mAlerts->asked,
                  mayWait ? std::vector<QString>{QStringLiteral("PrefsNotSavedSignedOut")} : std::vector<QString>{});
        EXPECT_EQ(mAlerts->shown.size(), mayWait ? 1U : 0U);
        EXPECT_TRUE(mSession.calls.isEmpty());
    }
}

} // namespace
} // namespace parley::test
