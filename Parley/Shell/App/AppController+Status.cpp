// The own status: the status view's choices and the server's reports, the
// appear-offline guard, the mail and memo counters and the news marks.
#include "AppController.h"

#include "ImageRegistry.h"
#include "KCAlertPresenter.h"
#include "NotificationCenter.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/MainWindow/OwnStatusTable.h"
#include "Shell/Web/PortalLinks.h"
#include "Utils/KCUtilities.h"

#include <QToolButton>

namespace parley::shell {

namespace {

using parley::localized::text;

} // namespace

// Acts only while signed in. The notice's "title" is looked up in OwnStatusTable. Entries with a
// code of zero or more are statuses to show and, unless muted, to send. Three other keys open the
// nickname settings, the own profile or its settings. Any other title changes nothing but the mute
// flag.
void AppController::changeStatus(const Notification &n)
{
    if (!loginStatus())
        return;
    const QString title = n.userInfo.value(QStringLiteral("title")).toString();
    const bool pickedByUser = mShellWindows.statusView().isUserSelected();
    const std::optional<OwnStatus> entry = OwnStatusTable::entryForTitle(title);
    if (entry && entry->code >= 0) {
        if (mMainWindow)
            mMainWindow->buddyView()->setStatusImage(entry->image);
        // mIsProtocolSend is false only after changeStatusMainWindow has shown a status that the
        // server reported. That status is then not echoed back to the server.
        if (mIsProtocolSend)
            mSession->setMyStatus(OwnStatusTable::codeForTitle(title, pickedByUser));
        // Choosing Online rearms the idle timer. Any other status records whether the user picked
        // it rather than the program.
        if (entry->key == QLatin1String("Online"))
            setIdleTimer();
        else
            mIsStatusSetFromUser = pickedByUser;
    } else if (entry && entry->key == QLatin1String("SetMyNickName")) {
        // The nickname lives in the general pane of the current user's preferences, so that pane
        // is selected before the window shows.
        PrefsController &prefs = mPortal->prefsForCurrentUser();
        prefs.showGeneralPane();
        prefs.showWindow();
    } else if (entry && entry->key == QLatin1String("ShowMyProfile")) {
        mShellWindows.bridgePage().showMyProfile();
    } else if (entry && entry->key == QLatin1String("SetMyProfile")) {
        mShellWindows.bridgePage().showMyProfileSettings();
    }
    // The mute covers one notice only. The next status change, from whatever source, is sent
    // again.
    mIsProtocolSend = true;
}

// Only a switch to AppearOffline is examined; every other title is allowed. Choosing it while
// already offline is refused. With chats open, the user is asked first, and OK closes every chat
// before the change goes ahead.
bool AppController::statusViewShouldChangeStatus(KCStatusViewWidget *view, const QString &title)
{
    const QString appearOffline = text("AppearOffline");
    if (title != appearOffline)
        return true;
    // Compared in the interface language: the view shows localized titles.
    bool allowed = view->title() != appearOffline;
    if (allowed) {
        ChatManager &chats = mShellWindows.chatManager();
        // Without visible chat documents, the switch to offline goes ahead without a question.
        if (!chats.visibleChatDocumentList().isEmpty()) {
            KCAlertRequest request;
            request.key = QStringLiteral("WillChatCloseAlertMessage");
            request.title = text("Parley");
            request.message = text("WillChatCloseAlertMessage");
            request.buttons = {text("OK"), text("Cancel")};
            request.cancelButton = 1;
            request.style = KCAlertRequest::Style::Critical;
            request.parent = mMainWindow;
            allowed = KCAlerts().ask(request).button == 0;
            if (allowed)
                chats.closeAllChatDocuments();
        }
    }
    // A refused change posts nothing, so nothing else would clear a server
    // report's "do not send": the next choice of the user must reach the server.
    if (!allowed)
        mIsProtocolSend = true;
    return allowed;
}

// Counters and marks.

void AppController::decMemoCount()
{
    // The count never drops below zero: with 0, nothing changes and the buttons are not redrawn.
    if (mMemoCount == 0)
        return;
    setMemoCount(mMemoCount - 1);
}

// The image is picked by name from the registry. If a name has no pixmap, the button keeps its
// current icon.
void AppController::updateNewsButton(QToolButton *button, bool isNew, const char *newImage, const char *image)
{
    const QPixmap pixmap = ImageRegistry::pixmap(QLatin1String(isNew ? newImage : image));
    if (!pixmap.isNull())
        button->setIcon(pixmap);
}

void AppController::setMiniNookNew(bool isNew)
{
    // The flag is stored even before the main window exists. Only the button waits for the window.
    mMiniNookNew = isNew;
    if (mMainWindow)
        updateNewsButton(mMainWindow->buddyView()->homeButton, isNew, "GoHomeButtonNew", "GoHomeButton");
}

void AppController::setOrchardNew(bool isNew)
{
    mOrchardNew = isNew;
    if (mMainWindow)
        updateNewsButton(mMainWindow->buddyView()->orchardButton, isNew, "20x15_orchardNew", "20x15_orchard");
}

void AppController::setVelaNew(bool isNew)
{
    mVelaNew = isNew;
    if (mMainWindow)
        updateNewsButton(mMainWindow->buddyView()->velaButton, isNew, "20x15_velaNew", "20x15_vela");
}

} // namespace parley::shell
