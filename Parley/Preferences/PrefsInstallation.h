#pragma once

// Installs the preferences window in the running messenger for its
// lifetime on the shell it is given (the application's is
// AppControllerPrefsShell), and the window service the controller calls.
// Uninstalls both, closing an open window, when it goes.

#include "PrefsEmoticonControllerPalette.h"
#include "PrefsWindowService.h"

namespace parley::shell {
class ShellWindows;
}

namespace parley {

class PrefsShell;

class PrefsInstallation
{
public:
    // `windows` (the shell's registry, where the window service is
    // installed) and `shell` outlive this object.
    PrefsInstallation(shell::ShellWindows &windows, PrefsShell &shell);
    ~PrefsInstallation();
    PrefsInstallation(const PrefsInstallation &) = delete;
    PrefsInstallation &operator=(const PrefsInstallation &) = delete;

private:
    shell::ShellWindows &mShellWindows;
    PrefsShell &mShell;
    PrefsWindowService mWindow;
    PrefsEmoticonControllerPalette mPalette;
};

} // namespace parley
