/*
 * Hooks one MessageWindowManager into the shared-manager slot, the shell windows and the buddy
 * list commands for this object's lifetime. The constructor installs it in that order, and the
 * destructor takes it out of each in reverse, so none of them still points at the manager once it
 * is destroyed.
 */
#include "MemoInstallation.h"

#include "BuddyList/BuddyListCommands.h"
#include "DistributedNotificationCenter.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "Shell/Windows/ShellWindows.h"

namespace parley {

// mManager is built from mServices, which is declared before it and so already bound; a null
// plugInCenter falls back to the default distributed center.
MemoInstallation::MemoInstallation(shell::ShellWindows &windows, BuddyListCommands &buddyCommands,
                                   MemoServices &services, DistributedNotificationCenter *plugInCenter)
    : mShellWindows(windows), mBuddyCommands(buddyCommands), mServices(services),
      mManager(mServices, NotificationCenter::defaultCenter(),
               plugInCenter ? plugInCenter : &DistributedNotificationCenter::defaultCenter(),
               UserDefaults::standardUserDefaults())
{
    MessageWindowManager::setSharedManager(&mManager);
    mShellWindows.setMessageWindowManager(&mManager);
    mBuddyCommands.setMemoWindows(&mManager);
}

MemoInstallation::~MemoInstallation()
{
    // All three are unhooked here, before the member mManager is destroyed after this body.
    mBuddyCommands.setMemoWindows(nullptr);
    mShellWindows.setMessageWindowManager(nullptr);
    MessageWindowManager::setSharedManager(nullptr);
}

} // namespace parley
