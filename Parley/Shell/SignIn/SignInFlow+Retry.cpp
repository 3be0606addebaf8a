// What a transition asks, carried out; and a lost connection, a failed
// connect, a silent server, sleep and wake: the shell signs out locally and
// signs in again by itself with the saved token. What happens when is
// ConnectionLifecycle's.
#include "SignInFlow.h"

#include "AccountSession.h"
#include "ConnectivityTest.h"
#include "LoginOptions.h"
#include "LoginView.h"
#include "SignInShell.h"

#include "Scheduler.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/MessageWindowManager.h"
#include "Shell/Windows/SessionManagerWindow.h"
#include "Shell/Windows/KCStatusView.h"
#include "Shell/MainWindow/MainWindow.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "KCAlertPresenter.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PrefsManager.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>

#include <utility>

namespace parley::shell {

void SignInFlow::apply(const ConnectionLifecycle::Effects &effects, bool postLogoutNotice)
{
    ++mApplying;
    for (int i = 0; i < ConnectionLifecycle::kEffectCount; ++i) {
        const auto effect = ConnectionLifecycle::Effect(i);
        if (effects.has(effect))
            run(effect, effects, postLogoutNotice);
    }
    --mApplying;
    if (mApplying == 0)
        settleHeldComposeWindows();
    // What opens a window waits until the transition, and whatever it set
    // off on the way, is done: the window's own event loop may bring the next.
    while (mApplying == 0 && !mAfterTransition.empty()) {
        const std::function<void()> open = std::move(mAfterTransition.front());
        mAfterTransition.pop_front();
        QPointer<SignInFlow> self(this);
        open();
        if (!self)
            return;
    }
}

void SignInFlow::run(ConnectionLifecycle::Effect effect, const ConnectionLifecycle::Effects &effects,
                     bool postLogoutNotice)
{
    using Effect = ConnectionLifecycle::Effect;
    // The window work needs the login view; the rest (leaving the server,
    // the local sign-out, the waits) is done without it too.
    LoginView *login = loginView();
    switch (effect) {
    case Effect::EndRetryWait:
        if (login)
            login->clearRetryStatus();
        break;
    case Effect::StopSignIn: signOut({.stopSignIn = true}); break;
    case Effect::LeaveServer: {
        // With the local sign-out, as one sign-out.
        const bool local = effects.has(Effect::SignOutLocally);
        signOut({.keepaliveOff = true,
                 .leaveLine = true,
                 .logoutNotice = postLogoutNotice,
                 .listSignedOut = local,
                 .signedOutView = local,
                 .keepShownID = true});
        break;
    }
    case Effect::SignOutLocally:
        if (!effects.has(Effect::LeaveServer)) {
            // Waiting for the acknowledgement, the view keeps the ID being signed out of.
            signOut({.keepaliveOff = true,
                     .signedOutView = true,
                     .keepShownID = effects.has(Effect::SendLeavingStatus)});
        }
        break;
    case Effect::FinishSignOut:
        signOut({.keepaliveOff = true, .leaveLine = true, .listSignedOut = true});
        break;
    case Effect::SendLeavingStatus: {
        // The other logins see the chosen status; leaving follows the
        // server's acknowledgement, or the wait's end.
        mSession.setMyStatus(effects.leavingStatus);
        const quint64 generation = effects.ackGeneration;
        mScheduler.schedule(this, Scheduler::seconds(PLEndpoints::current().signoutTimeout),
                            [this, generation] { apply(mLifecycle.acknowledgementWaitEnded(generation)); });
        break;
    }
    case Effect::ShowRetry:
        if (login) {
            login->setSpinning(true);
            login->selectTab(LoginView::SigningInTab);
        }
        break;
    case Effect::RetryWait: startRetryWait(effects.retryWait, effects.waitGeneration); break;
    case Effect::Attempt:
        if (login)
            login->showRetryAttempt();
        retryLogin();
        break;
    case Effect::StartSignIn: startHeldSignIn(); break;
    case Effect::TryAgainWait:
        mScheduler.schedule(this, std::chrono::seconds(1),
                            [this] { apply(mLifecycle.tryAgainWaitEnded(mConnectivity.isDPLMode())); });
        break;
    case Effect::TryAgain: autoLoginSecondTry(); break;
    case Effect::WakeDelay:
        // The network needs a moment after waking; the wake's work waits a
        // second without holding up the event loop.
        mScheduler.schedule(this, std::chrono::seconds(1), [this] { apply(mLifecycle.wakeDelayEnded()); });
        break;
    case Effect::LeaveLateSignIn:
        // Not this program's sign-in any more: the line is left and what it
        // brought forgotten, the windows and the view as the user left them.
        signOut({.keepaliveOff = true, .leaveLine = true, .logoutNotice = false, .listSignedOut = true,
                 .resetCore = true});
        break;
    case Effect::NetworkAlert:
        // A first sign-in (not a retry) could not reach the server: it stops
        // and the shell signs out here now; the alert comes once the
        // transition is done. Whatever else fails from now on, until it is
        // answered, is part of it.
        signOut({.stopSignIn = true, .keepaliveOff = true, .signedOutView = true});
        mLifecycle.setNetworkAlertUp(true);
        // From the event loop, not from inside the handler of the connection
        // that failed: the alert waits in a loop of its own, in which that
        // connection may be let go (deleted) under the handler.
        mAfterTransition.push_back(
            [this] { QMetaObject::invokeMethod(this, [this] { showNetworkAlert(); }, Qt::QueuedConnection); });
        break;
    case Effect::QuitNow: mAfterTransition.push_back([this] { quitNow(); }); break;
    }
}

void SignInFlow::startRetryWait(int seconds, quint64 generation)
{
    if (LoginView *login = loginView())
        login->showRetryWait(seconds);
    // A wait ended meanwhile (signed in, cancelled) signs nobody in behind
    // the user's back; the facade says whether it is signed in already.
    mScheduler.schedule(this, std::chrono::seconds(seconds),
                        [this, generation] { apply(mLifecycle.waitEnded(generation, mSession.isLoggedIn())); });
}

void SignInFlow::holdComposeWindowsAtLineEnd()
{
    // A lost line signs in again by itself, as the account it lost; a sleep
    // does with auto-login on, and the user may sign in as the account again
    // either way. A sign-out the user asked for holds nothing.
    const bool asleep = mLifecycle.sleptSignedIn();
    if (!(mLifecycle.isRetryRunning() || asleep) || mShell.currentUserID().isEmpty())
        return;
    mHeldComposeAccount = mShell.currentUserID();
    mHeldUntilSignedIn = false;
    using LineEnd = MessageWindowManager::LineEnd;
    mShellWindows.messageWindowManager().holdComposeWindows(asleep ? LineEnd::Sleep : LineEnd::Lost);
}

void SignInFlow::settleHeldComposeWindows()
{
    if (mHeldComposeAccount.isEmpty())
        return;
    MessageWindowManager &memos = mShellWindows.messageWindowManager();
    if (!mLifecycle.isSignedIn()) {
        // The retry ended without the account (cancelled, refused, signed
        // out, another ID): what the user wrote stays, held until that
        // account is signed in again, however that comes.
        if (!mLifecycle.isRetrying() && !std::exchange(mHeldUntilSignedIn, true))
            memos.keepHeldComposeWindowsUntil(mHeldComposeAccount);
        return;
    }
    const QString account = mShell.currentUserID();
    if (account.isEmpty())
        return; // the completion under way settles them once it names the account
    const bool back = account.compare(mHeldComposeAccount, Qt::CaseInsensitive) == 0;
    mHeldComposeAccount.clear();
    mHeldUntilSignedIn = false;
    // Another account's sign-in closes them only once the user agreed
    // (mayCloseHeldMemosFor()); those left had nothing written in them.
    if (back)
        memos.releaseHeldComposeWindows();
    else
        memos.closeHeldComposeWindows();
}

KCAlertRequest SignInFlow::heldMemosQuestion(const QString &heldFor, const QString &userID)
{
    KCAlertRequest request;
    request.key = QStringLiteral("HeldMemosCloseAtSignIn");
    request.title = KCLocalizedString(QStringLiteral("Parley"));
    request.message = KCLocalizedString(request.key).arg(heldFor, userID);
    request.buttons = {KCLocalizedString(QStringLiteral("OK")), KCLocalizedString(QStringLiteral("Cancel"))};
    request.cancelButton = 1;
    return request;
}

bool SignInFlow::mayCloseHeldMemosFor(const QString &userID)
{
    if (mHeldComposeAccount.isEmpty() || userID.compare(mHeldComposeAccount, Qt::CaseInsensitive) == 0)
        return true;
    MessageWindowManager &memos = mShellWindows.messageWindowManager();
    if (memos.holdsWrittenMemos()) {
        KCAlertRequest request = heldMemosQuestion(mHeldComposeAccount, userID);
        request.parent = mainWindow();
        if (KCAlerts().ask(request).button != 0)
            return false;
    }
    mHeldComposeAccount.clear();
    mHeldUntilSignedIn = false;
    memos.closeHeldComposeWindows();
    return true;
}

void SignInFlow::retryLoginStart() { apply(mLifecycle.retryStart()); }

void SignInFlow::retryTimer() { apply(mLifecycle.retryTimer()); }

bool SignInFlow::retryAttemptAnsweredWithError()
{
    if (mLifecycle.state() != ConnectionLifecycle::State::Retrying)
        return false;
    // Nothing more comes on the attempt's line: it goes, and the wait starts.
    signOut({.stopSignIn = true});
    retryTimer();
    return true;
}

void SignInFlow::retryLogin()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    LoginView *login = loginView();
    QString name = login ? login->idField->text() : QString();
    if (name.isEmpty())
        name = defaults.stringForKey(QStringLiteral("accountname"));
    QString domain = login ? login->domain() : QString();
    if (domain.isEmpty())
        domain = defaults.stringForKey(QStringLiteral("accountDomain"));
    if (name.isEmpty() || domain.isEmpty()) {
        loginAsOtherIDAction();
        return;
    }
    const QString userID = QStringLiteral("%1@%2").arg(name, domain);
    // This account's own token, as this process last received it.
    const QString token = PLMyInfoManager::sharedManager().savedToken(userID);
    mIsBuddyDataReceived = false;
    const bool invisible = login && login->loginAsInvisible->isChecked();
    mShell.setStatusSetFromUser(invisible);
    if (!token.isEmpty()) {
        signInWith(userID, token, loginOptions(LoginPath::RetryWithToken, invisible));
        return;
    }
    const QString password = login ? login->passwordField->text() : QString();
    if (password.isEmpty()) {
        loginAsOtherIDAction();
        return;
    }
    signInWith(userID, password, loginOptions(LoginPath::RetryWithoutToken, invisible));
}

