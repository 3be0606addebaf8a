#include "BuddyListInstallation.h"

#include "BuddyList/BuddyRequestController.h"
#include "Shell/Windows/ShellWindows.h"

namespace parley {

namespace {

FacadeBuddySession &applicationSession()
{
    static FacadeBuddySession session;
    return session;
}

} // namespace

BuddyListInstallation::BuddyListInstallation(shell::AppController &controller,
                                             DistributedNotificationCenter *plugInCenter)
    : mHost(controller),
      mSession(applicationSession()),
      mList(mHost, plugInCenter),
      mShell(controller, mList, mSession),
      mCommands(mList, mShell, mSession, mHost.window())
{
    shell::ShellWindows::setBuddyListDataSource(&mList);
    shell::ShellWindows::setBuddyListManager(&mList);
    shell::ShellWindows::setBuddyRequestFactory([this]() -> std::unique_ptr<shell::BuddyRequestController> {
        return std::make_unique<BuddyRequestController>(mSession);
    });
}

BuddyListInstallation::~BuddyListInstallation()
{
    shell::ShellWindows::setBuddyRequestFactory({});
    shell::ShellWindows::setBuddyListManager(nullptr);
    shell::ShellWindows::setBuddyListDataSource(nullptr);
}

} // namespace parley
