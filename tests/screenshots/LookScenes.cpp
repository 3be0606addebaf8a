// The main window's look in use: the own-status band under the mouse with
// the longest status title, the news marks on the portal buttons, and the
// Window menu listing the open windows (a hidden chat with unread lines
// among them).
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/KCStatusViewWidget.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Windows/ChatDocument.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/MainWindow/WindowMenuList.h"
#include "ImageRegistry.h"
#include "ScreenshotScenes.h"
#include "Utils/KCUtilities.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace parley::screenshots {

namespace {

using parley::localized::text;

// A chat of the scene's own, kept hidden with three unread lines.
struct HiddenChat final : shell::ChatDocument {
    // Gives the chat's widget a title; showWindow below does nothing, so that widget stays hidden
    // for the whole scene.
    HiddenChat() { widget.setWindowTitle(sample(QStringLiteral("최민지"), QStringLiteral("Minji Choi"))); }
    void showWindow() override {}
    QWidget *window() override { return &widget; }
    // Reports new lines on every call, with a fixed unviewed count of three, whatever happens in
    // the scene.
    bool isExistNewMessage() override { return true; }
    int unviewedCount() override { return 3; }
    QWidget widget;
};

// A chat manager holding only the one hidden chat: chatDocumentList returns it while
// visibleChatDocumentList stays empty, so it counts among the chats but not among the visible
// ones. Looking up or opening a chat yields nullptr, and every other call does nothing.
struct SceneChats final : shell::ChatManager {
    shell::ChatDocument *chatDocumentForBuddyIDs(const QStringList &) override { return nullptr; }
    QString getChatText(const QString &) override { return {}; }
    void closeChatRoom(const QString &) override {}
    void saveChatMessages() override {}
    QList<shell::ChatDocument *> visibleChatDocumentList() override { return {}; }
    QList<shell::ChatDocument *> chatDocumentList() override { return {&chat}; }
    void closeAllChatDocuments() override {}
    void closeAllChatDocumentsWithoutAsking() override {}
    void activeNewMessageChatRoom() override {}
    shell::ChatDocument *openChatRoom(const QStringList &) override { return nullptr; }
    void reset() override {}
    HiddenChat chat;
};

// Lays the shots out left to right, each top-aligned in a label owned by the panel; the caller
// takes ownership of the panel, and an empty list gives an empty panel.
QWidget *pictures(const QList<QPixmap> &shots)
{
    auto *panel = new QWidget;
    auto *row = new QHBoxLayout(panel);
    for (const QPixmap &shot : shots) {
        auto *label = new QLabel(panel);
        label->setPixmap(shot);
        row->addWidget(label, 0, Qt::AlignTop);
    }
    return panel;
}

} // namespace

const bool mainWindowInUse = registerScene(QStringLiteral("shell-main-window-in-use"), [] {
    auto *window = new shell::MainWindow(sceneWindows());
    shell::BuddyView *view = window->buddyView();
    // The status widget is created here and handed to the view so its title and hover state can be
    // driven directly below.
    auto *status = new shell::KCStatusViewWidget;
    view->setStatusWidget(status);
    status->setTitle(text("AppearOffline"), true);
    view->setStatusImage(QStringLiteral("32x32_offline"));
    view->nickNameView->setText(sample(QStringLiteral("앨리"), QStringLiteral("Ally")));
    view->mailButton->setText(QStringLiteral("3"));
    view->mailButton->setIcon(ImageRegistry::pixmap(QStringLiteral("20x15_mailNew")));
    view->memoButton->setText(QStringLiteral("0"));
    view->homeButton->setIcon(ImageRegistry::pixmap(QStringLiteral("GoHomeButtonNew")));
    window->showBuddyView();
    window->resize(260, 420);
    window->show();
    // A synthetic enter event at local point (20, 8), with its global position mapped through the
    // widget, puts the band into its under-mouse state without a real cursor.
    QEnterEvent enter(QPointF(20, 8), QPointF(20, 8), status->mapToGlobal(QPointF(20, 8)));
    QApplication::sendEvent(status, &enter);

    // The Window menu with a memo, the transfer window and a hidden chat.
    SceneChats chats;
    // chats lives on this lambda's stack, so the pointer is cleared again before returning;
    // otherwise the shared windows object would keep a manager that no longer exists.
    sceneWindows().setChatManager(&chats);
    // memo and transfer are plain top-level widgets shown only so that open windows exist when the
    // menu is filled; both are destroyed when the lambda returns.
    QWidget memo;
    memo.setWindowTitle(sample(QStringLiteral("점심 약속"), QStringLiteral("Lunch plans")));
    memo.show();
    QWidget transfer;
    transfer.setWindowTitle(text("MenuTransfer"));
    transfer.show();
    QMenu *menu = window->menuAt(shell::MainWindow::WindowMenu);
    // Emitting aboutToShow by hand runs whatever is connected to it before the menu is popped up
    // and grabbed.
    emit menu->aboutToShow();
    menu->popup(QPoint(0, 0));
    const QPixmap menuPicture = menu->grab();
    menu->hide();
    sceneWindows().setChatManager(nullptr);
    const QPixmap windowPicture = window->grab();
    // Both pictures are taken by now, so the window can be deleted; the returned panel holds only
    // the pixmaps.
    delete window;
    return pictures({windowPicture, menuPicture});
});

} // namespace parley::screenshots