// Connection notifications.

void SignInFlow::sessionClosedNotification(const Notification &notification)
{
    const QString how = notification.userInfo.value(QLatin1String(notifications::kSessionClosedKey)).toString();
    ConnectionLifecycle::Loss loss = ConnectionLifecycle::Loss::Other;
    if (how == QLatin1String("DPLSessionRetry"))
        loss = ConnectionLifecycle::Loss::Dispatch;
    else if (how == QLatin1String("DPSessionRetry") || how == QLatin1String("DPSessionError"))
        loss = ConnectionLifecycle::Loss::Notification;
    // The retry starts first: nothing the windows do on their way out may hold it.
    apply(mLifecycle.lost(loss));
    // A lost line is not the user leaving the rooms: they close without a
    // question, but for what the user typed, kept for the account retried.
    ChatManager &chats = mShellWindows.chatManager();
    if (!chats.visibleChatDocumentList().isEmpty())
        chats.closeAllChatDocumentsAtLostLine(mLifecycle.isRetrying() ? mShell.currentUserID() : QString());
    SessionManagerWindow &sessionList = mShellWindows.sessionManagerWindow();
    if (sessionList.isAvailable())
        sessionList.closeWindow();
}

void SignInFlow::sessionConnectionFailedNotification(const Notification &notification)
{
    // Whose connection failed is known only now, while the sender is the
    // facade's session; what follows may replace that session, so it runs
    // once the facade's call that connected has returned.
    const bool signInConnection = mSession.isSignInSession(notification.sender);
    QMetaObject::invokeMethod(this, [this, signInConnection] { sessionConnectionFailed(signInConnection); },
                              Qt::QueuedConnection);
}

