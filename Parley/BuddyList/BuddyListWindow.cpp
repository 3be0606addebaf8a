/*
 * Assembles the messenger's buddy list. It wires the data source to this object as its shell and,
 * when a plug-in center is given, as the poster of the status list. When the host has a main
 * window, it places a new outline view, with its tab bar hidden, in that window's buddy view. For
 * its own lifetime it lends its BuddyString to the chat session manager. The shell questions are
 * then answered by forwarding to the host, its session, the bridge page or the list manager.
 */
#include "BuddyListWindow.h"

#include "BuddyListView.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyTabView.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "KCOutlineView.h"
#include "PlugInNotifications.h"
#include "Sessions/PLParleySession.h"
#include "Shell/Windows/MessengerHost.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/ShellWindows.h"

namespace parley {

// Without a main window no view is made and the data source gets no outline view; without a
// plug-in center no status poster is set.
BuddyListWindow::BuddyListWindow(shell::ShellWindows &windows, shell::MessengerHost &host,
                                 DistributedNotificationCenter *plugInCenter, QObject *parent)
    : QObject(parent),
      mShellWindows(windows),
      mHost(host),
      mManager(parley::BuddyListManager::sharedManager()),
      mDataSource(mManager)
{
    mDataSource.setShell(this);
    if (plugInCenter)
        mDataSource.setStatusListPoster(
            [plugInCenter](const QVariantMap &list) { return plugin::postBuddyStatusList(list, *plugInCenter); });
    if (shell::MainWindow *window = host.window()) {
        mView = new BuddyListView;
        // The main window's own tool bar adds buddies and groups; the tab
        // bar is the buddy dialogs' to fill and show.
        mView->tabBar()->hide();
        mDataSource.setMBuddyListView(mView->outlineView());
        window->buddyView()->setBuddyListWidget(mView);
    }
    PLChatSessionManager::sharedManager().setBuddyString(&mBuddyString);
}

// The chat manager's pointer is cleared before mBuddyString is destroyed with this object.
BuddyListWindow::~BuddyListWindow()
{
    PLChatSessionManager::sharedManager().setBuddyString(nullptr);
}

// mView is a QPointer, so this is null once the view is deleted.
BuddyListView *BuddyListWindow::view() const { return mView.data(); }

bool BuddyListWindow::isBuddyDataReceived() const { return mHost.isBuddyDataReceived(); }

void BuddyListWindow::buddyDataReceived() { mHost.buddyDataReceived(); }

// Returns false when the host has no session.
bool BuddyListWindow::moveBuddies(const QVariantList &requests)
{
    PLParleySession *session = mHost.session();
    return session && session->moveBuddies(requests);
}

void BuddyListWindow::showBuddyMininook(const PLBuddyPtr &buddy)
{
    // One rule for the buddy's page, shared with the chat window's home button.
    mShellWindows.bridgePage().showBuddyMininook(buddy);
}

// A buddy record in the entry wins. An empty ID gives null without a lookup, and an unknown ID
// gives whatever the manager's lookup returns.
PLBuddyPtr BuddyListWindow::buddyForBuddyDict(const QVariantMap &entry)
{
    const PLBuddyPtr buddy = entry.value(QStringLiteral("buddy")).value<PLBuddyPtr>();
    if (buddy)
        return buddy;
    const QString velaID = entry.value(QStringLiteral("velaID")).toString();
    return velaID.isEmpty() ? nullptr : mManager.buddies().buddyForID(velaID);
}

} // namespace parley
