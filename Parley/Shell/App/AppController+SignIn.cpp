// The sign-in flow (Shell/SignIn/SignInFlow) is the controller's: the
// operations keep their names here and forward to it, and the flow asks the
// rest of the shell through AppControllerSignInShell.
#include "AppController.h"
#include "ChatLogUploads.h"
#include "StartupSequence.h"

#include "Shell/MainWindow/MainWindow.h"
#include "Shell/SignIn/LoginView.h"
#include "Shell/SignIn/SignInShell.h"
#include "Utils/PrefsManager.h"

#include <QLabel>

namespace parley::shell {

// What the sign-in flow asks of the rest of the shell, answered by the controller.
class AppControllerSignInShell final : public SignInShell
{
public:
    explicit AppControllerSignInShell(AppController &controller) : c(controller) {}

    MainWindow *mainWindow() const override { return c.mMainWindow; }
    QString currentLang() const override { return c.mCurrentLang; }
    QString currentUserID() const override { return c.mCurrentUserID; }
    void setCurrentUserID(const QString &userID) override { c.mCurrentUserID = userID; }
    int sessionCount() const override { return c.mSessionCount; }
    void setSessionManagerFirstLogin(bool flag) override { c.mIsSessionManagerFirstLogin = flag; }
    void openSessionManager() override { c.openSessionManager(); }
    void resetAfterSignOut() override
    {
        c.mKilledDict.clear();
        c.mIsProtocolSend = true;
        c.mIsSessionManagerIconClicked = false;
        c.mIsSessionManagerFirstLogin = false;
        c.mSessionCount = 0;
        c.stopSessionButton();
    }
    void quitPlugIns() override { c.postQuitPlugInProcess(); }
    void startPlugIns() override { c.startPluginService(); }
    void buildWindowMenuItem() override { c.buildWindowMenuItem(); }
    void setStatusTitle(const QString &title) override { c.setStatusTitle(title, false); }
    void setStatusSetFromUser(bool flag) override { c.mIsStatusSetFromUser = flag; }
    void clearMarks() override
    {
        c.setOrchardNew(false);
        c.setMiniNookNew(false);
        c.setMemoCount(0);
    }
    void startIdleDetection() override { c.setIdleTimer(); }
    void signInCompleted(bool restored) override
    {
        c.mNotices->resetOTPPrompt();
        c.mLastMemoShowType = PrefsManager::noti_showMemoType();
        c.mChatLogUploads->signedIn(restored);
    }
    bool isExistVisibleChildWindows() const override { return c.isExistVisibleChildWindows(); }
    void closeAllChildWindows() override { c.closeAllChildWindows(); }
    void removePreLoginStore() override { StartupSequence::removePreLoginStore(); }
    bool installsCoreServices() const override { return c.mOptions.installCoreServices; }
    void terminate() override { c.terminate(); }

private:
    AppController &c;
};

void AppController::makeSignInFlow()
{
    mSignInShell = std::make_unique<AppControllerSignInShell>(*this);
    mSignIn = std::make_unique<SignInFlow>(mShellWindows, *mSignInShell, *mSession, *mConnectivity,
                                           *mScheduler, [this] { return mRandom(); });
}

bool AppController::loginStatus() const { return mSignIn->isSignedIn(); }

void AppController::prefillAccount(const QString &userID, const QString &password)
{
    mSignIn->prefillAccount(userID, password);
}

void AppController::loginAction(QObject *sender) { mSignIn->loginAction(sender); }
void AppController::loginCancelAction() { mSignIn->loginCancelAction(); }
void AppController::loginAsOtherIDAction() { mSignIn->loginAsOtherIDAction(); }
void AppController::reloginAction() { mSignIn->reloginAction(); }
void AppController::autoLoginAction() { mSignIn->autoLoginAction(); }
void AppController::logoutAction() { mSignIn->logoutAction(); }
void AppController::signUpAction() { mSignIn->signUpAction(); }
void AppController::findIDAction() { mSignIn->findIDAction(); }
void AppController::selectDomainAction() { mSignIn->selectDomainAction(); }
void AppController::controlTextDidChange() { mSignIn->controlTextDidChange(); }
void AppController::buddyDataReceived() { mSignIn->buddyDataReceived(); }
void AppController::logoutProcessing(bool flag) { mSignIn->logoutProcessing(flag); }
void AppController::showLoginView() { mSignIn->showLoginView(); }
void AppController::retryLoginStart() { mSignIn->retryLoginStart(); }
void AppController::retryTimer() { mSignIn->retryTimer(); }
void AppController::retryLogin() { mSignIn->retryLogin(); }

void AppController::dpsessionKilled(const Notification &)
{
    if (LoginView *login = loginView())
        login->currentIDField2->clear();
    mSessionCount = 0;
}

} // namespace parley::shell