void SignInFlow::sessionConnectionFailed(bool signInConnection)
{
    apply(mLifecycle.connectionFailed(signInConnection));
}

void SignInFlow::showNetworkAlert()
{
    KCAlertRequest request;
    request.key = QStringLiteral("AlertNetworkError");
    request.title = KCLocalizedString(QStringLiteral("Parley"));
    request.message = KCLocalizedString(QStringLiteral("AlertNetworkError"));
    request.buttons = {KCLocalizedString(QStringLiteral("Quit"))};
    request.style = KCAlertRequest::Style::Critical;
    // While it waits for its answer the event loop runs on.
    QPointer<SignInFlow> self(this);
    KCAlerts().ask(request);
    if (self)
        mLifecycle.setNetworkAlertUp(false);
}

void SignInFlow::serverTimeout(const Notification &) { apply(mLifecycle.serverSilent()); }

// Power.

void SignInFlow::systemWillSleepNotification(const Notification &)
{
    mLastMyStatus = mShellWindows.statusView().title();
    apply(mLifecycle.willSleep(PrefsManager::pref_IsAutoLogin()));
}

void SignInFlow::systemWillPowerOnNotification(const Notification &) { apply(mLifecycle.willPowerOn()); }

void SignInFlow::systemHasPoweredOnNotification(const Notification &) { apply(mLifecycle.hasPoweredOn()); }

} // namespace parley::shell
