#pragma once

// The messenger's start-up once the windows exist: old plug-ins quit, the
// connectivity test and the version check start, the system is checked, the
// application folder is prepared (the message box and the emoticons copied
// beside the event loop at a first start, then the plug-in list read), the
// login view is filled from the saved account and settings, and the
// automatic sign-in starts when set. The application controller owns it and
// keeps awakeFromNib(); what it needs of the rest of the shell it asks
// through StartupSequence::Shell.

#include "BackgroundJob.h"

#include <QObject>
#include <QString>

namespace parley::shell {

class AccountSession;
class ConnectivityTest;
class MainWindow;
class NoticeHub;
class PlugInHost;
class ShellWindows;
class SignInFlow;

class StartupSequence final : public QObject
{
    Q_OBJECT

public:
    // What the sequence asks of the shell; every call is made on the main thread.
    class Shell
    {
    public:
        virtual ~Shell() = default;
        virtual MainWindow *mainWindow() const = 0;
        // The next session list after a sign-in opens its window.
        virtual void setSessionManagerFirstLogin(bool flag) = 0;
        // Quits, after asking when windows are open.
        virtual void terminate() = 0;
    };

    // The parts it starts.
    struct Parts {
        SignInFlow &signIn;
        AccountSession &session;
        ConnectivityTest &connectivity;
        PlugInHost &plugIns;
        NoticeHub &notices;
    };

    // `resourceDirectory`: null for KCResourceDirectory(); `installsCoreServices`:
    // the managers of the core are installed (not in tests that run without them).
    StartupSequence(ShellWindows &windows, Shell &shell, Parts parts, const QString &resourceDirectory,
                    bool installsCoreServices);
    // Waits for the folder's copies.
    ~StartupSequence() override;

    // Where the main window's frame is kept between runs.
    static constexpr const char *kWindowFrameKey = "NSWindow Frame Parley";

    // The sequence (the application delegate's awakeFromNib).
    void run();
    // Waits for the folder's copies: they go into the support folder.
    void waitForFolderWork() const { mFolderWork.wait(); }
    // The message box's pre-login store goes (at start-up and each sign-out).
    static void removePreLoginStore();

private:
    void initializeApplicationFolder();
    void terminateForComponents();

    ShellWindows &mShellWindows;
    Shell &mShell;
    Parts mParts;
    QString mResourceDirectory;
    bool mInstallsCoreServices;
    // Copies the message box and the emoticons at a first start.
    BackgroundJob mFolderWork;
};

} // namespace parley::shell
