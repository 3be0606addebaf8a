// What the controller sets up for notices: the sound player behind the core's
// shell hooks, the desktop's notification service, the pop-up notices, the
// tray and the own-status view, each only where nothing else stands in.
#include "AppController.h"

#include "DesktopNotifications.h"
#include "DistributedNotificationCenter.h"
#include "Shell/Idle/IdleSourceChain.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Notices/DesktopNoticeBridge.h"
#include "Shell/Notices/ShellSoundHooks.h"
#include "Shell/Notices/SlideWindowSkins.h"
#include "Shell/Notices/ToasterWindowManager.h"
#include "Shell/Notices/TrayDockManager.h"
#include "Utils/KCShellHooks.h"

#include <QDBusConnection>

namespace parley::shell {

// For each of the hooks, notifications and idle source, an injected object from mOptions is used
// if set. Otherwise an owned one is made and kept in mOwned*, and the raw pointer serves everyone
// else.
void AppController::installNotices()
{
    if (mOptions.shellHooks) {
        mShellHooks = mOptions.shellHooks;
    } else {
        mOwnedShellHooks = std::make_unique<ShellSoundHooks>();
        mShellHooks = mOwnedShellHooks.get();
    }
    // The hooks are registered process-wide. uninstallNotices clears them only while they are
    // still the current ones.
    KCSetShellHooks(mShellHooks);

    if (mOptions.desktopNotifications) {
        mDesktopNotifications = mOptions.desktopNotifications;
    } else {
        mOwnedDesktopNotifications = std::make_unique<DesktopNotifications>(plugInCenter().bus());
        mDesktopNotifications = mOwnedDesktopNotifications.get();
    }
    // A click's context arrives as a list. It is emitted as a signal first and then handled by
    // growlNotificationWasClicked.
    mDesktopNotifications->setClickHandler([this](const QVariant &context) {
        const QVariantList list = context.toList();
        emit desktopNoticeClicked(list);
        growlNotificationWasClicked(list);
    });
    DesktopNoticeBridge::setNotifications(mDesktopNotifications);

    if (mOptions.idleSource) {
        mIdleSource = mOptions.idleSource;
    } else {
        mOwnedIdleSource = IdleSourceChain::standard(plugInCenter().bus(), QDBusConnection::systemBus());
        mIdleSource = mOwnedIdleSource.get();
    }
    // Single-shot because every idle step starts the timer again with its own delay.
    mIdleTimer.setSingleShot(true);
    connect(&mIdleTimer, &QTimer::timeout, this, &AppController::checkIdle);

    // The toaster manager, dock and status view are made only when ShellWindows has none, and each
    // one made here is registered there.
    if (!mShellWindows.hasToasterManager()) {
        const QString skins =
            mOptions.noticeSkinsPath.isNull() ? ToasterWindowManager::defaultSkinsPath() : mOptions.noticeSkinsPath;
        // Clicks on pop-up notices reach the controller through its ToasterActions side.
        mToasterManager = std::make_unique<ToasterWindowManager>(static_cast<ToasterActions &>(*this),
                                                                 SlideWindowSkins::load(skins),
                                                                 mOptions.noticeArea);
        mShellWindows.setToasterManager(mToasterManager.get());
    }
    if (!mShellWindows.hasDockManager()) {
        mDockManager = std::make_unique<TrayDockManager>(
            mShellWindows, [this]() -> QWidget * { return mMainWindow; }, [this] { applicationShouldHandleReopen(); },
            plugInCenter().bus(), [this] { mSignIn->closeAction(); });
        mShellWindows.setDockManager(mDockManager.get());
        // The dock icon is refreshed right after registration.
        mDockManager->dockIconUpdate();
    }
    // The status view needs the main window's buddy view, so without a main window none is made.
    if (!mShellWindows.hasStatusView() && mMainWindow) {
        auto *view = new KCStatusViewWidget(mShellWindows);
        view->setDelegate(this);
        mMainWindow->buddyView()->setStatusWidget(view);
        mStatusView = view;
        mShellWindows.setStatusView(view);
    }
}

void AppController::uninstallNotices()
{
    // The timer stops first, so checkIdle cannot run while the services below are taken down.
    mIdleTimer.stop();
    if (mStatusView) {
        mStatusView->setDelegate(nullptr);
        // Each registration is cleared only while it still points at the object made here, so one
        // installed by someone else in the meantime stays.
        if (&mShellWindows.statusView() == static_cast<KCStatusView *>(mStatusView.data()))
            mShellWindows.setStatusView(nullptr);
    }
    if (mDockManager && &mShellWindows.dockManager() == mDockManager.get())
        mShellWindows.setDockManager(nullptr);
    mDockManager.reset();
    if (mToasterManager && &mShellWindows.toasterManager() == mToasterManager.get())
        mShellWindows.setToasterManager(nullptr);
    mToasterManager.reset();
    if (DesktopNoticeBridge::notifications() == mDesktopNotifications)
        DesktopNoticeBridge::setNotifications(nullptr);
    // The handler is dropped even on injected notifications, so they stop calling back into this
    // controller.
    if (mDesktopNotifications)
        mDesktopNotifications->setClickHandler({});
    // Only owned objects are destroyed; injected ones stay with whoever passed them in.
    mOwnedDesktopNotifications.reset();
    if (&KCCurrentShellHooks() == mShellHooks)
        KCSetShellHooks(nullptr);
    mOwnedShellHooks.reset();
}

} // namespace parley::shell
