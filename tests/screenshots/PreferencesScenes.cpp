// The preferences window, one scene per pane, signed in as a user with a
// few buddies, a blocked one, two plug-ins and a linked sister-service
// account (on the portal login) or an unlinked portal account (on the
// sister-service login).
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "KCDialogAlertPresenter.h"
#include "NotificationNames.h"
#include "Preferences/PlugInPane.h"
#include "Preferences/PrefsController.h"
#include "Preferences/PrefsPlugInHost.h"
#include "Preferences/PrefsServices.h"
#include "Preferences/PrefsShell.h"
#include "ScreenshotScenes.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLCurrentUserProvider.h"
#include "Utils/PrefsManager.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTableWidget>

namespace parley::screenshots {

namespace {

// Answers the preferences window's questions to its host as a user who is always signed in and has
// no session, and ignores every request to quit, open a profile, a join or find-ID page, or a URL.
// The same object also gives PrefsManager the current user ID.
class SceneShell final : public PrefsShell, public PLCurrentUserProvider
{
public:
    bool loginStatus() const override { return true; }
    QString currentUserID() const override { return userID; }
    PrefsSession *session() override { return nullptr; }
    void terminateApplication() override {}
    void showBuddyProfile(const PLBuddyPtr &) override {}
    void showMyProfileSettings() override {}
    void showVelaJoin(bool) override {}
    void showVelaFindID(bool) override {}
    void openURL(const QUrl &) override {}

