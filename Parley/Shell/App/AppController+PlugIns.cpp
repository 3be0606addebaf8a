// The plug-in host's making (Shell/PlugIns/PlugInHost); the account's other
// logins (the count notice and the blinking session button, the session list
// and the remote logout), the main version check's offer and the clicks on
// desktop notices.
#include "AppController.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "Shell/MainWindow/BuddyView.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "DistributedNotificationCenter.h"
#include "ImageRegistry.h"
#include "KCAlertPresenter.h"
#include "Log.h"
#include "SourcePath.h"
#include "Shell/MainWindow/MainWindow.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ParleyVersion.h"
#include "Shell/PlugIns/SessionListModel.h"
#include "Shell/PlugIns/UpdateDecisions.h"
#include "Shell/Web/UrlOpener.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLUtils.h"
#include "Utils/ParleyStringAdditions.h"

#include <QTimer>
#include <QToolButton>

namespace parley::shell {

namespace {

// Each tick of the blink timer calls changeIcons once.
constexpr int kBlinkIntervalMs = 500;
// At 40000 ticks of 500 ms (about five and a half hours) the counter wraps to 0.
constexpr int kBlinkRestart = 40000;

using parley::localized::text;


// These names are registered both as all and as default notifications. "Parley Multi-Login" is the
// name sessionCountNotification uses.
const char *const kGrowlNames[] = {"Parley Memo", "Parley Chat", "Parley Login", "Parley Multi-Login",
                                   "Parley MiniCubby"};

} // namespace

// An opener from mOptions wins; otherwise the desktop's opener is used.
UrlOpener &AppController::urlOpener() { return mOptions.urlOpener ? *mOptions.urlOpener : UrlOpener::desktop(); }

void AppController::connectPlugInControls()
{
    // This needs the main window; it is dereferenced without a check.
    BuddyView *view = mMainWindow->buddyView();
    connect(view->sessionMgrButton, &QToolButton::clicked, this, &AppController::openSessionManager);
    // The viewer button goes straight to the plug-in host, while the session button goes through
    // openSessionManager.
    connect(view->communicationViewerButton, &QToolButton::clicked, mPlugIns.get(), &PlugInHost::communicationViewerAction);
    view->sessionMgrButton->setToolTip(text("LoginManager"));
}

std::unique_ptr<PlugInHost> AppController::makePlugInHost()
{
    // Records filed before the message box listens wait for it, beyond
    // the memory's bound on disk in the support folder.
    const QString support = PLAppSupportPath();
    // The controller is passed as the host's Shell interface. An empty support path gives the host
    // an empty records path.
    return std::make_unique<PlugInHost>(mShellWindows, static_cast<PlugInHost::Shell &>(*this), plugInCenter(),
                                        mOptions.clock,
                                        support.isEmpty() ? QString() : support + QStringLiteral("MessageBoxRecords"));
}

// The main version check.

void AppController::updateManagerMainVersionCheckedNotification(const Notification &n)
{
    // A notice with an error key offers nothing.
    if (n.userInfo.contains(QStringLiteral("error")))
        return;
    UpdateManager &updates = mShellWindows.updateManager();
    // The update manager's values come first; the notice's latestMainVersion and mainDownloadURL
    // are used only when those are empty.
    QString latest = updates.latestMainVersion();
    if (latest.isEmpty())
        latest = infoText(n, "latestMainVersion");
    // Only a version newer than the bundle's own gets the offer.
    if (!UpdateDecisions::isNewerMainVersion(latest, QLatin1String(kBundleVersion)))
        return;
    KCAlertRequest request;
    request.key = QStringLiteral("UpdateMessage");
    request.title = text("Update");
    request.message = text("UpdateMessage").arg(latest);
    request.buttons = {text("OK"), text("Cancel")};
    request.cancelButton = 1;
    // Only button 0 (OK) goes on; Cancel or any other answer stops.
    if (KCAlerts().ask(request).button != 0)
        return;
    QString source = updates.mainDownloadURL();
    if (source.isEmpty())
        source = infoText(n, "mainDownloadURL");
    const QUrl url(source);
    // Only an address a browser can open is opened; any other is logged.
    if (UrlOpener::isOpenableInBrowser(url))
        urlOpener().openUrl(url);
    else
        plLog(QStringLiteral("the installer's address %1 is no web page; not opened").arg(source));
}

// The other logins.

bool AppController::isSessionButtonBlinking() const { return mSessionMgrTimer && mSessionMgrTimer->isActive(); }

void AppController::sessionCountNotification(const Notification &n)
{
    const int count = n.userInfo.value(QStringLiteral("count")).toInt();
    QToolButton *button = mMainWindow->buddyView()->sessionMgrButton;
    // For example, going from 1 to 2 logins takes the rising path: the list request, a toaster, a
    // desktop notice and chat disconnects. Going from 3 to 2 only updates the tooltip and keeps
    // the button blinking. A count of 1 or less stops it.
    if (count > 1 && count != mSessionCount) {
        if (count > mSessionCount) {
            if (PLMyInfoManager::sharedManager().isAutoViewSessionManager()
                || mShellWindows.sessionManagerWindow().isAvailable())
                mSession->requestSessionList(PLMyInfoManager::sharedManager().loginID());
            const QString message = text("MultiLoginMessage").arg(count);
            mShellWindows.toasterManager().showToasterWindow(QStringLiteral("MCNT"), QStringLiteral("XXX"), message,
                                                             nullptr, QStringLiteral("xxx"), {});
            DesktopNotice notice;
            notice.title = text("MultiLogin");
            notice.description = message;
            notice.notificationName = QStringLiteral("Parley Multi-Login");
            notice.iconName = QStringLiteral("toast_device");
            // The context starts with "MCNT", so a click on this notice opens the session list in
            // growlNotificationWasClicked.
            notice.clickContext = {QStringLiteral("MCNT"), QStringLiteral("XXX"), QStringLiteral("XXX")};
            mShellWindows.desktopNotices().notify(notice);
            // A chat should not go on at two places at once.
            if (mOptions.installCoreServices)
                PLChatSessionManager::sharedManager().allDisconnectSession();
        }
        button->setToolTip(text("MultiLoginTooltip").arg(count));
        button->show();
        button->update();
        // The blink restarts at the first image. The timer is made once, and later notices reuse
        // the running one.
        mIconNumber = 0;
        if (!mSessionMgrTimer) {
            mSessionMgrTimer = new QTimer(this);
            mSessionMgrTimer->setInterval(kBlinkIntervalMs);
            connect(mSessionMgrTimer, &QTimer::timeout, this, &AppController::changeIcons);
            mSessionMgrTimer->start();
        }
    } else {
        mIsSessionManagerFirstLogin = false;
        // Only a window that exists is refreshed: making one would load the web view.
        SessionManagerWindow &window = mShellWindows.sessionManagerWindow();
        if (window.isAvailable()) {
            window.loadSetting();
            // The list is emptied only when no other login remains.
            if (count < 2)
                window.removeAllList();
            window.reloadSessionList();
        }
        stopSessionButton();
    }
    // The count is stored for the next comparison.
    mSessionCount = count;
}

void AppController::stopSessionButton()
{
    if (!mMainWindow)
        return;
    QToolButton *button = mMainWindow->buddyView()->sessionMgrButton;
    button->setToolTip(text("LoginManager"));
    if (mSessionMgrTimer) {
        mSessionMgrTimer->stop();
        // The timer is deleted later and its pointer cleared. isSessionButtonBlinking then reports
        // false, and the next rising count makes a new timer.
        mSessionMgrTimer->deleteLater();
        mSessionMgrTimer = nullptr;
    }
    const QPixmap image = ImageRegistry::pixmap(QStringLiteral("main_device01"));
    if (!image.isNull())
        button->setIcon(image);
    // The button goes back to its first image before it hides, so a later blink starts from there.
    button->hide();
}

void AppController::changeIcons()
{
    const char *image = nullptr;
    if (mIconNumber == kBlinkRestart) {
        mIconNumber = 0;
        image = "main_device01";
    } else {
        // Ticks cycle through 01, a held tick, 02 and 03. For example, tick 5 gives 5 % 4 = 1: no
        // image is chosen and the button keeps 01.
        switch (mIconNumber % 4) {
        case 0: image = "main_device01"; break;
        case 2: image = "main_device02"; break;
        case 3: image = "main_device03"; break;
        default: break;
        }
    }
    if (image && mMainWindow) {
        QToolButton *button = mMainWindow->buddyView()->sessionMgrButton;
        const QPixmap pixmap = ImageRegistry::pixmap(QLatin1String(image));
        if (!pixmap.isNull())
            button->setIcon(pixmap);
        button->update();
    }
    ++mIconNumber;
}

void AppController::openSessionManager()
{
    // The flag makes the list that answers this request open the window in sessionList.
    mIsSessionManagerIconClicked = true;
    mSession->requestSessionList(PLMyInfoManager::sharedManager().loginID());
}

void AppController::sessionList(const Notification &n)
{
    SessionManagerWindow &window = mShellWindows.sessionManagerWindow();
    if (mIsSessionManagerIconClicked) {
        mIsSessionManagerIconClicked = false;
        window.showWindow();
    } else if (mIsSessionManagerFirstLogin || PLMyInfoManager::sharedManager().isAutoViewSessionManager()) {
        // The count of 1 that every sign-in hears clears the first-login
        // flag before another login can appear; the user's "show when another
        // login appears" (auto view, set until the first list) still shows it.
        mIsSessionManagerFirstLogin = false;
        window.showWindow();
    }
    // Auto view is cleared after any list, so it shows the window at most once.
    PLMyInfoManager::sharedManager().setIsAutoViewSessionManager(false);
    // A list nobody is shown is not kept in a hidden window.
    if (!window.isAvailable())
        return;
    window.loadSetting();
    window.removeAllList();
    for (const QVariant &item : n.userInfo.value(QStringLiteral("list")).toList()) {
        const QStringList fields = item.toStringList();
        // Key, media type, equipment type, language and OS, display name.
        if (fields.size() < 5)
            continue;
        window.addList(fields[0], fields[1], fields[2], fields[3], stringByParleyDecoding(fields[4]),
                       SessionListModel::typeNameForMediaType(fields[1]));
    }
    window.reloadSessionList();
}

void AppController::sessionKill(const Notification &n)
{
    const QString key = infoText(n, "killKey");
    const QString type = infoText(n, "killType");
    // Without both key and type, nothing is sent and the case is only logged.
    if (key.isEmpty() || type.isEmpty()) {
        plLog(QStringLiteral("break : object is nil (%1, %2)").arg(plSourcePath(__FILE__)).arg(__LINE__));
        return;
    }
    const int tid = mSession->sendKillSession(key, type);
    // Only "U" kills with a positive tid are remembered, keyed by tid, with the PC name for the
    // alert.
    if (type == QLatin1String("U") && tid > 0)
        mKilledDict.insert(QString::number(tid), infoText(n, "PCName"));
}

void AppController::sessionKilled(const Notification &n)
{
    const QString tid = infoText(n, "tid");
    // Replies for tids never remembered, or already answered, raise no alert.
    if (!mKilledDict.contains(tid))
        return;
    const QString pcName = mKilledDict.take(tid).toString();
    KCAlertRequest request;
    // A result of "100" picks CompleteLogoutMsg with the PC name; any other result picks
    // AlreadyLogoutMsg.
    const bool ended = infoText(n, "result") == QLatin1String("100");
    request.key = QLatin1String(ended ? "CompleteLogoutMsg" : "AlreadyLogoutMsg");
    request.title = ended ? text("CompleteLogoutMsg").arg(pcName) : text("AlreadyLogoutMsg");
    request.buttons = {text("OK")};
    KCAlerts().show(request);
}

// Desktop notices.

QVariantMap AppController::registrationDictionaryForGrowl()
{
    QStringList names;
    for (const char *name : kGrowlNames)
        names.append(QLatin1String(name));
    return {{QStringLiteral("ApplicationName"), QStringLiteral("Parley")},
            {QStringLiteral("AllNotifications"), names},
            {QStringLiteral("DefaultNotifications"), names}};
}

void AppController::growlNotificationWasClicked(const QVariantList &context)
{
    // An empty context does nothing. A visible main window comes to the front even when the
    // context is too short to open anything.
    if (context.isEmpty())
        return;
    if (mMainWindow && mMainWindow->isVisible())
        mMainWindow->activateWindow();
    if (context.size() < 2)
        return;
    // The first element picks the action and the second carries its payload: a buddy ID for LGIN
    // and CHAT, a memo map for MEMO.
    const QString type = context[0].toString();
    if (type == QLatin1String("LGIN") || type == QLatin1String("CHAT")) {
        const QString buddyID = context[1].toString();
        if (!buddyID.isEmpty())
            mShellWindows.chatManager().openChatRoom({buddyID});
    } else if (type == QLatin1String("MEMO")) {
        const QVariantMap memo = context[1].toMap();
        if (memo.isEmpty())
            return;
        mSession->getMemo(memo.value(QStringLiteral("cookie")).toString());
        mShellWindows.messageWindowManager().createReceiveMessageWindowWithInfo(memo);
    } else if (type == QLatin1String("ORRP")) {
        // Service type, bridge code, h_flag and address: a shorter context opens nothing.
        if (context.size() < 5)
            return;
        bool isNumber = false;
        // h_flag may come as text or as a number. A parsable string wins; otherwise the variant's
        // own toInt is used.
        const int hFlag = context[3].toString().toInt(&isNumber);
        mShellWindows.bridgePage().showBridgePageForSVC(context[1].toString(), context[2].toString(),
                                                         isNumber ? hFlag : context[3].toInt(), context[4].toString());
    } else if (type == QLatin1String("MCNT")) {
        openSessionManager();
    }
}

} // namespace parley::shell
