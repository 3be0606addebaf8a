#include "TrayDockManager.h"

#include "DockBadge.h"
#include "ImageRegistry.h"
#include "KCMenuTitle.h"
#include "Utils/KCUtilities.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/ShellWindows.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace parley::shell {

namespace {

} // namespace

TrayDockManager::TrayDockManager(ShellWindows &windows, std::function<QWidget *()> mainWindow,
                                 std::function<void()> reopen, const QDBusConnection &bus, std::function<void()> quit)
    : mShellWindows(windows), mMainWindow(std::move(mainWindow)), mReopen(std::move(reopen)), mQuit(std::move(quit)),
      mLauncherEntry(bus)
{
    mDockIconTimer.setInterval(kAttentionMilliseconds);
    connect(&mDockIconTimer, &QTimer::timeout, this, &TrayDockManager::dockIconBounceTimer);
    mIconImage = ImageRegistry::image(QStringLiteral("icon"));
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        mTrayMenu = std::make_unique<QMenu>();
        connect(mTrayMenu.get(), &QMenu::aboutToShow, this, [this] { fillDockMenu(mTrayMenu.get()); });
        mTrayIcon = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(mIconImage)));
        mTrayIcon->setToolTip(KCLocalizedString(QStringLiteral("ParleyTitle")));
        mTrayIcon->setContextMenu(mTrayMenu.get());
        connect(mTrayIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                if (mReopen)
                    mReopen();
            }
        });
        mTrayIcon->show();
    }
}

TrayDockManager::~TrayDockManager()
{
    mDockIconTimer.stop();
    if (mTrayIcon)
        mTrayIcon->hide();
}

int TrayDockManager::newMessageCount() const
{
    int count = 0;
    // The icon is first drawn before the chat windows are installed.
    if (!mShellWindows.hasChatManager())
        return count;
    for (ChatDocument *document : mShellWindows.chatManager().chatDocumentList()) {
        if (document && document->isExistNewMessage())
            ++count;
    }
    return count;
}

void TrayDockManager::setApplicationIcon(const QImage &image)
{
    mIconImage = image;
    const QIcon icon(QPixmap::fromImage(image));
    if (mTrayIcon)
        mTrayIcon->setIcon(icon);
    if (QWidget *window = mMainWindow ? mMainWindow() : nullptr)
        window->setWindowIcon(icon);
}

void TrayDockManager::dockIconUpdate()
{
    const int count = newMessageCount();
    // Every unseen line asks; a new icon for the same count would only fill
    // the pixmap caches (a burst of lines grew the process by megabytes).
    if (count != mBadgeCount) {
        mBadgeCount = count;
        setApplicationIcon(DockBadge::compose(ImageRegistry::image(QStringLiteral("icon")),
                                              ImageRegistry::image(QStringLiteral("DockNewMessageBackground")), count));
    }
    mLauncherEntry.update(count, count > 0, count > 0 && isBouncing());
}

void TrayDockManager::dockIconBounce()
{
    if (mDockIconTimer.isActive())
        return;
    dockIconUpdate();
    mDockIconTimer.start();
}

void TrayDockManager::dockIconBounceTimer()
{
    const int count = newMessageCount();
    setApplicationIcon(mIconImage);
    if (count < 1) {
        mDockIconTimer.stop();
        mLauncherEntry.update(0, false, false);
        return;
    }
    ++mAttentionRequests;
    if (QWidget *window = mMainWindow ? mMainWindow() : nullptr)
        QApplication::alert(window);
    dockIconUpdate();
}

QMenu *TrayDockManager::dockMenu()
{
    auto *menu = new QMenu;
    fillDockMenu(menu);
    return menu;
}

void TrayDockManager::fillDockMenu(QMenu *menu)
{
    menu->clear();
    QAction *title = menu->addAction(KCLocalizedString(QStringLiteral("ChatListMenuTitle")));
    const QList<ChatDocument *> documents = mShellWindows.chatManager().chatDocumentList();
    // With no chat open the title leads nowhere: shown, but not a dead item.
    title->setEnabled(!documents.isEmpty());
    if (!documents.isEmpty()) {
        auto *chats = new QMenu(menu);
        for (ChatDocument *document : documents) {
            QWidget *window = document ? document->window() : nullptr;
            if (!window)
                continue;
            // Each entry keeps its own window: once that chat is gone, the entry
            // does nothing rather than open whichever chat took its place.
            QAction *entry = chats->addAction(KCMenuTitle(window->windowTitle()));
            const QPointer<QWidget> target(window);
            connect(entry, &QAction::triggered, this, [this, target] { showChatWindow(target); });
        }
        title->setMenu(chats);
    }
    menu->addSeparator();
    QAction *show = menu->addAction(KCLocalizedString(QStringLiteral("TrayShowParley")));
    connect(show, &QAction::triggered, this, [this] {
        if (mReopen)
            mReopen();
    });
    if (mQuit) {
        QAction *quit = menu->addAction(KCLocalizedString(QStringLiteral("Quit")));
        // Queued: the quit may ask, and the menu is still closing.
        connect(quit, &QAction::triggered, this, [this] { mQuit(); }, Qt::QueuedConnection);
    }
}

void TrayDockManager::showChatWindow(const QPointer<QWidget> &window)
{
    if (!window)
        return;
    for (ChatDocument *document : mShellWindows.chatManager().chatDocumentList()) {
        if (document && document->window() == window) {
            document->showWindow();
            window->raise();
            window->activateWindow();
            return;
        }
    }
}

} // namespace parley::shell
