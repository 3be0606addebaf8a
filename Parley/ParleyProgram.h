#pragma once

// The messenger as one object: the plug-in side, the application controller,
// the buddy list and its commands, the preferences, memo and chat windows,
// and the services the shell's registry asks for, made and wired in the
// order they depend on each other and undone in reverse. It owns the shell's
// registry (ShellWindows) and hands it to each part that installs or calls a
// window of another folder. main() makes one; the end-to-end tests make the
// same, with their doubles in the options.

#include "Shell/App/AppController.h"

#include <QDBusConnection>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace parley {

class AnimiconCatalogueService;
class AppControllerPrefsShell;
class AppMemoServices;
class PLWebWorkers;
class BuddyListCommands;
class BuddyListInstallation;
class BuddyListWindow;
class ChatInstallation;
class DesktopNoticeService;
class MemoInstallation;
class PrefsInstallation;

namespace shell {
class ExitWithoutQuit;
class MessengerHomeLock;
class MessengerInstance;
class PlugInSide;
}

class TerminationSignal;

class ParleyProgram
{
public:
    // The controller's options; its URL opener, scheduler and plug-in bus
    // serve the plug-in side, the buddy list and the chat windows too.
    explicit ParleyProgram(shell::AppController::Options options = {});
    ~ParleyProgram();
    ParleyProgram(const ParleyProgram &) = delete;
    ParleyProgram &operator=(const ParleyProgram &) = delete;

    // Starts the controller (folders, message box, auto-login); with
    // "--user NAME@DOMAIN" among the arguments the login form is filled with
    // that account and the password in $PARLEY_PASSWORD.
    void start(const QStringList &arguments = {});

    // How long a launch waits for a messenger that is quitting on its home:
    // the quit's last lines to the server (7 s at most through the tunnel),
    // its own guard over them, and what it writes after them, with room
    // for a loaded machine.
    static constexpr std::chrono::seconds kHomeWait{20};

    // What main() does before it makes the program. A second launch: when
    // a messenger runs on the session bus, it is asked to show its main
    // window (naming the account of "--user" among the arguments) and the
    // launch ends with status 0; when that messenger is asking whether to
    // quit, its question comes forward instead, and the launch says so and
    // ends with status 1. Otherwise `home` is taken for this
    // process, once a messenger still quitting on it has ended (a line says
    // the launch waits). Answers nothing when the program may start, or the
    // status the launch ends with: 1 at once when a messenger that is not
    // quitting holds the home (on another desktop session, say), or when
    // the home stayed in use for kHomeWait.
    static std::optional<int> settleLaunch(const QStringList &arguments, shell::MessengerHomeLock &home);
    // The same on `bus`, waiting at most `wait`.
    static std::optional<int> settleLaunch(const QStringList &arguments, shell::MessengerHomeLock &home,
                                           const QDBusConnection &bus, std::chrono::milliseconds wait);

    // The shell's registry, with everything this program installed in it.
    shell::ShellWindows &shellWindows() { return mShellWindows; }
    shell::AppController &controller() { return *mController; }
    shell::PlugInSide &plugInSide() { return *mPlugInSide; }
    BuddyListWindow &buddyList();
    BuddyListCommands &buddyCommands();
    MemoInstallation &memos() { return *mMemos; }
    ChatInstallation &chats() { return *mChats; }

private:
    // First, so that it goes last: every part below holds a reference to it
    // and installs nullptr there before it goes.
    shell::ShellWindows mShellWindows;
    // The web requests of every part, ended (their requests abandoned) after
    // the parts that make them.
    std::unique_ptr<PLWebWorkers> mWebWorkers;
    std::unique_ptr<AnimiconCatalogueService> mAnimicons;
    std::unique_ptr<DesktopNoticeService> mDesktopNotices;
    // The bridge page, the plug-ins, the update check and the session list,
    // there before the controller asks for them.
    std::unique_ptr<shell::PlugInSide> mPlugInSide;
    std::unique_ptr<shell::AppController> mController;
    // The windows register with the controller before it starts (and may sign in).
    std::unique_ptr<BuddyListInstallation> mBuddies;
    // What the preferences and memo windows are given of the messenger.
    std::unique_ptr<AppControllerPrefsShell> mPrefsShell;
    std::unique_ptr<AppMemoServices> mMemoServices;
    std::unique_ptr<PrefsInstallation> mPreferences;
    std::unique_ptr<MemoInstallation> mMemos;
    std::unique_ptr<ChatInstallation> mChats;
    // A second launch brings this one's main window forward.
    std::unique_ptr<shell::MessengerInstance> mInstance;
    // SIGTERM, SIGINT and SIGHUP quit as the Quit command does, without
    // asking; ended last of all (see the destructor).
    std::unique_ptr<TerminationSignal> mTermination;
    // The toolkit's exit() when the display goes: what the quit would have
    // written is written first.
    std::unique_ptr<shell::ExitWithoutQuit> mExitWithoutQuit;
};

} // namespace parley
