#include "PlugInHost.h"

#include "Shell/PlugIns/MessageBoxRecordQueue.h"
#include "Shell/PlugIns/PlugInDisplayText.h"
#include "Shell/PlugIns/UpdateController.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/BuddyListManager.h"
#include "Shell/Windows/PlugInManager.h"
#include "Shell/Windows/UpdateManager.h"
#include "Shell/MainWindow/MainWindow.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "DistributedNotificationCenter.h"
#include "KCAlertPresenter.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "Utils/KCUtilities.h"

#include <QAction>
#include <QMenu>

namespace parley::shell {

namespace {

const QString kUpdatePlugInKey = QStringLiteral("updatePlugIn_App");
const QString kMessageBoxID = QLatin1String(notifications::kMessageBoxPlugInID);

using parley::localized::text;


} // namespace

PlugInHost::PlugInHost(ShellWindows &windows, Shell &shell, DistributedNotificationCenter &center,
                       const Clock *clock, const QString &recordsFolder)
    : mShellWindows(windows), mShell(shell), mCenter(center), mBoxRestarts(clock)
{
    mRecordQueue = std::make_unique<MessageBoxRecordQueue>([this] { return mShell.currentUserID(); }, recordsFolder,
                                                           mCenter);
}

PlugInHost::~PlugInHost() = default;

void PlugInHost::closeRecordQueue() { mRecordQueue.reset(); }

void PlugInHost::finishRecordsOnDisk()
{
    if (mRecordQueue)
        mRecordQueue->finishOnDisk();
}

void PlugInHost::postQuitPlugInProcess()
{
    mMessageBoxToldToQuit = true;
    if (mRecordQueue)
        mRecordQueue->boxGone();
    plugin::postQuitPlugInProcess(QString(), mCenter);
    // The end of the box that runs now is waited for, once.
    PlugInManager &plugIns = mShellWindows.plugInManager();
    if ((mMessageBoxEnding && mEndingBox == mBoxStarts) || !plugIns.isPlugInRunning(kMessageBoxID))
        return;
    mMessageBoxEnding = true;
    mEndingBox = mBoxStarts;
    plugIns.afterPlugInEnds(kMessageBoxID, kBoxQuitWait, this, [this, box = mBoxStarts] {
        if (!mMessageBoxEnding || box != mEndingBox)
            return; // a later box's end is waited for instead
        mMessageBoxEnding = false;
        std::vector<std::function<void()>> waiting;
        waiting.swap(mAfterMessageBoxEnded);
        // A box started since holds the store now.
        if (box != mBoxStarts)
            return;
        for (const std::function<void()> &then : waiting)
            then();
    });
}

void PlugInHost::afterMessageBoxEnded(std::function<void()> then)
{
    if (mMessageBoxEnding)
        mAfterMessageBoxEnded.push_back(std::move(then));
    else
        then();
}

// Launch and menu.

void PlugInHost::startPluginService()
{
    // Before the list is read there is nothing to start; its reading starts them.
    if (!mPlugInListLoaded)
        return;
    PlugInManager &plugIns = mShellWindows.plugInManager();
    for (const QVariantMap &entry : plugIns.plugInList()) {
        const QString id = entry.value(QStringLiteral("id")).toString();
        // The message box always starts; the others when the user chose so.
        if (id == kMessageBoxID || entry.value(QStringLiteral("autolaunch")).toBool())
            plugIns.plugInExecute(id);
        if (id == kMessageBoxID)
            ++mBoxStarts;
    }
    mMessageBoxToldToQuit = false;
}

void PlugInHost::plugInListLoaded()
{
    mPlugInListLoaded = true;
    if (!mShell.isSignedIn() || !mShell.isCompletedLogin())
        return;
    startPluginService();
    buildWindowMenuItem();
}

void PlugInHost::buildWindowMenuItem()
{
    MainWindow *window = mShell.mainWindow();
    if (!window)
        return;
    QMenu *menu = window->menuAt(MainWindow::WindowMenu);
    const QVariantMap record = mShellWindows.plugInManager().pluginForID(kMessageBoxID);
    const QString name = record.value(QStringLiteral("name")).toString();
    const auto itemsNamed = [menu](const QString &title) {
        QList<QAction *> found;
        for (QAction *action : menu->actions())
            if (action->property("plugInName").toString() == title && !title.isEmpty())
                found.append(action);
        return found;
    };
    if (mShell.isSignedIn() && !PLMyInfoManager::sharedManager().isGlobalMode()) {
        if (name.isEmpty() || !itemsNamed(name).isEmpty())
            return;
        // The name is data: an "&" in it is no mnemonic.
        QAction *item = menu->addAction(plugInDisplayName(record).replace(QLatin1Char('&'), QLatin1String("&&")));
        item->setProperty("plugInName", name);
        connect(item, &QAction::triggered, this, [this, name] { selectPlugMenuAction(name); });
        return;
    }
    // Every plug-in item goes, whatever plug-in list is loaded now.
    const QList<QAction *> actions = menu->actions();
    for (qsizetype i = actions.size() - 1; i >= 0; --i) {
        if (!actions[i]->property("plugInName").isValid())
            continue;
        menu->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
}

void PlugInHost::selectPlugMenuAction(const QString &title)
{
    const QVariantMap entry = mShellWindows.plugInManager().pluginForName(title);
    if (!entry.isEmpty())
        openPlugIn(entry.value(QStringLiteral("id")).toString());
}

void PlugInHost::communicationViewerAction() { openPlugIn(kMessageBoxID); }

void PlugInHost::openPlugIn(const QString &plugInID)
{
    PlugInManager &plugIns = mShellWindows.plugInManager();
    const QVariantMap entry = plugIns.pluginForID(plugInID);
    if (entry.isEmpty())
        return;
    if (plugIns.isNeedUpdatePlugIn(plugInID)) {
        const QString name = plugInDisplayName(entry);
        KCAlertRequest request;
        request.key = QStringLiteral("UpdatePlugInMessage");
        request.title = text("UpdatePlugIn");
        request.message = text("UpdatePlugInMessage").arg(name, name, entry.value(QStringLiteral("newVersion")).toString());
        request.buttons = {text("OK"), text("Cancel")};
        request.cancelButton = 1;
        if (KCAlerts().ask(request).button == 0) {
            // The update follows the plug-in's end ("PlugInQuitNotification").
            plugin::postQuitPlugInProcess(plugInID, mCenter);
            plugIns.quitPlugin(plugInID, kUpdatePlugInKey);
            return;
        }
    }
    plugIns.setPluginNeedUpdate(plugInID, false);
    if (!plugIns.isPlugInRunning(plugInID)) {
        mIsShowMessageBox = true;
        if (plugInID == kMessageBoxID) {
            mMessageBoxToldToQuit = false;
            ++mBoxStarts;
        }
        plugIns.plugInExecute(plugInID);
    } else {
        plugin::postShowPlugInWindow(plugInID, mCenter);
    }
}

void PlugInHost::infoFromPlugIn(const DistributedNotification &n)
{
    // Before a sign-in there is no user to name.
    const QString userID = mShell.currentUserID();
    if (userID.isEmpty())
        return;
    plugin::postLoginUserInfo(userID, mCenter);
    plugin::postBuddyStatusList(mShellWindows.buddyListManager().allBuddyList(), mCenter);
    // The box files from now on: what waited for it goes first.
    if (n.object == kMessageBoxID && mRecordQueue)
        mRecordQueue->boxListening(userID);
    // Opened by the user: once it is ready, its window comes forward (it starts hidden).
    if (mIsShowMessageBox) {
        mIsShowMessageBox = false;
        plugin::postShowPlugInWindow(kMessageBoxID, mCenter);
    }
}

void PlugInHost::recordFiled(const DistributedNotification &n)
{
    if (mRecordQueue)
        mRecordQueue->recordFiled(n.object);
}

void PlugInHost::plugInEnded(const Notification &n)
{
    if (infoText(n, "id") != kMessageBoxID)
        return;
    // What it had not confirmed goes to the next box.
    if (mRecordQueue)
        mRecordQueue->boxGone();
    // Memos keep arriving while the user is signed in: the box comes back,
    // unless it was told to quit.
    if (!mShell.isSignedIn() || mShell.currentUserID().isEmpty() || mMessageBoxToldToQuit || mShell.isQuitting())
        return;
    const QString how = n.userInfo.value(QStringLiteral("crashed")).toBool()
                            ? QStringLiteral("killed or crashed")
                            : QStringLiteral("exit code %1").arg(n.userInfo.value(QStringLiteral("exitCode")).toInt());
    if (!mBoxRestarts.allow()) {
        plLog(QStringLiteral("the message box ended unexpectedly (%1), after %2 restarts within a minute: it is not "
                             "started again until it is opened")
                  .arg(how)
                  .arg(PlugInRestartLimit::kPerMinute));
        return;
    }
    plLog(QStringLiteral("the message box ended unexpectedly (%1); starting it again").arg(how));
    ++mBoxStarts;
    mShellWindows.plugInManager().plugInExecute(kMessageBoxID);
}

void PlugInHost::pluginOpenMessagBoxHelp(const DistributedNotification &)
{
    mShellWindows.bridgePage().showVelaMsgBoxHelp();
}

void PlugInHost::pluginOpenWebChatBox(const DistributedNotification &) { mShellWindows.bridgePage().showVelaChat({}); }

void PlugInHost::pluginOpenWebMemoBox(const DistributedNotification &) { mShellWindows.bridgePage().showVelaMemo(); }

void PlugInHost::plugInQuitNotification(const Notification &n)
{
    if (infoText(n, "key") != kUpdatePlugInKey)
        return;
    const QString id = infoText(n, "id");
    UpdateManager &updates = mShellWindows.updateManager();
    if (updates.updatePlugIn(id, true)) {
        // The user asked for the message box: its window shows once the
        // updated box is up (the updater starts it).
        if (id == kMessageBoxID)
            mIsShowMessageBox = true;
        updates.showPlugInUpdater(id, true);
        return;
    }
    // Nothing to wait for: say so at once rather than show an updater that never ends.
    KCAlerts().show(UpdateController::updateErrorAlert());
}

void PlugInHost::updateManagerPlugInVersionCheckedNotification(const Notification &n)
{
    if (n.userInfo.contains(QStringLiteral("error")))
        return;
    PlugInManager &plugIns = mShellWindows.plugInManager();
    for (const QVariant &record : n.userInfo.value(QStringLiteral("plugInInfo")).toMap())
        plugIns.addPluginForUpdate(record.toMap());
}

} // namespace parley::shell
