#pragma once

// The buddy list's menus and commands installed in the messenger: the
// actions on the application's session, the menus in the outline and the
// menu bar and the buddy view's tool buttons. Made once at start-up after the
// buddy list, with the shell and session it is given.

#include "BuddyActionsShell.h"
#include "BuddyGroupActions.h"
#include "BuddyListActions.h"
#include "BuddyListMenus.h"

#include <QObject>

namespace parley {

class BuddyListWindow;
class ChatManagerInterface;
class MemoWindowOpener;

class BuddySession;

namespace shell {
class MainWindow;
}

class BuddyListCommands final : public QObject
{
    Q_OBJECT

public:
    // `window`: the main window whose menus and buddy view get the commands
    // (none when null). `actionsShell` and `session` outlive this object.
    BuddyListCommands(BuddyListWindow &list, BuddyActionsShell &actionsShell, BuddySession &session,
                      shell::MainWindow *window, QObject *parent = nullptr);
    ~BuddyListCommands() override;

    void setChatManager(ChatManagerInterface *chat);
    void setMemoWindows(MemoWindowOpener *memos);
    // The windows not installed yet (chat, memo), where the menus and the
    // rows would do nothing.
    QStringList missingWindows() const;

    BuddyListActions &actions() { return mActions; }
    BuddyGroupActions &groups() { return mGroups; }
    BuddyListMenus &menus() { return mMenus; }

private:
    BuddyListWindow &mList;
    BuddyActionsShell &mShell;
    BuddyListActions mActions;
    BuddyGroupActions mGroups;
    BuddyListMenus mMenus;
};

} // namespace parley
