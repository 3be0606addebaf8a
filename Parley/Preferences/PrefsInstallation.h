#pragma once

// Installs the preferences window in the running messenger for its
// lifetime on the shell it is given (the application's is
// AppControllerPrefsShell), and the window service the controller calls.
// Uninstalls both, closing an open window, when it goes.

#include "PrefsEmoticonControllerPalette.h"
#include "PrefsWindowService.h"

namespace parley {

class PrefsShell;

class PrefsInstallation
{
public:
    // `shell` outlives this object.
    explicit PrefsInstallation(PrefsShell &shell);
    ~PrefsInstallation();
    PrefsInstallation(const PrefsInstallation &) = delete;
    PrefsInstallation &operator=(const PrefsInstallation &) = delete;

private:
    PrefsShell &mShell;
    PrefsWindowService mWindow;
    PrefsEmoticonControllerPalette mPalette;
};

} // namespace parley
