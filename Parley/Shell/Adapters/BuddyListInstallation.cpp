/*
 * Installs the buddy list in ShellWindows and removes it again on destruction. The members are
 * built in declaration order, each using the ones before. The shared session is pointed at the
 * controller's facade, the list is installed as data source and manager, and a factory for
 * buddy-request windows is installed.
 */
#include "BuddyListInstallation.h"

#include "BuddyList/BuddyRequestController.h"
#include "Shell/App/AppController.h"
#include "Shell/Windows/ShellWindows.h"

namespace parley {

namespace {

FacadeBuddySession &applicationSession()
{
    // A function-local static, built on first use and kept until the process ends, so windows that
    // hold it stay valid after the installation is gone.
    static FacadeBuddySession session;
    return session;
}

} // namespace

BuddyListInstallation::BuddyListInstallation(shell::ShellWindows &windows, shell::AppController &controller,
                                             DistributedNotificationCenter *plugInCenter)
    : mShellWindows(windows),
      mHost(controller),
      mSession(applicationSession()),
      mList(windows, mHost, plugInCenter),
      mShell(windows, controller, mList, mSession),
      mCommands(mList, mShell, mSession, mHost.window())
{
    // The windows made on the session find the controller's facade while it lives.
    mSession.setFacade([&controller] { return controller.session(); });
    mShellWindows.setBuddyListDataSource(&mList);
    mShellWindows.setBuddyListManager(&mList);
    mShellWindows.setBuddyRequestFactory([this]() -> std::unique_ptr<shell::BuddyRequestController> {
        // Each call makes a new request window on the shared session.
        return std::make_unique<BuddyRequestController>(mShellWindows, mSession);
    });
}

BuddyListInstallation::~BuddyListInstallation()
{
    // Removal runs in reverse order of installation. With the facade cleared, windows that outlive
    // the installation get false from every request and send nothing.
    mSession.setFacade({});
    mShellWindows.setBuddyRequestFactory({});
    mShellWindows.setBuddyListManager(nullptr);
    mShellWindows.setBuddyListDataSource(nullptr);
}

} // namespace parley
