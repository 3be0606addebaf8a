/*
 * Serves the preferences window from the running messenger. Sign-in state, the user and quitting
 * come from AppController, and profile and portal pages open through the bridge page. The
 * controller's session facade is wrapped in a PrefsFacadeSession, which is cached until the facade
 * changes.
 */
#include "AppControllerPrefsShell.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "Shell/App/AppController.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/ShellWindows.h"

#include <QDesktopServices>

namespace parley {

namespace {

// The portal's profile pages, by their bridge codes.
constexpr char kProfilePage[] = "F009";
// Both codes are sent as Latin-1 strings with an empty third argument and -1 as the last.
constexpr char kProfileSettingsPage[] = "F010";

} // namespace

AppControllerPrefsShell::AppControllerPrefsShell(shell::ShellWindows &windows, shell::AppController &controller)
    : mShellWindows(windows), mController(controller)
{
}

bool AppControllerPrefsShell::loginStatus() const { return mController.loginStatus(); }

QString AppControllerPrefsShell::currentUserID() const { return mController.currentUserID(); }

PrefsSession *AppControllerPrefsShell::session()
{
    PLParleySession *facade = mController.session();
    if (!facade)
        return nullptr;
    // The wrapper is rebuilt only when the facade differs. For example, facade A builds a wrapper
    // and asking again returns the same one; facade B then replaces it, destroying A's. With no
    // facade, null is returned and the old wrapper is kept.
    if (facade != mSessionFacade) {
        mSession = std::make_unique<PrefsFacadeSession>(facade);
        mSessionFacade = facade;
    }
    return mSession.get();
}

void AppControllerPrefsShell::terminateApplication()
{
    // The window asked already ("Parley will quit now"), and OK was the answer.
    mController.signInFlow().agreeToQuit();
    // The sign-in flow is told the user agreed before terminate is called.
    mController.terminate();
}

void AppControllerPrefsShell::showBuddyProfile(const PLBuddyPtr &buddy)
{
    // A null buddy opens nothing; otherwise the buddy's CMN is the page parameter.
    if (buddy)
        mShellWindows.bridgePage().bridgePageCall(QLatin1String(kProfilePage), buddy->buddyCMN(), QString(), -1);
}

void AppControllerPrefsShell::showMyProfileSettings()
{
    // The page parameter is the signed-in user's own CMN, taken from the shared info manager.
    mShellWindows.bridgePage().bridgePageCall(QLatin1String(kProfileSettingsPage),
                                                      PLMyInfoManager::sharedManager().cmn(), QString(), -1);
}

void AppControllerPrefsShell::showVelaJoin(bool isVela) { mShellWindows.bridgePage().showVelaJoin(isVela); }

void AppControllerPrefsShell::showVelaFindID(bool isVela) { mShellWindows.bridgePage().showVelaFindID(isVela); }

void AppControllerPrefsShell::openURL(const QUrl &url) { QDesktopServices::openUrl(url); }

} // namespace parley
