/*
 * Registers the window service, the emoticon palette adapter and the shell in their static service
 * points for as long as the installation lives. The destructor undoes each registration.
 */
#include "PrefsInstallation.h"

#include "PrefsServices.h"
#include "PrefsShell.h"

#include "Conversation/EmoticonController.h"
#include "Shell/Windows/ShellWindows.h"

namespace parley {

PrefsInstallation::PrefsInstallation(shell::ShellWindows &windows, PrefsShell &shell)
    : mShellWindows(windows), mShell(shell)
{
    PrefsServices::setShell(&mShell);
    PrefsServices::setEmoticonPalette(&mPalette);
    mShellWindows.setPrefsController(&mWindow);
    // The emoticon palette's own button opens the preferences, as the menu does.
    EmoticonController::setPreferencesHandler([this] {
        // Signed in, the window is first bound to the current user so that it opens on that user's
        // dictionary. Signed out, it keeps whatever binding it had.
        if (mShell.loginStatus())
            mWindow.setUserID(mShell.currentUserID());
        mWindow.showWindow();
    });
}

PrefsInstallation::~PrefsInstallation()
{
    // The handler captures this, so it is cleared first. The window is then closed while the
    // palette and shell are still registered, so its save on closing runs with them in place.
    EmoticonController::setPreferencesHandler({});
    mWindow.close();
    PrefsServices::setEmoticonPalette(nullptr);
    mShellWindows.setPrefsController(nullptr);
    PrefsServices::setShell(nullptr);
}

} // namespace parley
