#pragma once

// The memo windows' view of the messenger: the application controller's
// session facade, memo count and user, the shell's pop-up notices and
// preferences window, the desktop notices and the memo sound.

#include "Memo/MemoServices.h"

#include <functional>

namespace parley {

class PLParleySession;

namespace shell {
class AppController;
class ShellWindows;
class UrlOpener;
}

class AppMemoServices final : public MemoServices
{
public:
    // `windows` and `controller` outlive this object: where the pop-up
    // notices, the preferences and the bridge page are found, and the
    // messenger's session and user; `opener`: where links open (the
    // desktop's browser when null).
    AppMemoServices(shell::ShellWindows &windows, shell::AppController &controller, shell::UrlOpener *opener = nullptr)
        : mShellWindows(windows), mController(controller), mOpener(opener)
    {
    }

    bool sendNote(PLNote &note) override;
    bool requestRelMemo(const QString &cookie, int lastSequence, int count, bool isSend) override;
    bool getMemo(const QString &cookie) override;
    PLPendingRequests *awaitedReplies() override;
    QString currentUserID() override;
    bool isQuitting() override;
    void incMemoCount() override;
    void showToaster(const QString &name, const QString &text, const QVariantMap &memo) override;
    void notifyDesktop(const QString &title, const QString &description, const QVariantMap &memo) override;
    void playMemoSound() override;
    void openNotificationPreferences() override;
    void reloadPreferences() override;
    void openUrl(const QString &url) override;
    QString bridgePageUrl() override;

private:
    PLParleySession *facade();
    shell::ShellWindows &mShellWindows;
    shell::AppController &mController;
    shell::UrlOpener *mOpener;
};

} // namespace parley
