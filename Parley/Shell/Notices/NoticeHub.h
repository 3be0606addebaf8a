#pragma once

// The services' notifications that become notices and alerts: a buddy's
// sign-in (the pop-up notice, the desktop notice and the sound), the own
// alarms, the server's error codes (with the one-time-password prompt), and
// the certificate errors. The application controller owns it and registers
// its observers; what it needs of the rest of the shell it asks through
// NoticeHub::Shell.

#include <QObject>
#include <QString>

namespace parley {
struct Notification;
}

namespace parley::shell {

class AccountSession;
class LoginView;
class MainWindow;
class ShellWindows;
class SignInFlow;

class NoticeHub final : public QObject
{
    Q_OBJECT

public:
    // What the hub asks of the shell; every call is made on the main thread.
    class Shell
    {
    public:
        virtual ~Shell() = default;
        // The main window, or null once it is gone.
        virtual MainWindow *mainWindow() const = 0;
        virtual QString currentUserID() const = 0;
        // The buddy list is drawn again once the sign-in completed (`rebuild`: its rows too).
        virtual void reloadIfCompleted(bool rebuild) = 0;
        // The personal page's news mark.
        virtual void setMiniNookNew(bool isNew) = 0;
        // The managers of the core are installed (not in tests that run without them).
        virtual bool installsCoreServices() const = 0;
    };

    NoticeHub(ShellWindows &windows, Shell &shell, SignInFlow &signIn, AccountSession &session);
    ~NoticeHub() override;

    // A new sign-in (or start-up): the next one-time-password prompt is its first.
    void resetOTPPrompt() { mOTPInputFirst = true; }

    void buddyManagerBuddyLoggedNotification(const Notification &);
    void myAlarmNotification(const Notification &);
    void errorCodeReceivedNotification(const Notification &);
    void certificationInitErrorNotification(const Notification &);
    void certificationErrorNotification(const Notification &);

private:
    LoginView *loginView() const;
    // The server's codes that a question, an alert or a page below answers.
    static bool isAnsweredHere(int code);
    // 395: the one-time password prompt, after the error alert when it is a second try.
    void askForOTP();
    void showOTPPrompt();

    ShellWindows &mShellWindows;
    Shell &mShell;
    SignInFlow &mSignIn;
    AccountSession &mSession;
    bool mOTPInputFirst = true;
};

} // namespace parley::shell
