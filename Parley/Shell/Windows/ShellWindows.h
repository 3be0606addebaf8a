#pragma once

// The registry of what the application controller calls of the windows
// and shell services that live in their own folders (each interface in
// its own header beside this one). The program's assembly (ParleyProgram
// and the installations it makes) installs each implementation with
// ShellWindows::set...() and installs nullptr before it is destroyed; no
// window registers itself. Until one is installed the controller talks to
// a stand-in that does nothing and answers "nothing there", and says so
// once in the log, so that a call after shutdown still finds an object;
// tests install recording doubles.
//
// Everything here runs on the main thread. Installed objects are not owned.

#include <QStringList>

#include <functional>
#include <memory>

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

// The registry. Each accessor answers the registered object, or a stand-in
// that does nothing.
class ShellWindows
{
public:
    ShellWindows() = delete;

    static BuddyListDataSource &buddyListDataSource();
    static BuddyListManager &buddyListManager();
    static ChatManager &chatManager();
    static MessageWindowManager &messageWindowManager();
    static TransferController &transferController();
    static KCStatusView &statusView();
    static AnimiconManager &animiconManager();
    static DockManager &dockManager();
    static ToasterManager &toasterManager();
    static BridgePage &bridgePage();
    static PrefsController &prefsController();
    static PlugInManager &plugInManager();
    static UpdateManager &updateManager();
    static SessionManagerWindow &sessionManagerWindow();
    static DesktopNotices &desktopNotices();
    // A new buddy-request window (a stand-in that shows nothing until a
    // factory is registered).
    static std::unique_ptr<BuddyRequestController> makeBuddyRequestController();

    // Whether a real data source is registered (the controller shows the
    // buddy view itself when none is, so that a sign-in still completes).
    static bool hasBuddyListDataSource();
    static bool hasChatManager();
    // Whether a real one is registered (the controller installs its own
    // notices, tray and status view only where none is).
    static bool hasStatusView();
    static bool hasDockManager();
    static bool hasToasterManager();

    static void setBuddyListDataSource(BuddyListDataSource *dataSource);
    static void setBuddyListManager(BuddyListManager *manager);
    static void setChatManager(ChatManager *manager);
    static void setMessageWindowManager(MessageWindowManager *manager);
    static void setTransferController(TransferController *controller);
    static void setStatusView(KCStatusView *view);
    static void setAnimiconManager(AnimiconManager *manager);
    static void setDockManager(DockManager *manager);
    static void setToasterManager(ToasterManager *manager);
    static void setBridgePage(BridgePage *page);
    static void setPrefsController(PrefsController *controller);
    static void setPlugInManager(PlugInManager *manager);
    static void setUpdateManager(UpdateManager *manager);
    static void setSessionManagerWindow(SessionManagerWindow *window);
    static void setDesktopNotices(DesktopNotices *notices);
    using BuddyRequestFactory = std::function<std::unique_ptr<BuddyRequestController>()>;
    static void setBuddyRequestFactory(BuddyRequestFactory factory);

    // The services nothing has installed (a stand-in answers for each), by
    // the name of their accessor; empty in the assembled program.
    static QStringList standIns();

    // Unregisters everything (tests).
    static void clear();
};

} // namespace parley::shell
