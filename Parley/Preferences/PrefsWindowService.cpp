/*
 * Reaches the single PrefsController through its static accessors on every call rather than
 * holding a pointer, because the window is destroyed when it closes. The calls that only act on an
 * existing window check isAvailable first, so they never build one. showWindow, setUserID and the
 * pane shortcuts go through defaultController, which builds a new window when none exists.
 */
#include "PrefsWindowService.h"

#include "PrefsController.h"

#include "KCWindowFront.h"

namespace parley {

void PrefsWindowService::showWindow()
{
    parley::PrefsController *window = parley::PrefsController::defaultController();
    KCShowWindowInFront(window);
    window->activateWindow();
}

bool PrefsWindowService::isWindowVisible()
{
    // isAvailable is tested first so that asking whether the window is visible never creates it.
    return parley::PrefsController::isAvailable() && parley::PrefsController::defaultController()->isVisible();
}

void PrefsWindowService::close()
{
    if (parley::PrefsController::isAvailable())
        parley::PrefsController::defaultController()->close();
}

void PrefsWindowService::closeAtQuit(bool mayWait)
{
    if (parley::PrefsController::isAvailable())
        parley::PrefsController::defaultController()->closeAtQuit(mayWait);
}

void PrefsWindowService::setUserID(const QString &userID)
{
    // Reading the panes again would drop the user's unsaved edits; they are
    // saved when the window closes.
    if (isWindowVisible() && parley::PrefsController::defaultController()->currentUserID() == userID)
        return;
    // A hidden window, or one showing another user, is rebound here, and every pane is read again.
    parley::PrefsController::defaultController()->setCurrentUserID(userID);
}

void PrefsWindowService::readPreferences()
{
    if (parley::PrefsController::isAvailable())
        parley::PrefsController::defaultController()->readPreferences();
}

// Like showWindow, these build the window when none exists, because they call defaultController
// directly.
void PrefsWindowService::showMessagePane() { parley::PrefsController::defaultController()->showMessage(); }

void PrefsWindowService::showNotificationPane() { parley::PrefsController::defaultController()->showNotification(); }

void PrefsWindowService::showVelaComPane() { parley::PrefsController::defaultController()->showVelaCom(); }

void PrefsWindowService::showGeneralPane() { parley::PrefsController::defaultController()->showGeneral(); }

void PrefsWindowService::showOrchardPane() { parley::PrefsController::defaultController()->showOrchard(); }

} // namespace parley
