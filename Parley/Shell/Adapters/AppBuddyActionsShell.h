#pragma once

// The buddy list commands' view of the messenger: the shell's installed
// windows (status view, chat windows, preferences, bridge page), the main
// window, the add-buddy window and the invite panel.

#include "BuddyList/BuddyActionsShell.h"

namespace parley {

class BuddyListShell;
class BuddySession;

namespace shell {
class AppController;
class ChatDocument;
class ShellWindows;
}

class AppBuddyActionsShell final : public BuddyActionsShell
{
public:
    // Not owned; each outlives this object. `windows`: where the shell's
    // windows are found; `session` is the add-buddy window's.
    AppBuddyActionsShell(shell::ShellWindows &windows, shell::AppController &controller, BuddyListShell &listShell,
                         BuddySession &session)
        : mShellWindows(windows), mController(controller), mListShell(listShell), mSession(session)
    {
    }

    QString statusTitle() override;
    void setStatusTitle(const QString &title) override;
    bool hasChatToSave() override;
    bool saveChat() override;
    void openMessagePreferences() override;
    void reloadPreferences() override;
    void bridgePageCall(const QString &code, const QString &param, int hFlag) override;
    void showBuddyMininook(const PLBuddyPtr &buddy) override;
    void showAddBuddyWindow() override;
    void showInvitePanel(bool onlineOnly, std::function<void(const QStringList &)> didEnd) override;
    QWidget *window() override;

private:
    shell::ChatDocument *chatDocumentToSave();

    shell::ShellWindows &mShellWindows;
    shell::AppController &mController;
    BuddyListShell &mListShell;
    BuddySession &mSession;
};

} // namespace parley
