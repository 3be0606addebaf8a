// What the sign-in flow (Shell/SignIn/SignInFlow) and the start-up sequence
// ask of the rest of the shell, answered by the controller: the plug-ins,
// the other logins, the own status and its marks, and the sign-in's end.
#include "AppController.h"
#include "ChatLogUploads.h"
#include "StartupSequence.h"

#include "Shell/MainWindow/MainWindow.h"
#include "Shell/SignIn/LoginView.h"
#include "Utils/PrefsManager.h"

#include <QLabel>

namespace parley::shell {

bool AppController::loginStatus() const { return mSignIn->isSignedIn(); }

void AppController::resetAfterSignOut()
{
    mKilledDict.clear();
    mIsProtocolSend = true;
    mIsSessionManagerIconClicked = false;
    mIsSessionManagerFirstLogin = false;
    mSessionCount = 0;
    stopSessionButton();
}

void AppController::quitPlugIns() { mPlugIns->postQuitPlugInProcess(); }

void AppController::startPlugIns() { mPlugIns->startPluginService(); }

void AppController::buildWindowMenuItem() { mPlugIns->buildWindowMenuItem(); }

void AppController::clearMarks()
{
    setOrchardNew(false);
    setMiniNookNew(false);
    setMemoCount(0);
}

void AppController::signInCompleted(bool restored)
{
    mNotices->resetOTPPrompt();
    mLastMemoShowType = PrefsManager::noti_showMemoType();
    mChatLogUploads->signedIn(restored);
}

void AppController::removePreLoginStore()
{
    // The box removes it too as it ends: the two never at once.
    mPlugIns->afterMessageBoxEnded([] { StartupSequence::removePreLoginStore(); });
}

void AppController::dpsessionKilled(const Notification &)
{
    if (LoginView *login = loginView())
        login->currentIDField2->clear();
    mSessionCount = 0;
}

} // namespace parley::shell
