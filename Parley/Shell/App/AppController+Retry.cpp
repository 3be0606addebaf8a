// A lost connection, a failed connect, a silent server, sleep and wake: the
// shell signs out locally and signs in again by itself with the saved token.
// What happens when is ConnectionLifecycle's; this file carries it out.
#include "AppController.h"

#include "Shell/SignIn/LoginOptions.h"
#include "Shell/SignIn/LoginView.h"
#include "Log.h"
#include "KCAlertPresenter.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>

namespace parley::shell {

void AppController::apply(const ConnectionLifecycle::Effects &effects)
{
    LoginView *login = loginView();
    if (!login)
        return; // the window is gone: nothing is left to carry out
    if (effects.endRetryWait)
        login->clearRetryStatus();
    if (effects.leaveServer) {
        mSession->setIsAvailablePONG(false);
        mSession->logout(true);
    }
    if (effects.signOutLocally)
        logoutProcessing(true);
    if (effects.networkAlert)
        signInCouldNotConnect();
    if (effects.showRetry) {
        login->setSpinning(true);
        login->selectTab(LoginView::SigningInTab);
    }
    if (effects.retryWait > 0)
        startRetryWait(effects.retryWait, effects.waitGeneration);
    if (effects.attempt) {
        login->showRetryAttempt();
        retryLogin();
    }
    if (effects.startSignIn)
        startHeldSignIn();
    if (effects.wakeDelay) {
        // The network needs a moment after waking; the wake's work waits a
        // second without holding up the event loop.
        mScheduler->schedule(this, std::chrono::seconds(1), [this] { apply(mLifecycle.wakeDelayEnded()); });
    }
}

void AppController::startRetryWait(int seconds, quint64 generation)
{
    loginView()->showRetryWait(seconds);
    // A wait ended meanwhile (signed in, cancelled) signs nobody in behind the user's back.
    mScheduler->schedule(this, std::chrono::seconds(seconds),
                         [this, generation] { apply(mLifecycle.waitEnded(generation, loginStatus())); });
}

void AppController::retryLoginStart() { apply(mLifecycle.retryStart()); }

void AppController::retryTimer() { apply(mLifecycle.retryTimer()); }

void AppController::retryLogin()
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    LoginView *login = loginView();
    QString name = login->idField->text();
    if (name.isEmpty())
        name = defaults.stringForKey(QStringLiteral("accountname"));
    QString domain = login->domain();
    if (domain.isEmpty())
        domain = defaults.stringForKey(QStringLiteral("accountDomain"));
    if (name.isEmpty() || domain.isEmpty()) {
        loginAsOtherIDAction();
        return;
    }
    const QString userID = QStringLiteral("%1@%2").arg(name, domain);
    const QString token = defaults.stringForKey(QStringLiteral("accountToken"));
    mIsBuddyDataReceivedValue = false;
    const bool invisible = login->loginAsInvisible->isChecked();
    mIsStatusSetFromUser = invisible;
    if (!token.isEmpty()) {
        signInWith(userID, token, loginOptions(LoginPath::RetryWithToken, invisible));
        return;
    }
    const QString password = login->passwordField->text();
    if (password.isEmpty()) {
        loginAsOtherIDAction();
        return;
    }
    signInWith(userID, password, loginOptions(LoginPath::RetryWithoutToken, invisible));
}

// Connection notifications.

void AppController::sessionClosedNotification(const Notification &notification)
{
    const QString how = notification.userInfo.value(QLatin1String(notifications::kSessionClosedKey)).toString();
    ConnectionLifecycle::Loss loss = ConnectionLifecycle::Loss::Other;
    if (how == QLatin1String("DPLSessionRetry"))
        loss = ConnectionLifecycle::Loss::Dispatch;
    else if (how == QLatin1String("DPSessionRetry") || how == QLatin1String("DPSessionError"))
        loss = ConnectionLifecycle::Loss::Notification;
    // The retry starts first: nothing the windows do on their way out may hold it.
    apply(mLifecycle.lost(loss));
    // A lost line is not the user leaving the rooms: they close without a question.
    ChatManager &chats = ShellWindows::chatManager();
    if (!chats.visibleChatDocumentList().isEmpty())
        chats.closeAllChatDocumentsWithoutAsking();
    SessionManagerWindow &sessionList = ShellWindows::sessionManagerWindow();
    if (sessionList.isAvailable())
        sessionList.closeWindow();
}

void AppController::sessionConnectionFailedNotification(const Notification &notification)
{
    // Whose connection failed is known only now, while the sender is the
    // facade's session; what follows may replace that session, so it runs
    // once the facade's call that connected has returned.
    const bool signInConnection = mSession->isSignInSession(notification.sender);
    QMetaObject::invokeMethod(this, [this, signInConnection] { sessionConnectionFailed(signInConnection); },
                              Qt::QueuedConnection);
}

void AppController::sessionConnectionFailed(bool signInConnection)
{
    apply(mLifecycle.connectionFailed(signInConnection));
}

void AppController::signInCouldNotConnect()
{
    stopSigningIn();
    logoutProcessing(true);
    KCAlertRequest request;
    request.key = QStringLiteral("AlertNetworkError");
    request.title = KCLocalizedString(QStringLiteral("Parley"));
    request.message = KCLocalizedString(QStringLiteral("AlertNetworkError"));
    request.buttons = {KCLocalizedString(QStringLiteral("Quit"))};
    request.style = KCAlertRequest::Style::Critical;
    // While it waits for its answer the event loop runs on: whatever else
    // fails meanwhile opens no second alert.
    mLifecycle.setNetworkAlertUp(true);
    QPointer<AppController> self(this);
    KCAlerts().ask(request);
    if (self)
        mLifecycle.setNetworkAlertUp(false);
}

void AppController::serverTimeout(const Notification &) { apply(mLifecycle.serverSilent()); }

// Power.

void AppController::systemWillSleepNotification(const Notification &)
{
    mLastMyStatusValue = ShellWindows::statusView().title();
    apply(mLifecycle.willSleep(PrefsManager::pref_IsAutoLogin()));
}

void AppController::systemWillPowerOnNotification(const Notification &) { apply(mLifecycle.willPowerOn()); }

void AppController::systemHasPoweredOnNotification(const Notification &) { apply(mLifecycle.hasPoweredOn()); }

} // namespace parley::shell