    // Set by signIn before each scene; window() reads it again to tell the controller which user
    // it is.
    QString userID;
};

// Two plug-ins. The first is installed and has version 1.0 against a new 1.2. The second,
// "photo-album", is not installed, has an empty description and a path that does not exist. Every
// plug-in is set to auto-launch, every change request is ignored, and updatePlugIn reports
// failure.
class ScenePlugIns final : public PrefsPlugInHost
{
public:
    QList<QVariantMap> plugInList() const override
    {
        return {{{"id", QLatin1String(notifications::kMessageBoxPlugInID)},
                 {"name", QStringLiteral("Pigeonhole")},
                 {"path", QDir::homePath()},
                 {"description", sample(QStringLiteral("쪽지와 대화 내용을 보관하는 메시지함"),
                                        QStringLiteral("The message box that keeps your memos and chats"))},
                 {"version", QStringLiteral("1.0")},
                 {"newVersion", QStringLiteral("1.2")}},
                {{"id", QStringLiteral("photo-album")},
                 {"name", sample(QStringLiteral("사진첩"), QStringLiteral("Photo Album"))},
                 {"path", QStringLiteral("/nonexistent/PhotoAlbum.app")},
                 {"description", QString()},
                 {"version", QStringLiteral("0.9")}}};
    }
    bool isEnableAutoLaunchPlugIn(const QString &) const override { return true; }
    // Only "photo-album" counts as not installed and not needing an update; any other id, the
    // message box included, counts as installed and out of date.
    bool isInstalledPlugIn(const QString &id) const override { return id != QLatin1String("photo-album"); }
    bool isNeedUpdatePlugIn(const QString &id) const override { return id != QLatin1String("photo-album"); }
    bool isAutoLaunchPlugIn(const QString &) const override { return true; }
    void setPluginAutoLaunch(const QString &, bool) override {}
    void quitPlugin(const QString &, const QString &) override {}
    void removePlugIn(const QString &) override {}
    bool updatePlugIn(const QString &, bool) override { return false; }
    void showPlugInUpdater(const QString &, bool) override {}
};

// A function-local static, so the object whose address signIn hands to PrefsServices and
// PrefsManager lives for the whole program.
SceneShell &shell()
{
    static SceneShell instance;
    return instance;
}

// Creates the buddy through the shared manager under the given CMN, then sets its ID, display name
// and flags string as given.
void addBuddy(const char *cmn, const QString &id, const QString &name, const char *flags)
{
    const PLBuddyPtr b = PLBuddyManager::sharedManager().createBuddyForCMN(QLatin1String(cmn));
    b->setVelaID(id);
    b->setName(name);
    b->setBuddyFlags(QLatin1String(flags));
}

// Signs the scene's user in: the portal login links the sister service, the
// other the portal.
void signIn(bool portalLogin)
{
    // Static because PrefsServices keeps only the pointer, which must stay valid after this
    // function returns.
    static ScenePlugIns plugIns;
    const QStringList domains = KCDefaultDomain();
    SceneShell &s = shell();
    // The portal login takes the first default domain and the other login the fifth, so the ID is
    // "minji@" followed by that domain.
    s.userID = QStringLiteral("minji@") + domains.at(portalLogin ? 0 : 4);
    PrefsServices::setShell(&s);
    PrefsServices::setPlugInHost(&plugIns);
    PrefsManager::setCurrentUserProvider(&s);

    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    // Cleared first because scenes run in name order and share this manager. "preferences-orchard"
    // runs before "preferences-plugin", and without the reset its orchard CMN, ID and profile
    // values would carry into the sister-service scenes that follow it.
    me.resetForTesting();
    me.setNickName(sample(QStringLiteral("민지 /smile/ 오늘도 화이팅"), QStringLiteral("Minji /smile/ having a great day")));
    me.setLoginType(portalLogin ? QStringLiteral("N") : QStringLiteral("Y"));
    if (portalLogin) {
        me.setOrchardCMN(QStringLiteral("900001"));
        me.setOrchardID(QStringLiteral("minji.orchard"));
        me.setProfileValue(QStringLiteral("B"), QStringLiteral("orchard_open_mode"));
        me.setProfileValue(QStringLiteral("Y"), QStringLiteral("orchard_noti1"));
    }
    me.setProfileValue(QStringLiteral("Y"), QStringLiteral("allow_nonbuddy_chat"));
    me.setProfileValue(QStringLiteral("1"), QStringLiteral("chat_save_opt"));

    // Cleared so each scene, in each language, starts with exactly the three buddies below and not
    // with copies from earlier scenes.
    PLBuddyManager::sharedManager().reset();
    addBuddy("1", QStringLiteral("jisoo@") + domains.at(0), sample(QStringLiteral("김지수"), QStringLiteral("Jisoo Kim")),
             "1100");
    addBuddy("2", QStringLiteral("hyun@") + domains.at(1), sample(QStringLiteral("박현우"), QStringLiteral("Hyunwoo Park")),
             "1100");
    addBuddy("3", QStringLiteral("spam@") + domains.at(5), sample(QStringLiteral("광고"), QStringLiteral("Ads")), "0010");

    // Starts from the default preferences and overrides a few. The result is stored under the user
    // ID set above, so it has to come after that ID is chosen.
    QVariantMap prefs = KCDefaultUserPreferences();
    prefs.insert(QStringLiteral("destinationPath"), QDir::homePath());
    prefs.insert(QStringLiteral("showAwayMsg"), true);
    prefs.insert(QStringLiteral("mAwayMessage"),
                 sample(QStringLiteral("점심 먹으러 갔어요 /smile/ 1시에 돌아옵니다."),
                        QStringLiteral("Out for lunch /smile/ back at one.")));
    prefs.insert(QStringLiteral("AbsentMessageFontColorB"), 0.6);
    UserDefaults::standardUserDefaults().setUserDictionary(s.userID, prefs);
    // The proxy and port settings are written without a user ID, unlike the dictionary above.
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("UseProxy"));
    UserDefaults::standardUserDefaults().setInteger(1, QStringLiteral("ProxyIndex"));
    UserDefaults::standardUserDefaults().setString(QStringLiteral("proxy.example.com"), QStringLiteral("ProxyServer"));
    UserDefaults::standardUserDefaults().setString(QStringLiteral("3128"), QStringLiteral("ProxyPortHTTP"));
    UserDefaults::standardUserDefaults().setString(QStringLiteral("5004"), QStringLiteral("P2PPort"));
}

// The shared path of every pane scene. It flushes pending deferred deletions, signs in, gives the
// controller the scene's user ID, calls the pane method through the member pointer, and returns
// the controller itself as the window. signIn has to come first, because it sets the user ID that
// the controller is given.
QWidget *window(bool portalLogin, void (PrefsController::*show)())
{
    // The window of the last scene may not have gone yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Sets up the user, buddies and preferences before the controller is fetched, so the pane
    // reads this scene's data.
    signIn(portalLogin);
    PrefsController *prefs = PrefsController::defaultController();
    prefs->setCurrentUserID(shell().userID);
    (prefs->*show)();
    return prefs;
}

// Each scene registers itself during static initialisation; the bool exists only to make that
// happen. Every pane scene passes false, the sister-service login, except the orchard pane, which
// needs the linked orchard account that only the portal login sets up.
const bool general = registerScene(QStringLiteral("preferences-general"),
                                   [] { return window(false, &PrefsController::showGeneral); });
const bool notification = registerScene(QStringLiteral("preferences-notification"),
                                        [] { return window(false, &PrefsController::showNotification); });
const bool message = registerScene(QStringLiteral("preferences-message"),
                                   [] { return window(false, &PrefsController::showMessage); });
const bool privacy = registerScene(QStringLiteral("preferences-privacy"),
                                   [] { return window(false, &PrefsController::showPrivacy); });
const bool firewall = registerScene(QStringLiteral("preferences-firewall"),
                                    [] { return window(false, &PrefsController::showFirewall); });
const bool plugin = registerScene(QStringLiteral("preferences-plugin"), [] {
    // window() returns the PrefsController itself, so this cast gets it back.
    auto *prefs = static_cast<PrefsController *>(window(false, &PrefsController::showPlugin));
    // Selects the first plug-in row after the pane is shown.
    prefs->plugInPane()->table()->selectRow(0);
    return prefs;
});
const bool velacom = registerScene(QStringLiteral("preferences-velacom"),
                                   [] { return window(false, &PrefsController::showVelaCom); });
const bool orchard = registerScene(QStringLiteral("preferences-orchard"),
                                   [] { return window(true, &PrefsController::showOrchard); });
// The window closed once signed out, naming what the server did not get.
const bool notSaved = registerScene(QStringLiteral("preferences-not-saved-alert"), [] {
    // The three localized setting names that the alert lists as not saved.
    const QStringList names{KCLocalizedString(QStringLiteral("UnsavedDisplayName")),
                            KCLocalizedString(QStringLiteral("SaveDialog")),
                            KCLocalizedString(QStringLiteral("PrivacyCheckBuddy"))};
    // keep() clears delete-on-close, because main deletes the dialog itself after grabbing it.
    return keep(KCDialogAlertPresenter::makeDialog(PrefsController::notSavedAlert(names)).dialog);
});

} // namespace

} // namespace parley::screenshots
