#pragma once

// The sign-in as the messenger's shell runs it: the login view's actions,
// signing in by hand and automatically with the saved token (waiting for
// the connectivity test's route first when it has none yet), completion,
// every way back to the login view, the sign-out that waits for the
// server's acknowledgement, the retry after a lost line, and sleep and
// wake. ConnectionLifecycle decides what each event does; the flow carries
// it out (apply()) on the facade, the login view and the rest of the shell
// (SignInShell). The application controller owns it and keeps the
// operations' names for the windows and the core.
//
//   SignInFlow.cpp         the form, signing in, completion
//   SignInFlow+SignOut.cpp every way back to the login view, and the quit's wait
//   SignInFlow+Retry.cpp   apply(), the retry, lost lines, sleep and wake

#include "ConnectionLifecycle.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <optional>

struct KCAlertRequest;

namespace parley {
struct Notification;
}

namespace parley {
class Scheduler;
}

namespace parley::shell {

class AccountSession;
class ConnectivityTest;
class DomainSheet;
class LoginView;
class MainWindow;
class ShellWindows;
class SignInShell;
enum class LoginPath;

class SignInFlow final : public QObject
{
    Q_OBJECT

public:
    SignInFlow(ShellWindows &windows, SignInShell &shell, AccountSession &session, ConnectivityTest &connectivity,
               Scheduler &scheduler, ConnectionLifecycle::Random random);
    ~SignInFlow() override;

    const ConnectionLifecycle &lifecycle() const { return mLifecycle; }
    // The shell's "signed in" (the lifecycle's view).
    bool isSignedIn() const { return mLifecycle.isSignedIn(); }
    // The buddy list has arrived for this sign-in.
    bool isBuddyDataReceived() const { return mIsBuddyDataReceived; }
    // The own status shown when the machine went to sleep, shown again after the retried sign-in.
    const QString &lastMyStatus() const { return mLastMyStatus; }
    // The question a sign-in as `userID` asks before it closes the memos
    // held for the account `heldFor`.
    static KCAlertRequest heldMemosQuestion(const QString &heldFor, const QString &userID);

    // Gives the lifecycle an event and carries out what it asks (tests put
    // the connection into a state this way without a server).
    void drive(const std::function<ConnectionLifecycle::Effects(ConnectionLifecycle &)> &event)
    {
        apply(event(mLifecycle));
    }

    // The login view of `window`: its controls' actions and the domain sheet.
    void connectLoginView(MainWindow *window);
    DomainSheet *domainSheet() const;

    // The form.
    void buildDomainMenuItem();
    void buildLocalizedString();
    void controlTextDidChange();
    void selectDomainAction();
    void sheetDidEnd(int returnCode);
    void signUpAction();
    void findIDAction();
    // The form's account: the ID, "@" and the domain.
    QString fullUserID() const;
    // The account saved as the messenger's own ("accountname" and
    // "accountDomain"), null when none is.
    QString savedAccount() const;
    // Fills the form with an account ("name@domain") and a password without
    // signing in, unless a sign-in is under way.
    void prefillAccount(const QString &userID, const QString &password);

    // Signing in. loginAction acts only for the sign-in button.
    void loginAction(QObject *sender);
    void loginCancelAction();
    void loginAsOtherIDAction();
    void reloginAction();
    void autoLoginAction();
    void buddyDataReceived();

    // Signing out (SignInFlow+SignOut.cpp).
    void logoutAction();
    // The shell's sign-out (`flag`: the facade posts "ParleyLogoutCompleted");
    // with other logins and a saved status for them, the status goes first
    // and the server's sign-out follows its acknowledgement (or the wait's end).
    void logoutProcessing(bool flag);
    void showLoginView();
    // The Quit command: the quit question first (over windows the user
    // works in); then, with other logins and a saved status for them, the
    // status goes and the quit follows its acknowledgement. Chosen while the
    // sign-out question is up, it takes that question's place.
    void closeAction();
    // The program quits: nothing signs in or alerts any more.
    void quit();
    // The program quits signed in: the server hears that this login ends
    // rather than finding the line cut.
    void leaveAtQuit();
    // The quit question (ConnectionLifecycle keeps whether it is up and
    // whether the quit is forced). While it is up, as while the sign-out's
    // is, a sign-out that forgets the account leaves it up (see
    // closeChildWindows()).
    bool beginQuitQuestion();
    void endQuitQuestion();
    bool forceQuit() { return mLifecycle.forceQuit(); }
    bool isQuitForced() const { return mLifecycle.isQuitForced(); }
    void agreeToQuit() { mLifecycle.agreeToQuit(); }
    bool isQuitAgreed() const { return mLifecycle.isQuitAgreed(); }
    // The server refused the sign-in: 201 and 300 (an unknown ID), 301 (a
    // wrong password); other refusals end it without a word.
    void signInRefused(bool wrongPassword);
    void refused();
    // The sign-in stops over a certificate; the form comes back without the password.
    void endSignInOverCertificate();

