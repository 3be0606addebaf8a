/*
 * Wires the message box together. The constructor builds the store controller, the memo and chat
 * tree sources with their shared undo stack, the plug-in protocol and the main window. It then
 * connects their signals: store changes refresh the boxes, box requests go out through the
 * protocol, and window commands become protocol posts. Messages from the messenger go through
 * arrived(). It files each one at once or, while the store upgrades, queues it in mHeldArrivals
 * until storeChanged(), upgradeFinished() or a quit calls fileHeldArrivals(). Store alerts raised
 * while the window is hidden wait in mPendingKey and mPendingError until showMyWindow(), and the
 * process ends only after quitMessageBox() has set mIsQuit.
 */
#include "Pigeonhole_AppDelegate.h"

#include "PGHChatDetailPane.h"
#include "PGHChatTreeDataSource.h"
#include "PGHFirstShowNotice.h"
#include "PGHMainWindow.h"
#include "PGHMemoDetailPane.h"
#include "PGHMemoTreeDataSource.h"
#include "PGHPlugInProtocol.h"
#include "PGHStoreController.h"

#include "EmoticonManager.h"
#include "Log.h"
#include "KCAlertPresenter.h"
#include "KCQtTranslations.h"
#include "KCWindowFront.h"
#include "PGHBodyView.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLUtils.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <utility>

