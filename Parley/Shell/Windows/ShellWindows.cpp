#include "ShellWindows.h"

#include "AnimiconManager.h"
#include "BridgePage.h"
#include "BuddyListDataSource.h"
#include "BuddyListManager.h"
#include "BuddyRequestController.h"
#include "ChatDocument.h"
#include "ChatManager.h"
#include "DesktopNotices.h"
#include "DockManager.h"
#include "KCStatusView.h"
#include "MessageWindowManager.h"
#include "PlugInManager.h"
#include "PrefsController.h"
#include "SessionManagerWindow.h"
#include "ToasterManager.h"
#include "TransferController.h"
#include "UpdateManager.h"

#include "Log.h"

namespace parley::shell {

namespace {

// The stand-ins: they do nothing and answer "nothing there", except the
// status view, which keeps its title so that the shell can read back what it
// showed (the title saved before sleep).
struct NullBuddyListDataSource final : BuddyListDataSource {
    // Every call is dropped: nothing reloads or expands, and the login-completed flag is not kept
    // anywhere.
    void reloadBuddyData(bool) override {}
    void setIsLoginCompleted(bool) override {}
    void expandAllItems(bool) override {}
};
struct NullBuddyListManager final : BuddyListManager {
    // Every entry maps to a null buddy pointer, so callers must handle a missing buddy; the type 0
    // is the plain list, and the status map is empty.
    PLBuddyPtr buddyForBuddyDict(const QVariantMap &) override { return {}; }
    int buddyListType() override { return 0; }
    QVariantMap allBuddyList() override { return {}; }
    void clearOrButtonX() override {}
};
// The virtual defaults stay in force, so the lost-line and sleep closes end in
// closeAllChatDocumentsWithoutAsking, which does nothing here, and isKeptOpen answers false.
struct NullChatManager final : ChatManager {
    ChatDocument *chatDocumentForBuddyIDs(const QStringList &) override { return nullptr; }
    QString getChatText(const QString &) override { return {}; }
    void closeChatRoom(const QString &) override {}
    void saveChatMessages() override {}
    QList<ChatDocument *> visibleChatDocumentList() override { return {}; }
    QList<ChatDocument *> chatDocumentList() override { return {}; }
    void closeAllChatDocuments() override {}
    void closeAllChatDocumentsWithoutAsking() override {}
    void activeNewMessageChatRoom() override {}
    // No room is opened; callers get null, as when no chat is available.
    ChatDocument *openChatRoom(const QStringList &) override { return nullptr; }
    void reset() override {}
};
// The hold, release and keep calls keep their empty defaults, and holdsWrittenMemos() answers
// false.
struct NullMessageWindowManager final : MessageWindowManager {
    void createReceiveMessageWindowWithInfo(const QVariantMap &) override {}
    void setCookie(const QString &, const QString &) override {}
};
struct NullTransferController final : TransferController {
    void showWindow() override {}
    void reset() override {}
};
struct NullBuddyRequestController final : BuddyRequestController {
    void showBuddyRequestWindow(const QString &, const QString &, const QString &) override {}
    void close() override {}
};
struct TitleOnlyStatusView final : KCStatusView {
    QString title() override { return mTitle; }
    void setTitle(const QString &title) override { setTitle(title, false); }
    void setTitle(const QString &title, bool isSelected) override
    {
        mTitle = title;
        mSelected = isSelected;
    }
    bool isUserSelected() override { return mSelected; }
    // There is no menu; callers get null.
    QMenu *menu() override { return nullptr; }
    QString mTitle;
    bool mSelected = false;
};
struct NullAnimiconManager final : AnimiconManager {
    void updateAnimicon() override {}
};
struct NullDockManager final : DockManager {
    // Null here means no open chats, and dockIconBounce keeps its empty default.
    QMenu *dockMenu() override { return nullptr; }
    void dockIconUpdate() override {}
};
struct NullToasterManager final : ToasterManager {
    void showToasterWindow(const QString &, const QString &, const QString &, QWidget *, const QString &,
                           const QVariantMap &) override
    {
    }
    void showToasterWindow(const QString &, const QVariantMap &) override {}
    // No widget counts as a toast window, so none is treated as one.
    bool isToastWindow(const QWidget *) override { return false; }
    void reset() override {}
};
// Only the five pure calls are overridden. Every other page keeps the base's empty body, and
// bridgePageUrl() answers an empty string.
struct NullBridgePage final : BridgePage {
    void bridgePageCall(const QString &, const QString &, const QString &, int) override {}
    void removeBridgeFile() override {}
    void showCertFAQ() override {}
    void showVelaJoin(bool) override {}
    void showVelaFindID(bool) override {}
};
struct NullPrefsController final : PrefsController {
    void showWindow() override {}
    // Reports the window as closed. closeAtQuit falls to the base, which calls this close() and so
    // does nothing.
    bool isWindowVisible() override { return false; }
    void close() override {}
    void setUserID(const QString &) override {}
    void readPreferences() override {}
};
// The list queries keep the base defaults (no entries, empty maps, false), and afterPlugInEnds
// calls its callback at once.
struct NullPlugInManager final : PlugInManager {
    void loadPlugInFromLocal(const QString &) override {}
    void reset() override {}
};
struct NullUpdateManager final : UpdateManager {
    void checkVersion() override {}
};
struct NullSessionManagerWindow final : SessionManagerWindow {
    // Never available, since showWindow() makes no window here.
    bool isAvailable() override { return false; }
    void showWindow() override {}
    void loadSetting() override {}
    void removeAllList() override {}
    void addList(const QString &, const QString &, const QString &, const QString &, const QString &,
                 const QString &) override
    {
    }
    void reloadSessionList() override {}
};
struct NullDesktopNotices final : DesktopNotices {
    void notify(const DesktopNotice &) override {}
};

} // namespace

// One of each stand-in, per registry: what one registry's stand-in keeps
// (the status view's title) no other registry sees.
struct ShellWindows::StandIns {
    NullBuddyListDataSource buddyListDataSource;
    NullBuddyListManager buddyListManager;
    NullChatManager chatManager;
    NullMessageWindowManager messageWindowManager;
    NullTransferController transferController;
    // This is the only field whose contents differ between registries; the others hold no state.
    TitleOnlyStatusView statusView;
    NullAnimiconManager animiconManager;
    NullDockManager dockManager;
    NullToasterManager toasterManager;
    NullBridgePage bridgePage;
    NullPrefsController prefsController;
    NullPlugInManager plugInManager;
    NullUpdateManager updateManager;
    NullSessionManagerWindow sessionManagerWindow;
    NullDesktopNotices desktopNotices;
};

ShellWindows::ShellWindows() : mStandIns(std::make_unique<StandIns>()) {}

ShellWindows::~ShellWindows() = default;

// A stand-in answering means the program forgot to install a service: said
// once per service, so that the log shows the wiring fault.
void ShellWindows::sayStandInAnswers(const char *name)
{
    // The name becomes the remembered key. A name already in mSaid returns early, so the second
    // and later calls for "chatManager" log nothing.
    const QString service = QLatin1String(name);
    if (mSaid.contains(service))
        return;
    mSaid << service;
    plLog(QStringLiteral("no %1 is installed; a stand-in that does nothing answers").arg(service));
}

BuddyListDataSource &ShellWindows::buddyListDataSource()
{
    return installedOr(mBuddyListDataSource, mStandIns->buddyListDataSource, "buddyListDataSource");
}

BuddyListManager &ShellWindows::buddyListManager()
{
    return installedOr(mBuddyListManager, mStandIns->buddyListManager, "buddyListManager");
}

ChatManager &ShellWindows::chatManager()
{
    return installedOr(mChatManager, mStandIns->chatManager, "chatManager");
}

MessageWindowManager &ShellWindows::messageWindowManager()
{
    return installedOr(mMessageWindowManager, mStandIns->messageWindowManager, "messageWindowManager");
}

TransferController &ShellWindows::transferController()
{
    return installedOr(mTransferController, mStandIns->transferController, "transferController");
}

KCStatusView &ShellWindows::statusView()
{
    return installedOr(mStatusView, mStandIns->statusView, "statusView");
}

AnimiconManager &ShellWindows::animiconManager()
{
    return installedOr(mAnimiconManager, mStandIns->animiconManager, "animiconManager");
}

DockManager &ShellWindows::dockManager()
{
    return installedOr(mDockManager, mStandIns->dockManager, "dockManager");
}

ToasterManager &ShellWindows::toasterManager()
{
    return installedOr(mToasterManager, mStandIns->toasterManager, "toasterManager");
}

BridgePage &ShellWindows::bridgePage()
{
    return installedOr(mBridgePage, mStandIns->bridgePage, "bridgePage");
}

PrefsController &ShellWindows::prefsController()
{
    return installedOr(mPrefsController, mStandIns->prefsController, "prefsController");
}

PlugInManager &ShellWindows::plugInManager()
{
    return installedOr(mPlugInManager, mStandIns->plugInManager, "plugInManager");
}

UpdateManager &ShellWindows::updateManager()
{
    return installedOr(mUpdateManager, mStandIns->updateManager, "updateManager");
}

SessionManagerWindow &ShellWindows::sessionManagerWindow()
{
    return installedOr(mSessionManagerWindow, mStandIns->sessionManagerWindow, "sessionManagerWindow");
}

DesktopNotices &ShellWindows::desktopNotices()
{
    return installedOr(mDesktopNotices, mStandIns->desktopNotices, "desktopNotices");
}

std::unique_ptr<BuddyRequestController> ShellWindows::makeBuddyRequestController()
{
    // An installed factory makes a new controller on each call, and the caller owns it.
    if (mBuddyRequestFactory)
        return mBuddyRequestFactory();
    sayStandInAnswers("buddyRequestFactory");
    return std::make_unique<NullBuddyRequestController>();
}

QStringList ShellWindows::standIns() const
{
    // Each entry pairs whether the service is installed with its name, in the order the result
    // lists them. The factory counts as installed when its std::function is non-empty.
    const std::pair<bool, const char *> services[] = {
        {mBuddyListDataSource != nullptr, "buddyListDataSource"},
        {mBuddyListManager != nullptr, "buddyListManager"},
        {mChatManager != nullptr, "chatManager"},
        {mMessageWindowManager != nullptr, "messageWindowManager"},
        {mTransferController != nullptr, "transferController"},
        {mStatusView != nullptr, "statusView"},
        {mAnimiconManager != nullptr, "animiconManager"},
        {mDockManager != nullptr, "dockManager"},
        {mToasterManager != nullptr, "toasterManager"},
        {mBridgePage != nullptr, "bridgePage"},
        {mPrefsController != nullptr, "prefsController"},
        {mPlugInManager != nullptr, "plugInManager"},
        {mUpdateManager != nullptr, "updateManager"},
        {mSessionManagerWindow != nullptr, "sessionManagerWindow"},
        {mDesktopNotices != nullptr, "desktopNotices"},
        {bool(mBuddyRequestFactory), "buddyRequestFactory"},
    };
    QStringList missing;
    // For example, with only chatManager and the factory missing, the result is {"chatManager",
    // "buddyRequestFactory"}; with everything installed it is empty.
    for (const auto &[installed, name] : services)
        if (!installed)
            missing << QLatin1String(name);
    return missing;
}

} // namespace parley::shell