    // Retry (SignInFlow+Retry.cpp). A sequence starts on a lost connection;
    // every attempt that fails schedules the next, later each time (up to a
    // minute), until one signs in or the user cancels.
    // The signing-in view; when a retry is wanted, its wait starts.
    void retryLoginStart();
    // The wait before the next attempt, unless one runs.
    void retryTimer();
    // The attempt: signs in again with the saved account.
    void retryLogin();
    // The server answered the attempt's sign-in with an error that no
    // question or alert here answers (busy, say): the attempt failed, and
    // the next one follows its wait. False when no attempt of a retry runs.
    bool retryAttemptAnsweredWithError();

    // The notifications of the sign-in, the connection and the power.
    void loginCompletedNotification(const Notification &);
    void logoutCompletedNotification(const Notification &);
    void myIDLoggedInOtherPlaceNotification(const Notification &);
    void logoutApplication(const Notification &);
    void closeApplication(const Notification &);
    void sessionConnectionFailedNotification(const Notification &);
    void sessionClosedNotification(const Notification &);
    void serverTimeout(const Notification &);
    void systemWillSleepNotification(const Notification &);
    void systemWillPowerOnNotification(const Notification &);
    void systemHasPoweredOnNotification(const Notification &);

private:
    // A sign-in by hand or automatic, while it waits for its route or for
    // the facade's call.
    struct PendingSignIn {
        QString userID;
        QString password;
        QVariantMap options;
        LoginPath path;
        bool waited = false; // the signing-in view showed while it waited
    };

    LoginView *loginView() const;
    MainWindow *mainWindow() const;

    // SignInFlow.cpp
    // Starts a sign-in, remembering whether it uses the saved token.
    bool signInWith(const QString &userID, const QString &password, const QVariantMap &options);
    // A sign-in by hand or automatic: now, or once the connectivity test has found a route.
    void beginSignIn(const QString &userID, const QString &password, const QVariantMap &options, LoginPath path);
    void startHeldSignIn();
    // The refused automatic sign-in, once more.
    void autoLoginSecondTry();
    void showSigningIn(const QString &userID);
    // The sign-in under way (or waiting for its route) stops, and the
    // signed-out view shows; the lifecycle's transition is the caller's.
    void stopSigningIn();
    // A sign-in the user starts (not a retry) forgets the status kept for a retry.
    void forgetRestoredStatus();
    void closePreferences();
    // Forgets the account's saved token (only `refused`, when given) and
    // turns auto-login off.
    void clearSavedToken(const QString &userID, const QString &refused = QString());
    bool checkGlobalID(const QString &loginID);
    void reloadList();