namespace pigeonhole {

using parley::KCLocalizedString;

// Members are built in declaration order, so mStores and mUndo exist before the tree sources that
// take them by reference, and both sources exist before the window that takes them; an empty
// supportFolder makes the emoticon folder fall back to PLAppSupportPath().
Pigeonhole_AppDelegate::Pigeonhole_AppDelegate(parley::DistributedNotificationCenter &center,
                                               const QString &supportFolder, QObject *parent)
    : QObject(parent)
    , mEmoticons(EmoticonManager::oneFolder(
          QDir(supportFolder.isEmpty() ? parley::PLAppSupportPath() : supportFolder).filePath(QStringLiteral("Emoticon"))))
    , mStores(std::make_unique<PGHStoreController>(supportFolder))
    , mMemo(std::make_unique<PGHMemoTreeDataSource>(*mStores, mUndo))
    , mChat(std::make_unique<PGHChatTreeDataSource>(*mStores, mUndo))
    , mProtocol(std::make_unique<PGHPlugInProtocol>(center, *this))
    , mWindow(std::make_unique<PGHMainWindow>(*mMemo, *mChat, mUndo))
{
    // The desktop names the box's dialogs (and its window list entry) by the
    // application's display name; Qt's own dialogs speak the interface language.
    QGuiApplication::setApplicationDisplayName(KCLocalizedString(QStringLiteral("Pigeonhole")));
    KCInstallQtTranslations(parley::KCCurrentLanguage());
    // Both detail panes read one catalogue, which stays owned by mEmoticons.
    mWindow->memoDetail()->bodyView()->setCatalogue(mEmoticons.get());
    mWindow->chatDetail()->bodyView()->setCatalogue(mEmoticons.get());
    connect(mStores.get(), &PGHStoreController::storeChanged, this, &Pigeonhole_AppDelegate::storeChanged);
    connect(mStores.get(), &PGHStoreController::storeFailed, this, &Pigeonhole_AppDelegate::showStoreError);
    // Upgrade progress goes straight to the window, but its end comes back here so that the held
    // arrivals are filed.
    connect(mStores.get(), &PGHStoreController::upgradeProgress, mWindow.get(), &PGHMainWindow::showStoreUpgrade);
    connect(mStores.get(), &PGHStoreController::upgradeFinished, this, &Pigeonhole_AppDelegate::upgradeFinished);
    // Both pointers are cast to the common base so the braced list deduces as one initializer_list
    // type; each box's read requests and store errors are routed the same way.
    for (PGHBoxDataSource *source : {static_cast<PGHBoxDataSource *>(mMemo.get()), static_cast<PGHBoxDataSource *>(mChat.get())}) {
        connect(source, &PGHBoxDataSource::readRequested, this,
                [this](const QVariantMap &payload) { mProtocol->postReadMemoDocument(payload); });
        connect(source, &PGHBoxDataSource::storeError, this, &Pigeonhole_AppDelegate::showStoreError);
    }
    connect(mMemo.get(), &PGHMemoTreeDataSource::unreadCountChanged, this,
            [this](int count) { mProtocol->postUnreadMemoCount(count); });
    // Each shown memo is given the current user and buddy statuses, so the pane reflects the
    // latest currentUserInfo() and buddyStatusList() calls.
    connect(mMemo.get(), &PGHMemoTreeDataSource::messageShown, this, [this](const PGHMemo &memo) {
        mWindow->memoDetail()->setMessageSet(memo, mUserInfoString, mBuddyStatusList);
    });
    connect(mChat.get(), &PGHChatTreeDataSource::chatShown, this,
            [this](const PGHChat &chat) { mWindow->chatDetail()->setChatContents(chat); });
    connect(mWindow->memoDetail(), &PGHMemoDetailPane::linkClicked, this,
            [this](const QString &kind, const QString &senderID) {
                // Any kind other than "chat" opens a memo to write to the sender.
                if (kind == QLatin1String("chat"))
                    mProtocol->postConversationWindow(senderID);
                else
                    mProtocol->postWriteMemoDocument(senderID);
            });
    connect(mWindow.get(), &PGHMainWindow::helpRequested, this, [this] { mProtocol->postOpenMessageBoxHelp(); });
    connect(mWindow.get(), &PGHMainWindow::writeMemoRequested, this, [this] { mProtocol->postWriteMemoDocument(); });
    // Box 0 opens the web memo box; any other value opens the web chat box.
    connect(mWindow.get(), &PGHMainWindow::webBoxRequested, this, [this](int box) {
        if (box == 0)
            mProtocol->postOpenWebMemoBox();
        else
            mProtocol->postOpenWebChatBox();
    });
    // The window's quit only goes through applicationShouldTerminate(), which, unless mIsQuit is
    // set, hides the window without emitting terminated().
    connect(mWindow.get(), &PGHMainWindow::quitRequested, this, [this] { applicationShouldTerminate(); });

    // The boxes as they stand before a login (the pre-login store).
    mMemo->refrash();
    // If the store is already upgrading at start, the window shows the upgrade at once instead of
    // waiting for the first storeChanged().
    mChat->refrash();
    if (mStores->isUpgrading())
        mWindow->showStoreUpgrade();
}

// The upgrade is stopped before fileHeldArrivals(), which files nothing while isUpgrading() still
// answers true. The window and protocol go first; the undo stack is cleared while both tree
// sources still exist, and mStores is left to member destruction after them.
Pigeonhole_AppDelegate::~Pigeonhole_AppDelegate()
{
    // Nothing the messenger handed over is lost on the way out.
    mStores->stopUpgrade();
    fileHeldArrivals();
    // The window and the boxes go before the store they read.
    mWindow.reset();
    mProtocol.reset();
    mUndo.clear();
    mChat.reset();
    mMemo.reset();
}

// main calls this from a zero-delay timer, so the post goes out once the event loop runs.
void Pigeonhole_AppDelegate::applicationDidFinishLaunching() { mProtocol->postPlugUserInfo(); }

// Every call terminates the store controller and hides the window. Only with mIsQuit set does it
// first stop the upgrade and file held arrivals, then emit terminated(), which main connects to
// QApplication::quit. willTerminate() and the window's quit therefore leave the process running
// hidden.
bool Pigeonhole_AppDelegate::applicationShouldTerminate()
{
    if (mIsQuit) {
        // The upgrade would outlast the process: it stops where its last step
        // committed, and the held arrivals go into the store as it is.
        mStores->stopUpgrade();
        fileHeldArrivals();
    }
    mStores->terminate();
    mWindow->hide();
    if (mIsQuit)
        Q_EMIT terminated();
    return mIsQuit;
}

void Pigeonhole_AppDelegate::currentUserInfo(const QString &userID)
{
    // Any Login result other than Switched keeps the previous user, which the memo pane keeps
    // being given.
    if (mStores->switchToUser(userID) == PGHStoreController::Login::Switched)
        mUserInfoString = userID;
}

void Pigeonhole_AppDelegate::storeChanged()
{
    // The memo source refreshes and recounts its unread messages before the chat source refreshes.
    // While the store still upgrades, the held arrivals stay queued; otherwise the upgrade display
    // ends and the queue is filed.
    mMemo->storeChanged();
    mMemo->unReadMessageCount();
    mChat->storeChanged();
    if (mStores->isUpgrading()) {
        mWindow->showStoreUpgrade();
    } else {
        mWindow->endStoreUpgrade();
        fileHeldArrivals();
    }
}

void Pigeonhole_AppDelegate::upgradeFinished(const QString &error)
{
    // Held arrivals are filed even when the upgrade failed; an empty error means it succeeded and
    // shows no alert.
    mWindow->endStoreUpgrade();
    fileHeldArrivals();
    if (!error.isEmpty())
        showStoreAlert(QStringLiteral("storeUpgradeError"), error);
}

void Pigeonhole_AppDelegate::fileHeldArrivals()
{
    // While the upgrade runs, the queue is left intact for a later call.
    if (mStores->isUpgrading())
        return;
    // std::exchange takes the whole queue and leaves mHeldArrivals empty before filing, so
    // arrivals are filed in order and a second call finds nothing to file twice.
    for (const HeldArrival &arrival : std::exchange(mHeldArrivals, {}))
        file(arrival.box, arrival.record, arrival.deliveryID);
}

void Pigeonhole_AppDelegate::arrived(PGHBox box, const QVariantMap &record, const QString &deliveryID)
{
    if (mStores->isUpgrading())
        mHeldArrivals.append({box, record, deliveryID});
    else
        file(box, record, deliveryID);
}

void Pigeonhole_AppDelegate::file(PGHBox box, const QVariantMap &record, const QString &deliveryID)
{
    // Any box other than Memo goes to the chat source.
    const bool dealtWith =
        box == PGHBox::Memo ? mMemo->insertMessage(record, deliveryID) : mChat->insertMessage(record, deliveryID);
    // Unconfirmed, the messenger hands it to the next box again.
    if (dealtWith && !deliveryID.isEmpty())
        mProtocol->postRecordFiled(deliveryID);
}

void Pigeonhole_AppDelegate::buddyStatusList(const QVariantMap &statusByLoginID)
{
    // The new map replaces the old one rather than merging with it.
    mBuddyStatusList = statusByLoginID;
    mWindow->memoDetail()->setBuddyStatus(mUserInfoString, mBuddyStatusList);
}

void Pigeonhole_AppDelegate::showMyWindow()
{
    // Shown, restored when minimized, raised.
    KCShowWindowInFront(mWindow.get());
    // Centres the frame geometry, decorations included, on the available area of the window's
    // screen; with no screen the position is left as it was.
    if (const QScreen *screen = mWindow->screen()) {
        QRect frame = mWindow->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        mWindow->move(frame.topLeft());
    }
    mWindow->activateWindow();
    // Both pending fields are emptied before showStoreAlert() runs, so a visible window does not
    // keep them pending.
    if (!mPendingError.isEmpty())
        showStoreAlert(std::exchange(mPendingKey, QString()), std::exchange(mPendingError, QString()));
    showNotice();
}

void Pigeonhole_AppDelegate::showNotice()
{
    // The notice comes back on each showing until its box is ticked; it is skipped while one is
    // still open.
    if (mNoticeRunning || parley::UserDefaults::standardUserDefaults().boolForKey(QLatin1String(kInitAlertSuppressKey)))
        return;
    KCAlertRequest request = PGHFirstShowNotice::request([this] { mProtocol->postOpenWebMemoBox(); },
                                                          [this] { mProtocol->postOpenWebChatBox(); });
    request.parent = mWindow.get();
    mNoticeRunning = true;
    KCAlerts().show(request, [this](const KCAlertAnswer &answer) {
        mNoticeRunning = false;
        // The suppress flag is only ever set to true, and only from a ticked answer; closing
        // without ticking shows the notice again next time.
        if (answer.checked)
            parley::UserDefaults::standardUserDefaults().setBool(true, QLatin1String(kInitAlertSuppressKey));
    });
}

void Pigeonhole_AppDelegate::showStoreError(const QString &reason)
{
    showStoreAlert(QStringLiteral("storeError"), reason);
}

void Pigeonhole_AppDelegate::showStoreAlert(const QString &key, const QString &reason)
{
    // Told when the window can show it (the box starts hidden), and once.
    if (!mWindow || !mWindow->isVisible()) {
        mPendingKey = key;
        mPendingError = reason;
        return;
    }
    // The same reason reported again while visible is skipped; a different reason is shown and
    // becomes the new mShownError.
    if (reason == mShownError)
        return;
    mShownError = reason;
    // The technical reason (with the file's path) is for the log; the user reads what it means.
    parley::plLog(QStringLiteral("Pigeonhole: told the user (%1): %2").arg(key, reason));
    KCAlertRequest request;
    request.key = key;
    request.title = KCLocalizedString(QStringLiteral("Pigeonhole"));
    request.message = KCLocalizedString(key);
    request.style = KCAlertRequest::Style::Warning;
    request.parent = mWindow.get();
    KCAlerts().show(request);
}

void Pigeonhole_AppDelegate::quitMessageBox()
{
    // mIsQuit is never cleared, so any later terminate request also ends the process.
    mIsQuit = true;
    applicationShouldTerminate();
}

void Pigeonhole_AppDelegate::willTerminate() { applicationShouldTerminate(); }

void Pigeonhole_AppDelegate::insertMemoDocument(const QVariantMap &record, const QString &deliveryID)
{
    arrived(PGHBox::Memo, record, deliveryID);
}

void Pigeonhole_AppDelegate::insertChatDocument(const QVariantMap &record, const QString &deliveryID)
{
    arrived(PGHBox::Chat, record, deliveryID);
}

void Pigeonhole_AppDelegate::refreshPlugin() { mMemo->unReadMessageCount(); }

void Pigeonhole_AppDelegate::showLastChat(const QString &userID)
{
    // Switches to tab index 1 before the chat source looks up that user's last chat.
    mWindow->changeTab(1);
    mChat->lastChatForUserID(userID);
}

} // namespace pigeonhole
