#pragma once

// The one main window: its content view shows the login view or the buddy
// view, and its menu bar holds the application's menus (the sixth, the
// window menu, takes the plug-ins' items). Closing it only hides it. It wears
// the kit's skin, and Escape there does what its close button does.

#include "KCCustomWindow.h"

#include <QPoint>

#include <optional>

class QAction;
class QMenu;

namespace parley::shell {

class BuddyView;
class LoginView;
class ShellWindows;

class MainWindow : public KCCustomWindow
{
    Q_OBJECT

public:
    // Menus in menu-bar order.
    enum MenuIndex { ParleyMenu = 0, FileMenu, EditMenu, BuddyMenu, ViewMenu, WindowMenu, HelpMenu, MenuCount };

    // `windows`: where the Window menu finds the chat windows (outliving the window).
    explicit MainWindow(ShellWindows &windows, QWidget *parent = nullptr);

    LoginView *loginView() const { return mLoginView; }
    BuddyView *buddyView() const { return mBuddyView; }
    // Shows one of the two views in the content view.
    void showLoginView();
    void showBuddyView();
    bool isShowingBuddyView() const;

    QMenu *menuAt(MenuIndex index) const;
    // Shown again after it was hidden, the window asks for the place it had.
    void setVisible(bool visible) override;
    // Localized menu titles and item texts.
    void buildLocalizedMenus();

    QAction *aboutAction;
    QAction *preferencesAction;
    QAction *quitAction;
    QAction *logoutAction;
    QAction *closeWindowAction;
    QAction *minimizeAction;
    QAction *mainWindowAction;
    QAction *transferAction;
    // The Help menu: the service's pages, then the portal's home pages.
    QAction *parleyHomeAction;
    QAction *parleyFAQAction;
    QAction *parleyHottipAction;
    QAction *parleyHelpAction;
    QAction *parleyMininookAction;
    QAction *velaComHomeAction;
    QAction *orchardHomeAction;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    LoginView *mLoginView;
    BuddyView *mBuddyView;
    QList<QMenu *> mMenus;
    // Where the window was when it was last hidden.
    std::optional<QPoint> mHiddenAt;
};

} // namespace parley::shell
