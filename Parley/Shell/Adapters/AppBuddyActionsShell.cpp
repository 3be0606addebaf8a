/*
 * Answers the buddy list commands by forwarding to the shell. Status, chat windows, preferences
 * and the bridge page are reached through ShellWindows, and the user ID and main window through
 * AppController. The add-buddy window and the invite panel open on the given session and main
 * window.
 */
#include "AppBuddyActionsShell.h"

#include "BuddyList/BuddyController.h"
#include "BuddyList/BuddyInviteController.h"
#include "BuddyList/BuddyListShell.h"
#include "Shell/App/AppController.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/ChatDocument.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/KCStatusView.h"
#include "Shell/Windows/PrefsController.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/MainWindow/MainWindow.h"
#include "KCWindowFront.h"

#include <QApplication>

namespace parley {


QString AppBuddyActionsShell::statusTitle() { return mShellWindows.statusView().title(); }

void AppBuddyActionsShell::setStatusTitle(const QString &title)
{
    // Chosen by the user: Away goes out as away (3), not as idle.
    mShellWindows.statusView().setTitle(title, true);
}

// The main window's menu is open while it is the active window: the chat
// window meant is the one active last.
shell::ChatDocument *AppBuddyActionsShell::chatDocumentToSave()
{
    return mShellWindows.chatManager().lastActiveChatDocument();
}

bool AppBuddyActionsShell::hasChatToSave() { return chatDocumentToSave() != nullptr; }

bool AppBuddyActionsShell::saveChat()
{
    shell::ChatDocument *document = chatDocumentToSave();
    // Returns false when no chat window has been active, without calling saveChatAction; otherwise
    // the document's own answer is returned.
    return document && document->saveChatAction();
}

void AppBuddyActionsShell::openMessagePreferences()
{
    shell::PrefsController &prefs = mShellWindows.prefsController();
    // The current user is set before the window is shown, so the message pane shows that user's
    // preferences.
    prefs.setUserID(mController.currentUserID());
    prefs.showWindow();
    prefs.showMessagePane();
}

void AppBuddyActionsShell::reloadPreferences()
{
    shell::PrefsController &prefs = mShellWindows.prefsController();
    prefs.setUserID(mController.currentUserID());
    prefs.readPreferences();
}

void AppBuddyActionsShell::bridgePageCall(const QString &code, const QString &param, int hFlag)
{
    // The third argument is always passed empty; code, param and hFlag go through unchanged.
    mShellWindows.bridgePage().bridgePageCall(code, param, QString(), hFlag);
}

void AppBuddyActionsShell::showBuddyMininook(const PLBuddyPtr &buddy) { mListShell.showBuddyMininook(buddy); }

void AppBuddyActionsShell::showAddBuddyWindow()
{
    // The controller for mSession is switched to its add-buddy tab before it is raised, so the tab
    // is already chosen when the window appears.
    BuddyController *dialog = BuddyController::defaultController(mSession);
    dialog->showAddBuddyTab();
    KCShowWindowInFront(dialog);
    dialog->activateWindow();
}

void AppBuddyActionsShell::showInvitePanel(bool onlineOnly, std::function<void(const QStringList &)> didEnd)
{
    // The panel is parented to the main window, and didEnd is handed over unchanged to run when
    // the panel ends.
    BuddyInviteController::runBuddyInvitePanel(window(), onlineOnly, std::move(didEnd));
}

QWidget *AppBuddyActionsShell::window() { return mController.window(); }

} // namespace parley
