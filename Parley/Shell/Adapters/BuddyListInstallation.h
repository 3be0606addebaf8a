#pragma once

// Installs the buddy list in the running messenger for its lifetime: the
// outline in the main window as the shell's buddy-list data source and view
// model, its menus and commands on the application's session, and the
// buddy-request windows the shell opens. Uninstalls all of it when it goes.

#include "AppBuddyActionsShell.h"
#include "AppMessengerHost.h"
#include "FacadeBuddySession.h"

#include "BuddyList/BuddyListCommands.h"
#include "BuddyList/BuddyListWindow.h"

namespace parley {

class DistributedNotificationCenter;

class BuddyListInstallation
{
public:
    // `windows` and `controller` outlive this object; the list is installed
    // in `windows`. `plugInCenter` carries the status list to the message
    // box (the session bus's when null).
    BuddyListInstallation(shell::ShellWindows &windows, shell::AppController &controller,
                          DistributedNotificationCenter *plugInCenter = nullptr);
    ~BuddyListInstallation();
    BuddyListInstallation(const BuddyListInstallation &) = delete;
    BuddyListInstallation &operator=(const BuddyListInstallation &) = delete;

    // The messenger as the windows see it (the chat windows are given it too).
    shell::MessengerHost &host() { return mHost; }
    BuddyListWindow &list() { return mList; }
    BuddyListCommands &commands() { return mCommands; }

private:
    shell::ShellWindows &mShellWindows;
    shell::AppMessengerHost mHost;
    // The windows made on it (an add-buddy or buddy-request window) may
    // outlive the installation: it lives for the process and finds the
    // controller's facade at each request while the installation lives
    // (none after).
    FacadeBuddySession &mSession;
    BuddyListWindow mList;
    AppBuddyActionsShell mShell;
    BuddyListCommands mCommands;
};

} // namespace parley