    // SignInFlow+SignOut.cpp
    // The status the account's other logins see before we leave, -1 for none.
    int statusFirst() const;
    // The steps of a sign-out, in the order signOut() takes them. Every way
    // of signing out, or of giving a sign-in up, names the ones it takes.
    struct SignOutSteps {
        bool stopSignIn = false;    // the sign-in under way (or waiting for its route) stops
        bool keepaliveOff = false;  // the line's keepalive stops
        bool leaveLine = false;     // the facade signs out ...
        bool logoutNotice = true;   //   ... and posts "ParleyLogoutCompleted"
        bool listSignedOut = false; // the buddy list shows nobody signed in
        bool signedOutView = false; // plug-ins told to quit, the other logins forgotten, the signed-out tab
        bool keepShownID = false;   //   ... still showing the ID of the account that was signed in
        bool forgetAccount = false; // plug-ins told to quit, child windows closed, no current user, the login view
        bool resetCore = false;     // the core's buddy list and own account forgotten
        bool resetWindows = false;  // the window managers forget the account; the dock and the Window menu follow
        bool resetTransfers = false; // the transfer window ends and forgets every transfer
    };
    // The one sign-out.
    void signOut(const SignOutSteps &steps);
    // The child windows close, now or, while the user's quit or sign-out
    // question waits for its answer, once it is answered: closed with them
    // it would answer Cancel for the user, and the quit or the sign-out
    // asked for would be lost with the line.
    void closeChildWindows();
    // The account is signed in again before the question was answered:
    // the child windows left for the answer to close stay.
    void keepChildWindowsFor(const QString &userID);
    // Asks the sign-out's question, which closeChildWindows() leaves up.
    int askSignOutQuestion(const KCAlertRequest &request);
    // The quit goes: now, or once the sign-out question up has given way to it.
    void quitNow();
    // What follows the sign-out question once it has given way to a quit:
    // the Quit command the user chose meanwhile (it asks its question then),
    // or a quit that came due (it goes); the latter wins.
    enum class QuitAfterQuestion { None, Asked, Due };
    void quitAfterSignOutQuestion(QuitAfterQuestion quit);
    void endLeavingQuestion();
    void showSignedOutView(bool keepShownID);

    // SignInFlow+Retry.cpp
    // Carries out what a transition of the connection's state asks, effect
    // by effect in their order; what opens a window waits until the
    // transition is done. What is not window work is done whether or not
    // the login view is there.
    void apply(const ConnectionLifecycle::Effects &effects, bool postLogoutNotice = true);
    void run(ConnectionLifecycle::Effect effect, const ConnectionLifecycle::Effects &effects, bool postLogoutNotice);
    void startRetryWait(int seconds, quint64 generation);
    // The sign-out of a lost line, or of a sleep: the memos being written
    // stay, their sending held until the account is signed in again; when
    // the retry (or the wake) ends otherwise, those the user wrote in stay
    // held until it is, the others close (settleHeldComposeWindows()).
    void holdComposeWindowsAtLineEnd();
    void settleHeldComposeWindows();
    // A sign-in as `userID`, which is not the account the held memos wait
    // for, closes them: once the user agreed, when something is written in
    // them. False when the user would rather keep them (no sign-in then).
    bool mayCloseHeldMemosFor(const QString &userID);
    void sessionConnectionFailed(bool signInConnection);
    // A first sign-in (not a retry) could not reach the server.
    void showNetworkAlert();

    ShellWindows &mShellWindows;
    SignInShell &mShell;
    AccountSession &mSession;
    ConnectivityTest &mConnectivity;
    Scheduler &mScheduler;
    ConnectionLifecycle mLifecycle;
    QPointer<DomainSheet> mDomainPanel; // the main window's
    std::optional<PendingSignIn> mPending;
    // The refused automatic sign-in's account and token, for its next try.
    QString mTryAgainUserID;
    QString mTryAgainToken;
    bool mIsBuddyDataReceived = false;
    QString mLastMyStatus;
    // The last sign-in: its account, and the saved token it used (null for
    // a password); whether it was the hidden retry after a lost line.
    QString mLastSignInUserID;
    QString mLastSignInToken;
    bool mLastSignInWasRetry = false;
    // apply() under way (it may be reached again from what it does), and the
    // windows to open once it is done.
    int mApplying = 0;
    std::deque<std::function<void()>> mAfterTransition;
    // The user's quit and sign-out questions up, and whether the child
    // windows are to close once they are answered.
    int mLeavingQuestions = 0;
    bool mCloseChildWindowsAfterQuestion = false;
    // The account signed out of when that close was put off.
    QString mDeferredCloseAccount;
    // The account whose compose windows a lost line left open, held; and
    // whether the retry has ended without it.
    QString mHeldComposeAccount;
    bool mHeldUntilSignedIn = false;
    // The key of the sign-out question up (null: none), and the quit that
    // follows once it has given way.
    QString mSignOutQuestionKey;
    QuitAfterQuestion mQuitAfterSignOutQuestion = QuitAfterQuestion::None;
};

} // namespace parley::shell
