#pragma once

// The messenger's side of its plug-ins: starting them after a sign-in (once
// their list is read), the Window menu's item, answering their requests on
// the bus, the message box's records while it is away, bringing the box
// back when it ends unexpectedly, and the plug-in updates the version check
// offers. The application controller owns it and keeps the operations'
// names for the windows; what it needs of the rest of the shell it asks
// through PlugInHost::Shell.

#include "Shell/PlugIns/PlugInRestartLimit.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace parley {
class Clock;
class DistributedNotificationCenter;
struct DistributedNotification;
struct Notification;
}

namespace parley::shell {

class MainWindow;
class MessageBoxRecordQueue;
class ShellWindows;

class PlugInHost final : public QObject
{
    Q_OBJECT

public:
    // What the host asks of the shell; every call is made on the main thread.
    class Shell
    {
    public:
        virtual ~Shell() = default;
        // The main window, or null once it is gone.
        virtual MainWindow *mainWindow() const = 0;
        virtual QString currentUserID() const = 0;
        // Signed in, the sign-in completed, the program quitting (the connection's lifecycle says).
        virtual bool isSignedIn() const = 0;
        virtual bool isCompletedLogin() const = 0;
        virtual bool isQuitting() const = 0;
    };

    // `recordsFolder`: where the box's records wait beyond the memory's bound (none when empty).
    PlugInHost(ShellWindows &windows, Shell &shell, DistributedNotificationCenter &center, const Clock *clock,
               const QString &recordsFolder);
    ~PlugInHost() override;

    // The records waiting for the box are spooled to disk, and later ones are not kept (the program ends).
    void closeRecordQueue();
    // The program ends without its quit: the records still held are put on
    // disk, and it returns once they are written.
    void finishRecordsOnDisk();

    // Launch and menu.
    // Starts the message box and the plug-ins set to start (nothing before their list is read).
    void startPluginService();
    // The plug-in list is read: a sign-in that completed before it gets its plug-ins now.
    void plugInListLoaded();
    // Every plug-in is told to quit; the box's end that follows is expected.
    void postQuitPlugInProcess();
    // Runs `then` once the box told to quit has ended, or has not within
    // kBoxQuitWait (at once when none was told to): the box removes its
    // pre-login store as it ends, and the two must not remove it together.
    // Dropped when a box starts meanwhile (the store is the new box's then).
    void afterMessageBoxEnded(std::function<void()> then);
    static constexpr std::chrono::milliseconds kBoxQuitWait{5000};
    void buildWindowMenuItem();
    // The plug-in menu's item of that title; the message-box button.
    void selectPlugMenuAction(const QString &title);
    void communicationViewerAction();
    void openPlugIn(const QString &plugInID);
    // The message box was opened by the user: it shows its window once it asks for the user.
    void setShowMessageBox(bool flag) { mIsShowMessageBox = flag; }
    bool isShowMessageBox() const { return mIsShowMessageBox; }

    // The plug-ins' requests on the bus.
    void infoFromPlugIn(const DistributedNotification &);
    // The box has a record: the queue forgets it.
    void recordFiled(const DistributedNotification &);
    void pluginOpenMessagBoxHelp(const DistributedNotification &);
    void pluginOpenWebChatBox(const DistributedNotification &);
    void pluginOpenWebMemoBox(const DistributedNotification &);

    // The services' notifications about plug-ins.
    // A plug-in ended while nobody waited for it: the box comes back while
    // the user is signed in.
    void plugInEnded(const Notification &);
    // A plug-in quit for its update: the updater starts.
    void plugInQuitNotification(const Notification &);
    void updateManagerPlugInVersionCheckedNotification(const Notification &);

private:
    ShellWindows &mShellWindows;
    Shell &mShell;
    DistributedNotificationCenter &mCenter;
    // Records filed before the message box listens wait for it.
    std::unique_ptr<MessageBoxRecordQueue> mRecordQueue;
    PlugInRestartLimit mBoxRestarts;
    bool mIsShowMessageBox = false;
    // The box was told to quit and not started since: its end is expected.
    bool mMessageBoxToldToQuit = false;
    // Boxes started so far; the box told to quit that still runs (its
    // number) and what waits for its end.
    quint64 mBoxStarts = 0;
    quint64 mEndingBox = 0;
    bool mMessageBoxEnding = false;
    std::vector<std::function<void()>> mAfterMessageBoxEnded;
    // The plug-in list is read only once the application folder is ready.
    bool mPlugInListLoaded = false;
};

} // namespace parley::shell
