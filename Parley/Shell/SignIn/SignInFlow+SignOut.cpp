// Every way back to the login view: the user's sign-out (after the server's
// acknowledgement of the status the other logins are to see, when there are
// some), the sign-out's completion, a sign-in elsewhere, a refused sign-in
// or certificate; and the quit that waits for the same acknowledgement.
#include "SignInFlow.h"

#include "AccountSession.h"
#include "LoginView.h"
#include "SignInShell.h"

#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/BuddyListDataSource.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/DockManager.h"
#include "Shell/Windows/PlugInManager.h"
#include "Shell/Windows/ToasterManager.h"
#include "Shell/Windows/TransferController.h"
#include "Shell/MainWindow/MainWindow.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "KCAlertPresenter.h"
#include "Log.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <utility>

namespace parley::shell {

namespace {

using parley::localized::text;

using parley::userdefaults::defaults;

} // namespace

int SignInFlow::statusFirst() const
{
    if (mShell.sessionCount() <= 1)
        return -1;
    const QVariant choice = defaults().objectForKey(QStringLiteral("statusSessionManager"));
    if (!choice.isValid())
        return -1;
    // The session list's choice 1..6 in its menu order, as status codes.
    static const int codes[] = {1, 3, 2, 4, 5, 0};
    const qlonglong n = choice.toLongLong();
    return n >= 1 && n <= 6 ? codes[n - 1] : -1;
}

void SignInFlow::logoutAction()
{
    // Only a sign-out that goes ahead ends the signed-in state; a cancelled
    // one leaves the list refreshing and a lost line retried.
    const auto logOut = [this] { logoutProcessing(true); };
    const bool children = mShell.isExistVisibleChildWindows();
    if (mShell.sessionCount() > 1) {
        KCAlertRequest request;
        request.key = QLatin1String(children ? "MultiLogoutType1AlertMessage" : "MultiLogoutType2AlertMessage");
        request.title = text("Parley");
        request.message = KCLocalizedString(request.key);
        request.buttons = {text("OK"), text("GotoLoginManager"), text("Cancel")};
        request.cancelButton = 2;
        const int answer = askSignOutQuestion(request);
        if (answer == 0)
            logOut();
        else if (answer == 1)
            mShell.openSessionManager();
        return;
    }
    if (children) {
        KCAlertRequest request;
        request.key = QStringLiteral("LogoutAlertMessage");
        request.title = text("Parley");
        request.message = text("LogoutAlertMessage");
        request.buttons = {text("OK"), text("Cancel")};
        request.cancelButton = 1;
        if (askSignOutQuestion(request) == 0)
            logOut();
        return;
    }
    logOut();
}

int SignInFlow::askSignOutQuestion(const KCAlertRequest &request)
{
    ++mLeavingQuestions;
    const QString outer = std::exchange(mSignOutQuestionKey, request.key);
    const int answer = KCAlerts().ask(request).button;
    mSignOutQuestionKey = outer;
    endLeavingQuestion();
    // A quit took its place while it was up: the sign-out is not done, and
    // the quit goes on (with its own question when windows are open). One
    // that came due (it waited for the server) goes; one the user asked
    // for meanwhile starts as the Quit command does.
    if (mSignOutQuestionKey.isNull()) {
        switch (std::exchange(mQuitAfterSignOutQuestion, QuitAfterQuestion::None)) {
        case QuitAfterQuestion::None: break;
        case QuitAfterQuestion::Asked: closeAction(); return -1;
        case QuitAfterQuestion::Due: mShell.terminate(); return -1;
        }
    }
    return answer;
}

void SignInFlow::quitAfterSignOutQuestion(QuitAfterQuestion quit)
{
    mQuitAfterSignOutQuestion = std::max(mQuitAfterSignOutQuestion, quit);
    KCAlerts().dismiss(mSignOutQuestionKey);
}

void SignInFlow::quitNow()
{
    // One question at a time: a sign-out question up gives way to the quit.
    if (!mSignOutQuestionKey.isNull()) {
        quitAfterSignOutQuestion(QuitAfterQuestion::Due);
        return;
    }
    mShell.terminate();
}

bool SignInFlow::beginQuitQuestion()
{
    if (!mLifecycle.beginQuitQuestion())
        return false;
    ++mLeavingQuestions;
    return true;
}

void SignInFlow::endQuitQuestion()
{
    mLifecycle.endQuitQuestion();
    endLeavingQuestion();
}

void SignInFlow::endLeavingQuestion()
{
    // A quit agreed to closes the windows its own way, telling what they
    // could not keep before the program ends.
    if (--mLeavingQuestions == 0 && std::exchange(mCloseChildWindowsAfterQuestion, false)
        && !mLifecycle.isQuitAgreed())
        mShell.closeAllChildWindows();
}

void SignInFlow::closeChildWindows()
{
    if (mLeavingQuestions > 0) {
        if (!mCloseChildWindowsAfterQuestion)
            mDeferredCloseAccount = mShell.currentUserID();
        mCloseChildWindowsAfterQuestion = true;
        return;
    }
    mShell.closeAllChildWindows();
}

void SignInFlow::keepChildWindowsFor(const QString &userID)
{
    if (mCloseChildWindowsAfterQuestion && !userID.isEmpty()
        && userID.compare(mDeferredCloseAccount, Qt::CaseInsensitive) == 0)
        mCloseChildWindowsAfterQuestion = false;
}

void SignInFlow::logoutProcessing(bool flag)
{
    // Signed out already by a lost line or by sleep, this sign-out leaves
    // no line and hears no "ParleyLogoutCompleted": the transfers the loss
    // kept end here, as at every sign-out the user asks for.
    const bool lineGone = !mLifecycle.isSignedIn();
    apply(mLifecycle.signOut(statusFirst()), flag);
    if (lineGone)
        signOut({.resetTransfers = true});
}

// The one sign-out: each step in its place, for every way of signing out or
// giving a sign-in up.
void SignInFlow::signOut(const SignOutSteps &steps)
{
    if (steps.stopSignIn) {
        mPending.reset();
        mSession.stopLogin();
    }
    if (steps.keepaliveOff)
        mSession.setIsAvailablePONG(false);
    if (steps.leaveLine)
        mSession.logout(steps.logoutNotice);
    if (steps.listSignedOut)
        mShellWindows.buddyListDataSource().reloadBuddyData(true);
    if (steps.signedOutView)
        showSignedOutView(steps.keepShownID);
    if (steps.forgetAccount) {
        mShell.quitPlugIns();
        holdComposeWindowsAtLineEnd();
        closeChildWindows();
        mShell.setCurrentUserID(QString());
        showLoginView();
        mShell.removePreLoginStore();
    }
    if (steps.resetCore) {
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().reset();
    }
    if (steps.resetTransfers)
        mShellWindows.transferController().reset();
    if (steps.resetWindows) {
        // The window managers forget the account signed out of; the dock
        // and the Window menu follow.
        mShellWindows.chatManager().reset();
        mShellWindows.toasterManager().reset();
        mShellWindows.plugInManager().reset();
        mShellWindows.dockManager().dockIconUpdate();
        mShell.buildWindowMenuItem();
    }
}

void SignInFlow::showSignedOutView(bool keepShownID)
{
    LoginView *login = loginView();
    if (login && !keepShownID)
        login->currentIDField2->clear();
    mShell.quitPlugIns();
    if (login) {
        login->setSpinning(false);
        login->selectTab(LoginView::SignedOutTab);
    }
    if (MainWindow *window = mainWindow())
        window->showLoginView();
    if (login)
        login->loginButton->setEnabled(!login->idField->text().isEmpty() && !login->passwordField->text().isEmpty());
    mShellWindows.plugInManager().reset();
    mShell.buildWindowMenuItem();
    mShell.resetAfterSignOut();
}

void SignInFlow::logoutApplication(const Notification &) { apply(mLifecycle.logoutAcknowledged()); }

void SignInFlow::closeAction()
{
    // One question at a time: the Quit the user chose while the sign-out
    // question is up (the tray's menu, where the desktop draws it, is
    // reached under it) takes its place, and asks once it has gone.
    if (!mSignOutQuestionKey.isNull()) {
        quitAfterSignOutQuestion(QuitAfterQuestion::Asked);
        return;
    }
    // The user answers first: a quit cancelled has sent nothing, and the
    // other logins go on seeing what this one shows.
    if (!mShell.askToQuit())
        return;
    apply(mLifecycle.quitRequested(statusFirst()));
}

void SignInFlow::closeApplication(const Notification &)
{
    // The quit may ask its question, in a loop of its own: not from inside
    // the handler of the reply's connection, which a retry may let go
    // (delete) while the question waits.
    QMetaObject::invokeMethod(this, [this] { apply(mLifecycle.closeAcknowledged()); }, Qt::QueuedConnection);
}

void SignInFlow::quit() { apply(mLifecycle.quit()); }

void SignInFlow::leaveAtQuit() { signOut({.leaveLine = true, .logoutNotice = false}); }

void SignInFlow::showLoginView()
{
    mShell.clearMarks();
    if (LoginView *login = loginView())
        login->selectTab(LoginView::SignedOutTab);
    if (MainWindow *window = mainWindow())
        window->showLoginView();
}

void SignInFlow::logoutCompletedNotification(const Notification &)
{
    // Asleep, the sign-in counts as completed, so that waking signs in again.
    apply(mLifecycle.logoutCompleted());
    // Signed out by a lost line or by sleep, nobody is leaving the rooms:
    // the chats close without a question (each kept as the user keeps
    // chats) before the other windows go, those with typed text kept for
    // the account. A question here would hold the retry, over a window the
    // loss then takes away.
    if (mLifecycle.isRetrying() || mLifecycle.isSleeping()) {
        ChatManager &chats = mShellWindows.chatManager();
        if (!chats.chatDocumentList().isEmpty()) {
            if (mLifecycle.sleptSignedIn())
                chats.closeAllChatDocumentsAtSleep(mShell.currentUserID());
            else if (mLifecycle.isRetrying())
                chats.closeAllChatDocumentsAtLostLine(mShell.currentUserID());
            else
                chats.closeAllChatDocumentsWithoutAsking();
        }
    }
    // A lost line or sleep keeps the transfers: one that a connection
    // carries goes on, and those that needed the line stay, ended.
    const bool lineGoneByItself = mLifecycle.isRetrying() || mLifecycle.isSleeping();
    signOut({.forgetAccount = true, .resetCore = true, .resetWindows = true, .resetTransfers = !lineGoneByItself});
    if (LoginView *login = loginView())
        login->passwordField->clear();
}

void SignInFlow::myIDLoggedInOtherPlaceNotification(const Notification &)
{
    // The server ended this login for another: nothing is left to leave.
    apply(mLifecycle.signedOut());
    signOut({.keepaliveOff = true, .forgetAccount = true, .resetWindows = true, .resetTransfers = true});
    if (LoginView *login = loginView()) {
        login->autoLoginButton->setChecked(false);
        login->idField->clear();
        login->passwordField->clear();
    }
    defaults().setObjects({{QStringLiteral("autoLogin"), 0},
                           {QStringLiteral("accountname"), QString(QLatin1String(""))},
                           {QStringLiteral("accountDomain"), PLEndpoints::current().portalDomain}});
}

void SignInFlow::refused() { apply(mLifecycle.refused()); }

void SignInFlow::signInRefused(bool wrongPassword)
{
    apply(mLifecycle.refused());
    signOut({.stopSignIn = true});
    // Only the token the server refused, of the account it refused it for:
    // one saved since (by another process of the account) stays.
    clearSavedToken(mLastSignInUserID, mLastSignInToken);
    if (wrongPassword)
        defaults().synchronize();
    // A saved sign-in refused is told in the log too, whether or not the
    // user is (an auto-login at start-up goes off without a word).
    if (!mLastSignInToken.isNull())
        plLog(QStringLiteral("the server refused the saved sign-in of %1: sign in again with the password")
                  .arg(mLastSignInUserID));
    LoginView *login = loginView();
    if (!login)
        return;
    if (!mLastSignInToken.isNull()) {
        login->autoLoginButton->setChecked(false);
        // At start-up auto-login goes off quietly, and the user signs in by
        // hand; after a lost line the user was signed in, and is told why
        // the program no longer is.
        if (mLastSignInWasRetry) {
            KCAlertRequest request;
            request.key = QStringLiteral("AlertRetryRefused");
            request.title = text("AlertRetryRefused");
            request.message = text("AlertRetryRefusedMsg");
            request.parent = mainWindow();
            KCAlerts().show(request);
            login->passwordField->clear();
            login->passwordField->setFocus();
        }
        return;
    }
    KCAlertRequest request;
    request.key = QLatin1String(wrongPassword ? "AlertInvalidPassword" : "AlertInvalidID");
    request.title = text(wrongPassword ? "AlertInvalidPassword" : "AlertInvalidID");
    request.message = text("AlertPSMsg");
    request.detail = text("InvalidIDorPassword");
    request.parent = mainWindow();
    KCAlerts().show(request);
    if (!wrongPassword)
        login->idField->clear();
    login->passwordField->clear();
    if (wrongPassword)
        login->passwordField->setFocus();
    else
        login->idField->setFocus();
}

void SignInFlow::endSignInOverCertificate()
{
    apply(mLifecycle.signedOut());
    signOut({.stopSignIn = true});
    if (LoginView *login = loginView()) {
        login->setSpinning(false);
        login->passwordField->clear();
        login->selectTab(LoginView::FormTab);
    }
}

} // namespace parley::shell
