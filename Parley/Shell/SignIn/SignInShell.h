#pragma once

// What the sign-in flow asks of the rest of the shell: the main window, the
// current user, the plug-ins, the account's other logins, the own status
// and idle detection, the child windows and the quit. The application
// controller implements it; every call is made on the main thread.

#include <QString>

namespace parley::shell {

class MainWindow;

class SignInShell
{
public:
    virtual ~SignInShell() = default;

    // The main window, or null once it is gone.
    virtual MainWindow *mainWindow() const = 0;
    // The interface language.
    virtual QString currentLang() const = 0;
    virtual QString currentUserID() const = 0;
    virtual void setCurrentUserID(const QString &userID) = 0;

    // The account's other logins (the session list).
    virtual int sessionCount() const = 0;
    // The next session list after a sign-in opens its window.
    virtual void setSessionManagerFirstLogin(bool flag) = 0;
    virtual void openSessionManager() = 0;
    // What a sign-out resets of them: the kills asked for, the list's
    // flags, the count and the session button; and own-status changes are
    // sent to the server again.
    virtual void resetAfterSignOut() = 0;

    // The plug-ins: told to quit, started after a sign-in, the menu item.
    virtual void quitPlugIns() = 0;
    virtual void startPlugIns() = 0;
    virtual void buildWindowMenuItem() = 0;

    // The own status shown (not sent), and whether the user chose it.
    virtual void setStatusTitle(const QString &title) = 0;
    virtual void setStatusSetFromUser(bool flag) = 0;
    // The signed-out view's marks: the news marks and the memo count.
    virtual void clearMarks() = 0;
    virtual void startIdleDetection() = 0;
    // A sign-in completed: the memo notices' choice, the one-time-password
    // prompt and the chat logs waiting for the line.
    virtual void signInCompleted(bool restored) = 0;

    // The child windows a sign-out closes (the sign-out asks over them), and their close.
    virtual bool isExistVisibleChildWindows() const = 0;
    virtual void closeAllChildWindows() = 0;
    // The message box's pre-login store goes (each sign-out).
    virtual void removePreLoginStore() = 0;
    // The managers of the core are installed (not in tests that run without them).
    virtual bool installsCoreServices() const = 0;
    // Quits, after asking when windows are open.
    virtual void terminate() = 0;
    // Asks the quit question, when windows the user works in are open,
    // before anything of the quit is done; true when the quit is to go on
    // (answered OK, or nothing to ask): terminate() then asks no more.
    virtual bool askToQuit() = 0;
};

} // namespace parley::shell
