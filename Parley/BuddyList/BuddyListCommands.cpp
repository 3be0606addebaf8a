/*
 * Builds the buddy list's command objects and wires them into the main window. The member order
 * matters: `mShell` is set before the actions and group actions use it, and both exist before
 * `mMenus` is built around them. With a window, the menus fill the Buddy and View menus and the
 * view-type button's pop-up, and three tool buttons are connected. Each chat manager and memo
 * opener is handed to both the actions and the data source, and `missingWindows` reports which of
 * those four slots are still empty.
 */
#include "BuddyListCommands.h"

#include "BuddyListWindow.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/MainWindow.h"

#include <QToolButton>

namespace parley {

BuddyListCommands::BuddyListCommands(BuddyListWindow &list, BuddyActionsShell &actionsShell, BuddySession &session,
                                     shell::MainWindow *window, QObject *parent)
    : QObject(parent),
      mList(list),
      mShell(actionsShell),
      mActions(list.dataSource(), session, mShell),
      mGroups(list.dataSource(), session, mShell),
      mMenus(list.dataSource(), session, mShell, mActions, mGroups)
{
    // A null window builds the commands but installs no menus or buttons.
    if (window) {
        mMenus.fillMainMenus(window->menuAt(shell::MainWindow::BuddyMenu), window->menuAt(shell::MainWindow::ViewMenu));
        shell::BuddyView *view = window->buddyView();
        // With InstantPopup, the view-type button shows the option menu on press instead of firing
        // a click.
        view->viewTypeButton->setMenu(mMenus.optionMenu());
        view->viewTypeButton->setPopupMode(QToolButton::InstantPopup);
        connect(view->addBuddyButton, &QToolButton::clicked, &mActions, &BuddyListActions::addBuddyAction);
        connect(view->addGroupButton, &QToolButton::clicked, &mGroups, [this] { mGroups.addGroupAction(); });
        connect(view->smsButton, &QToolButton::clicked, &mActions, &BuddyListActions::smsAction);
    }
}

BuddyListCommands::~BuddyListCommands() = default;

void BuddyListCommands::setChatManager(ChatManagerInterface *chat)
{
    mActions.setChatManager(chat);
    mList.dataSource().setChatManager(chat);
}

QStringList BuddyListCommands::missingWindows() const
{
    const BuddyListDataSource &rows = mList.dataSource();
    // Names each slot that must be set, so the caller can report the empty ones by name.
    const std::pair<const void *, const char *> windows[] = {
        {mActions.chatManager(), "actions.chatManager"},
        {mActions.memoWindows(), "actions.memoWindows"},
        {rows.chatManager(), "dataSource.chatManager"},
        {rows.memoWindows(), "dataSource.memoWindows"},
    };
    QStringList missing;
    // Only empty slots are listed, so a fully wired list gives an empty result.
    for (const auto &[installed, name] : windows)
        if (!installed)
            missing << QLatin1String(name);
    return missing;
}

void BuddyListCommands::setMemoWindows(MemoWindowOpener *memos)
{
    mActions.setMemoWindows(memos);
    mList.dataSource().setMemoWindows(memos);
}

} // namespace parley
