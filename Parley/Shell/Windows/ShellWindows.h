#pragma once

// The registry of what the application controller calls of the windows
// and shell services that live in their own folders (each interface in
// its own header beside this one). The assembled program (ParleyProgram)
// owns the one registry and hands it by reference to what it makes: the
// controller and the parts it owns, the installations and the windows
// that call a service of another folder. The installations install each
// implementation with set...() and install nullptr before it is
// destroyed; no window registers itself. Until one is installed (and again
// once it is uninstalled) a caller talks to a stand-in of the registry that
// does nothing and answers "nothing there", so that a call after shutdown
// still finds an object; the registry says so once per service in the log.
// There is no global registry: tests make their own and install recording
// doubles in it.
//
// Everything here runs on the main thread. Installed objects are not
// owned; the registry outlives everything that holds a reference to it.

#include <QStringList>

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace parley::shell {

class BuddyListDataSource;
class BuddyListManager;
class ChatDocument;
class ChatManager;
class MessageWindowManager;
class TransferController;
class BuddyRequestController;
class KCStatusView;
class AnimiconManager;
class DockManager;
class ToasterManager;
class BridgePage;
class PrefsController;
class PlugInManager;
class UpdateManager;
class SessionManagerWindow;
class DesktopNotices;

// The registry. Each accessor answers the installed object, or a stand-in
// of this registry that does nothing.
class ShellWindows
{
public:
    ShellWindows();
    ~ShellWindows();
    ShellWindows(const ShellWindows &) = delete;
    ShellWindows &operator=(const ShellWindows &) = delete;

    BuddyListDataSource &buddyListDataSource();
    BuddyListManager &buddyListManager();
    ChatManager &chatManager();
    MessageWindowManager &messageWindowManager();
    TransferController &transferController();
    KCStatusView &statusView();
    AnimiconManager &animiconManager();
    DockManager &dockManager();
    ToasterManager &toasterManager();
    BridgePage &bridgePage();
    PrefsController &prefsController();
    PlugInManager &plugInManager();
    UpdateManager &updateManager();
    SessionManagerWindow &sessionManagerWindow();
    DesktopNotices &desktopNotices();
    // A new buddy-request window (a stand-in that shows nothing until a
    // factory is installed).
    std::unique_ptr<BuddyRequestController> makeBuddyRequestController();

    // Whether a real data source is installed (the controller shows the
    // buddy view itself when none is, so that a sign-in still completes).
    bool hasBuddyListDataSource() const { return mBuddyListDataSource != nullptr; }
    bool hasChatManager() const { return mChatManager != nullptr; }
    // Whether a real one is installed (the controller installs its own
    // notices, tray and status view only where none is).
    bool hasStatusView() const { return mStatusView != nullptr; }
    bool hasDockManager() const { return mDockManager != nullptr; }
    bool hasToasterManager() const { return mToasterManager != nullptr; }

    void setBuddyListDataSource(BuddyListDataSource *dataSource) { mBuddyListDataSource = dataSource; }
    void setBuddyListManager(BuddyListManager *manager) { mBuddyListManager = manager; }
    void setChatManager(ChatManager *manager) { mChatManager = manager; }
    void setMessageWindowManager(MessageWindowManager *manager) { mMessageWindowManager = manager; }
    void setTransferController(TransferController *controller) { mTransferController = controller; }
    void setStatusView(KCStatusView *view) { mStatusView = view; }
    void setAnimiconManager(AnimiconManager *manager) { mAnimiconManager = manager; }
    void setDockManager(DockManager *manager) { mDockManager = manager; }
    void setToasterManager(ToasterManager *manager) { mToasterManager = manager; }
    void setBridgePage(BridgePage *page) { mBridgePage = page; }
    void setPrefsController(PrefsController *controller) { mPrefsController = controller; }
    void setPlugInManager(PlugInManager *manager) { mPlugInManager = manager; }
    void setUpdateManager(UpdateManager *manager) { mUpdateManager = manager; }
    void setSessionManagerWindow(SessionManagerWindow *window) { mSessionManagerWindow = window; }
    void setDesktopNotices(DesktopNotices *notices) { mDesktopNotices = notices; }
    using BuddyRequestFactory = std::function<std::unique_ptr<BuddyRequestController>()>;
    void setBuddyRequestFactory(BuddyRequestFactory factory) { mBuddyRequestFactory = std::move(factory); }

    // The services nothing has installed (a stand-in answers for each), by
    // the name of their accessor; empty in the assembled program.
    QStringList standIns() const;

private:
    struct StandIns;
    // Logs, the first time only for `name`, that its stand-in answers.
    void sayStandInAnswers(const char *name);
    // The installed object, else the stand-in (said once).
    template <typename Interface>
    Interface &installedOr(Interface *installed, std::type_identity_t<Interface> &standIn, const char *name)
    {
        if (installed)
            return *installed;
        sayStandInAnswers(name);
        return standIn;
    }

    BuddyListDataSource *mBuddyListDataSource = nullptr;
    BuddyListManager *mBuddyListManager = nullptr;
    ChatManager *mChatManager = nullptr;
    MessageWindowManager *mMessageWindowManager = nullptr;
    TransferController *mTransferController = nullptr;
    KCStatusView *mStatusView = nullptr;
    AnimiconManager *mAnimiconManager = nullptr;
    DockManager *mDockManager = nullptr;
    ToasterManager *mToasterManager = nullptr;
    BridgePage *mBridgePage = nullptr;
    PrefsController *mPrefsController = nullptr;
    PlugInManager *mPlugInManager = nullptr;
    UpdateManager *mUpdateManager = nullptr;
    SessionManagerWindow *mSessionManagerWindow = nullptr;
    DesktopNotices *mDesktopNotices = nullptr;
    BuddyRequestFactory mBuddyRequestFactory;
    std::unique_ptr<StandIns> mStandIns;
    // The services whose stand-in has been logged.
    QStringList mSaid;
};

} // namespace parley::shell
