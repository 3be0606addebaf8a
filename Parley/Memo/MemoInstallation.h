#pragma once

// Installs the memo windows in the running messenger for its lifetime: the
// manager hears the session's memos and the message box's requests on the
// program's plug-in bus, the shell opens read windows through it and the
// buddy list compose windows. Uninstalls everything, closing open memo windows, when it
// goes.

#include "MessageWindowManager.h"

namespace parley::shell {
class ShellWindows;
}

namespace parley {

class BuddyListCommands;

class MemoInstallation
{
public:
    // `windows`: the shell's registry, where the manager is installed;
    // `services`: the messenger as the memo windows see it (the
    // application's is AppMemoServices); both outlive this object;
    // `plugInCenter`: the bus the plug-ins talk on (the session bus's center
    // when null).
    MemoInstallation(shell::ShellWindows &windows, BuddyListCommands &buddyCommands, MemoServices &services,
                     DistributedNotificationCenter *plugInCenter = nullptr);
    ~MemoInstallation();
    MemoInstallation(const MemoInstallation &) = delete;
    MemoInstallation &operator=(const MemoInstallation &) = delete;

    MessageWindowManager &manager() { return mManager; }

private:
    shell::ShellWindows &mShellWindows;
    BuddyListCommands &mBuddyCommands;
    MemoServices &mServices;
    MessageWindowManager mManager;
};

} // namespace parley
