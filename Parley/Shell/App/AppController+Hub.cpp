// The services' other notifications: buddy-list reloads, the buddy request
// window, saved preferences, the nickname and the chat-log upload. Those that
// become notices and alerts are the notice hub's (Shell/Notices/NoticeHub),
// which the controller owns.
#include "AppController.h"
#include "ChatLogUploads.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Shell/MainWindow/BuddyView.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Shell/Notices/DesktopNoticeBridge.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "FileTransfer/PLP2PSessionManager.h"
#include "HTTPInterface/PLHTTPManager.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "KCAlertPresenter.h"
#include "Shell/SignIn/LoginView.h"
#include "Shell/MainWindow/MainWindow.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Sessions/PLAccountWebQueries.h"
#include "Utils/PLEndpoints.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

namespace parley::shell {

namespace {

using parley::localized::text;


} // namespace

// The buddy list reloads only once the lifecycle reports a completed login, so notices that arrive
// earlier change nothing. The rebuild flag is passed on as given: true for group updates, unknown
// buddies, logouts and add requests, and false for alarms, preference saves and orchard notices.
void AppController::reloadIfCompleted(bool rebuild)
{
    if (lifecycle().isCompletedLogin())
        mShellWindows.buddyListDataSource().reloadBuddyData(rebuild);
}

// Both group-download notices are received and ignored. The list changes only through the
// group-updated notice below.
void AppController::groupInfoWillDownloadNotification(const Notification &) {}

void AppController::groupInfoDidDownloadedNotification(const Notification &) {}

// A group change can move rows, so it always asks for a rebuild.
void AppController::buddyManagerGroupUpdatedNotification(const Notification &) { reloadIfCompleted(true); }

void AppController::buddyManagerBuddyUpdatedNotification(const Notification &n)
{
    // A buddy the list does not know yet needs new rows.
    const bool unknown = !PLBuddyManager::sharedManager().buddyForID(infoText(n, notifications::kKeyVelaID));
    // For example, an ID the manager already knows gives reloadIfCompleted(false): the rows stay
    // and only their data is refreshed.
    reloadIfCompleted(unknown);
}

void AppController::buddyManagerBuddyLogoutNotification(const Notification &)
{
    // A logout rebuilds the list only while the list type is not 0. With type 0 the notice leaves
    // the list as it is.
    if (mShellWindows.buddyListManager().buddyListType() != 0)
        reloadIfCompleted(true);
}

void AppController::buddyManagerRequestAddBuddyReceivedNotification(const Notification &n)
{
    const QString fromID = infoText(n, notifications::kKeyFromID);
    const QString fromCMN = infoText(n, notifications::kKeyFromCMN);
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(fromID);
    // A window opens only for a sender the manager knows whose FL bit is clear. Any other request
    // just reloads the list below.
    if (buddy && !buddy->buddyFlagFLBit()) {
        // The map owns the window once it is moved in below. Until then, this unique_ptr keeps it
        // alive.
        std::unique_ptr<BuddyRequestController> window = mShellWindows.makeBuddyRequestController();
        window->showBuddyRequestWindow(fromID, fromCMN, infoText(n, "message"));
        // A second request from the same person replaces the first window.
        removeAddBuddyWidget(fromCMN);
        // A closed window leaves the map (later, outside its own closing).
        BuddyRequestController *opened = window.get();
        // The raw pointer is captured so the handler can tell this window apart from a later one
        // stored under the same CMN.
        window->setClosedHandler([this, fromCMN, opened] {
            QMetaObject::invokeMethod(
                this,
                [this, fromCMN, opened] {
                    const auto found = mAddBuddyWidgets.find(fromCMN);
                    // Erasing only when the stored window is still this one stops a late close of
                    // a replaced window from removing its successor.
                    if (found != mAddBuddyWidgets.end() && found->second.get() == opened)
                        mAddBuddyWidgets.erase(found);
                },
                Qt::QueuedConnection);
        });
        // The new window is stored after the old entry is removed, so it takes the CMN key.
        mAddBuddyWidgets[fromCMN] = std::move(window);
    }
    // The list reloads whether or not a window was opened.
    reloadIfCompleted(true);
}

void AppController::buddyStringTypeChangedNotification(const Notification &) {}

void AppController::sessionConnectedNotification(const Notification &) {}

void AppController::myNickNameChangedNotification(const Notification &)
{
    // Without a main window the new nickname is not shown here.
    if (mMainWindow)
        mMainWindow->buddyView()->nickNameView->setText(PLMyInfoManager::sharedManager().nickName());
}

void AppController::buddyAlarmNotification(const Notification &) { reloadIfCompleted(false); }

void AppController::preferenceSaveNotification(const Notification &)
{
    if (PrefsManager::firewall_IsUseProxy()) {
        // The mode is read once and also chooses the port, so the port sent always matches the
        // mode sent.
        const int mode = PrefsManager::firewall_ProxyMode();
        mSession->setProxyMode(mode, PrefsManager::firewall_ProxyServer(), PrefsManager::firewall_ProxyPort(mode),
                               PrefsManager::firewall_ProxyUser(), PrefsManager::firewall_ProxyPass());
    } else {
        // With no proxy, the session gets mode 0 and empty server, port and credentials.
        mSession->setProxyMode(0, QString(), 0, QString(), QString());
    }
    if (mOptions.installCoreServices)
        PLP2PSessionManager::sharedManager().setP2pPortNo(PrefsManager::firewall_P2PPort());
    if (loginStatus()) {
        if (mOptions.installCoreServices) {
            PLFileTransferManager::sharedManager().setDownloadPath(PrefsManager::general_DownloadFolder());
            PLChatSessionManager::sharedManager().setEncryptMode(PrefsManager::privacy_IsMessageEncoded());
        }
        setIdleTimer();
        reloadIfCompleted(false);
        // When neither parley nor orchard is linked, both new-item marks are cleared.
        if (!PrefsManager::parley_Islinked() && !PrefsManager::orchard_Islinked()) {
            setOrchardNew(false);
            setMiniNookNew(false);
        }
    }
    const int memoShowType = PrefsManager::noti_showMemoType();
    // LOPT goes out only when the memo show type changed since the last save. For example, a last
    // type of 1 and a new type of 2 sends once and stores 2; a second save with 2 sends nothing.
    if (memoShowType != mLastMemoShowType) {
        mSession->sendLOPT();
        mLastMemoShowType = memoShowType;
    }
}

void AppController::orchardMainAccountInfoReceivedNotification(const Notification &) { reloadIfCompleted(false); }

void AppController::orchardNewArticleInfoReceivedNotification(const Notification &)
{
    // A new guest-book article lights the personal-page button.
    setMiniNookNew(PLMyInfoManager::sharedManager().isOrchardGuestBookHasNewPost());
    reloadIfCompleted(false);
}

// The log body goes to mChatLogUploads, which reaches the server through the callbacks assembled
// in makeChatLogUploads.
void AppController::saveChatMessage(const Notification &n) { mChatLogUploads->upload(infoText(n, "content")); }

std::unique_ptr<ChatLogUploads> AppController::makeChatLogUploads()
{
    // This fills the upload, line, ticket and notice callbacks that ChatLogUploads calls.
    ChatLogUploads::Services services;
    services.upload = [](QObject *context, const QString &body, std::function<void(int)> done) {
        // The memo server of the endpoints file takes the log.
        const QString url = PLAccountWebQueries::saveChatURL(PLEndpoints::current().webMemo);
        // An empty URL leaves the save-chat URL set earlier in place.
        if (!url.isEmpty())
            PLHTTPManager::setSaveChatURL(url);
        // The upload waits for the reply; it runs beside the event loop, on
        // the program's web workers.
        PLWebWorkers::run(
            context,
            [body] {
                // The status starts at 0. It crosses back from the worker as text and is turned
                // into an int again for done.
                int status = 0;
                PLHTTPManager::sharedManager().saveChatPOST(body, &status);
                return QString::number(status);
            },
            [done = std::move(done)](const QString &status) { done(status.toInt()); });
    };
    services.line = [this] {
        const ConnectionLifecycle &lifecycle = mSignIn->lifecycle();
        // SignedIn needs both a sign-in and no application logout. Otherwise a retrying lifecycle
        // gives ComingBack, else Down. For example, a user who is signed in, logging out and
        // retrying gets ComingBack.
        if (lifecycle.isSignedIn() && !lifecycle.isLogoutApplication())
            return ChatLogUploads::Line::SignedIn;
        return lifecycle.isRetrying() ? ChatLogUploads::Line::ComingBack : ChatLogUploads::Line::Down;
    };
    // The ticket is read at each call, so every upload uses the current one.
    services.ticket = [] { return PLMyInfoManager::sharedManager().ticket(); };
    services.notice = [](const QString &key) {
        // One notice for the copies, each news replacing the last: it needs
        // no answer, and the chat is in the local message box anyway.
        DesktopNoticeBridge::notifyWithTitle(text("SaveDialog"), KCLocalizedString(key), QStringLiteral("Parley Chat"),
                                             QStringLiteral("ToastIconChat"), 0, false, {},
                                             QStringLiteral("chat-log-server-copy"));
    };
    return std::make_unique<ChatLogUploads>(std::move(services));
}

} // namespace parley::shell
