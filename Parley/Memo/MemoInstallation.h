#pragma once

// Installs the memo windows in the running messenger for its lifetime: the
// manager hears the session's memos and the message box's requests on the
// program's plug-in bus, the shell opens read windows through it and the
// buddy list compose windows. Uninstalls everything, closing open memo windows, when it
// goes.

#include "MessageWindowManager.h"

namespace parley {

class BuddyListCommands;

class MemoInstallation
{
public:
    // `services`: the messenger as the memo windows see it (the
    // application's is AppMemoServices), outliving this object;
    // `plugInCenter`: the bus the plug-ins talk on (the session bus's center
    // when null).
    MemoInstallation(BuddyListCommands &buddyCommands, MemoServices &services,
                     DistributedNotificationCenter *plugInCenter = nullptr);
    ~MemoInstallation();
    MemoInstallation(const MemoInstallation &) = delete;
    MemoInstallation &operator=(const MemoInstallation &) = delete;

    MessageWindowManager &manager() { return mManager; }

private:
    BuddyListCommands &mBuddyCommands;
    MemoServices &mServices;
    MessageWindowManager mManager;
};

} // namespace parley
