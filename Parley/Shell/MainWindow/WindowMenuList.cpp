/*
 * Lists the application's windows in the Window menu, recomputed each time the menu is about to
 * open. rebuild() removes and deletes the actions it added the last time, asks entries() for the
 * current list, and adds one action per entry. Triggering an action calls showWindow() with a
 * guarded pointer. entries() puts chat windows first, in the chat manager's order, then the other
 * visible, titled top-level windows sorted by title. The menu's other items are never touched,
 * because only actions held in mEntries are removed.
 */
#include "WindowMenuList.h"

#include "KCMenuTitle.h"
#include "KCWindowFront.h"
#include "Shell/Windows/ChatDocument.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/ShellWindows.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QMenu>
#include <QSet>
#include <QWidget>

#include <algorithm>

namespace parley::shell {

namespace {

// Windows of their own that a user picks from a menu: not notices, palettes,
// pop-ups or tool tips.
bool isListedKind(const QWidget *widget)
{
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

// Parented to the menu, so the list is destroyed along with it.
WindowMenuList::WindowMenuList(ShellWindows &windows, QMenu *menu, QWidget *mainWindow)
    : QObject(menu), mShellWindows(windows), mMenu(menu), mMainWindow(mainWindow)
{
    // Nothing tracks windows between openings; the list reflects the windows only as they are at
    // the moment the menu shows.
    connect(menu, &QMenu::aboutToShow, this, &WindowMenuList::rebuild);
}

QList<WindowMenuList::Entry> WindowMenuList::entries() const
{
    const QWidget *mainWindow = mMainWindow;
    QList<Entry> list;
    // Holds every chat window, shown or hidden, so the second loop never lists one again as an
    // ordinary window.
    QSet<const QWidget *> chats;
    for (ChatDocument *document : mShellWindows.chatManager().chatDocumentList()) {
        QWidget *window = document ? document->window() : nullptr;
        if (!window)
            continue;
        chats.insert(window);
        if (window->isVisible()) {
            list.append({window, KCMenuTitle(window->windowTitle())});
        } else if (document->isExistNewMessage()) {
            // Hidden with lines the user has not seen: the bullet and how many.
            const int unread = qMax(1, document->unviewedCount());
            // A document flagged as new but with an unviewed count of 0 still shows (1). A hidden
            // chat titled Team with 3 unread lines reads as the bullet, then "Team (3)".
            list.append({window, QStringLiteral("\u2022 %1 (%2)").arg(KCMenuTitle(window->windowTitle())).arg(unread)});
        }
    }
    // Sorted apart from the chats so the chats keep the manager's order.
    QList<Entry> others;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // A window with a fixed item of its own (the transfer window) is listed there only.
        if (widget == mainWindow || chats.contains(widget) || !widget->isVisible() || !isListedKind(widget)
            || widget->windowTitle().isEmpty() || widget->property(kHasFixedMenuItem).toBool())
            continue;
        others.append({widget, KCMenuTitle(widget->windowTitle())});
    }
    // Compares titles by the default locale's rules rather than by code points.
    QCollator collator;
    std::sort(others.begin(), others.end(),
              [&collator](const Entry &a, const Entry &b) { return collator.compare(a.title, b.title) < 0; });
    return list + others;
}

void WindowMenuList::showWindow(QWidget *window)
{
    if (!window)
        return;
    // Only the first document owning this window gets its own showing step. Non-chat windows skip
    // this loop and are just brought forward.
    for (ChatDocument *document : mShellWindows.chatManager().chatDocumentList()) {
        if (document && document->window() == window) {
            document->showWindow();
            break;
        }
    }
    KCShowWindowInFront(window);
    window->activateWindow();
}

void WindowMenuList::rebuild()
{
    // std::as_const keeps the list from detaching while it is iterated.
    for (QAction *action : std::as_const(mEntries)) {
        mMenu->removeAction(action);
        // The actions are owned by the menu, so without deleting them old entries would pile up
        // until the menu itself goes.
        delete action;
    }
    mEntries.clear();
    for (const Entry &entry : entries()) {
        auto *action = new QAction(entry.title, mMenu);
        // A window destroyed after the menu was built leaves this pointer null. Its action then
        // reaches showWindow's null check and does nothing.
        const QPointer<QWidget> target = entry.window;
        connect(action, &QAction::triggered, this, [this, target] { showWindow(target); });
        mMenu->addAction(action);
        mEntries.append(action);
    }
}

} // namespace parley::shell
