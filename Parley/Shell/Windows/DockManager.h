#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

class QMenu;

namespace parley::shell {

// The tray icon, its badge and menu.
class DockManager
{
public:
    virtual ~DockManager() = default;
    // A new menu of the open chats (the caller owns it); null: none.
    virtual QMenu *dockMenu() = 0;
    // Redraws the icon with or without the unread badge.
    virtual void dockIconUpdate() = 0;
    // Asks for the user's attention every 1.5 s while chats hold unread
    // messages (a message arrived); starts nothing when it runs already.
    virtual void dockIconBounce() {}
};

} // namespace parley::shell
