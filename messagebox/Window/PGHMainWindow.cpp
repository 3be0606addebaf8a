/*
 * Builds the message box window: two PGHBoxView tabs switched by a pair of checkable buttons, a
 * matching stack of tool bars, the menus and context menus, and a status line for store upgrades.
 * Every action is created once in buildActions and kept in mActions by PGHWindowAction. The
 * handlers act on currentDataSource(), so they follow whichever tab changeTab last picked.
 * validateActions sets enabled states and titles from that source's menu context. It runs on a tab
 * change, on the current source's menuContextChanged, before any menu shows, and when an upgrade
 * starts or ends.
 */
#include "PGHMainWindow.h"

#include "KCToolbarView.h"
#include "PGHBoxToolbar.h"
#include "PGHBoxView.h"
#include "PGHChatDetailPane.h"
#include "PGHChatTreeDataSource.h"
#include "PGHExportFileName.h"
#include "PGHExportWriter.h"
#include "PGHFolderSheet.h"
#include "PGHMemoDetailPane.h"
#include "PGHMemoTreeDataSource.h"

#include "ImageRegistry.h"
#include "KCAlertPresenter.h"
#include "Utils/KCUtilities.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUndoStack>
#include <QVBoxLayout>

namespace pigeonhole {

using parley::KCLocalizedString;

PGHMainWindow::PGHMainWindow(PGHMemoTreeDataSource &memo, PGHChatTreeDataSource &chat, QUndoStack &undo, QWidget *parent)
    : QMainWindow(parent)
    , mMemo(memo)
    , mChat(chat)
    , mUndo(undo)
{
    setObjectName(QStringLiteral("PigeonholeWindow"));
    setWindowTitle(KCLocalizedString(QStringLiteral("Pigeonhole")));
    // Alerts raised by either data source are parented on this window.
    mMemo.setAlertParent(this);
    mChat.setAlertParent(this);

    mMemoDetail = new PGHMemoDetailPane;
    mChatDetail = new PGHChatDetailPane;
    mMemoView = new PGHBoxView(mMemo, mMemoDetail);
    mChatView = new PGHBoxView(mChat, mChatDetail);
    mMemoToolbar = new PGHBoxToolbar(mMemo);
    mChatToolbar = new PGHBoxToolbar(mChat);
    // Both stacks hold memo at index 0 and chat at index 1, so mCurrentBox indexes them directly.
    mToolbars = new QStackedWidget;
    mToolbars->addWidget(mMemoToolbar);
    mToolbars->addWidget(mChatToolbar);
    mBoxes = new QStackedWidget;
    mBoxes->addWidget(mMemoView);
    mBoxes->addWidget(mChatView);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTopBar());
    layout->addWidget(mToolbars);
    layout->addWidget(mBoxes, 1);
    setCentralWidget(central);

    // The order matters: the menus look up actions that buildActions creates, and changeTab below
    // needs both the tab buttons and the actions to exist.
    buildActions();
    buildMenus();
    buildStatusLine();
    // The actions (and so their shortcuts) follow the current tab's selection at once.
    for (PGHBoxDataSource *source : {static_cast<PGHBoxDataSource *>(&mMemo), static_cast<PGHBoxDataSource *>(&mChat)})
        connect(source, &PGHBoxDataSource::menuContextChanged, this, [this, source] {
            // A change in the hidden tab's source is ignored here; changeTab validates again when
            // that tab is shown.
            if (source == &currentDataSource())
                validateActions();
        });
    for (PGHBoxToolbar *bar : {mMemoToolbar, mChatToolbar}) {
        connect(bar, &PGHBoxToolbar::saveClicked, this, &PGHMainWindow::saveMessage);
        connect(bar, &PGHBoxToolbar::deleteClicked, this, [this] { currentDataSource().deleteMessage(); });
        connect(bar, &PGHBoxToolbar::refreshClicked, this, [this] { currentDataSource().refrash(); });
        connect(bar, &PGHBoxToolbar::helpClicked, this, &PGHMainWindow::helpRequested);
    }
    resize(820, 600);
    // Starts on the memo tab, which also runs the first validateActions.
    changeTab(0);
}

QWidget *PGHMainWindow::buildTopBar()
{
    auto *bar = new KCToolbarView;
    bar->setObjectName(QStringLiteral("tabBar"));
    // Each tab button is checkable so its checked state can mark the current tab; changeTab keeps
    // exactly one checked.
    const auto tab = [bar](const char *key, const char *name) {
        auto *b = new QPushButton(KCLocalizedString(QLatin1String(key)), bar);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        b->setMinimumWidth(90);
        // The current tab reads bold.
        b->setStyleSheet(QStringLiteral("QPushButton:checked { font-weight: bold; }"));
        return b;
    };
    mMemoTab = tab("MemoBox", "memoTabButton");
    mChatTab = tab("ChatBox", "chatTabButton");
    connect(mMemoTab, &QPushButton::clicked, this, [this] { changeTab(0); });
    connect(mChatTab, &QPushButton::clicked, this, [this] { changeTab(1); });
    mInfoTop = new QPushButton(bar);
    mInfoTop->setObjectName(QStringLiteral("info_top"));
    mInfoTop->setFlat(true);
    // The box is read when the button is clicked, so the signal carries the tab shown at that
    // moment.
    connect(mInfoTop, &QPushButton::clicked, this, [this] { Q_EMIT webBoxRequested(mCurrentBox); });
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 6, 8, 0);
    layout->setSpacing(2);
    layout->addWidget(mMemoTab);
    layout->addWidget(mChatTab);
    layout->addStretch(1);
    layout->addWidget(mInfoTop);
    return bar;
}

void PGHMainWindow::changeTab(int box)
{
    // Any value other than 0 selects the chat tab; changeTab(5) sets mCurrentBox to 1.
    mCurrentBox = box == 0 ? 0 : 1;
    mMemoTab->setChecked(mCurrentBox == 0);
    mChatTab->setChecked(mCurrentBox == 1);
    const QString image = mCurrentBox == 0 ? QStringLiteral("btn_go_memo") : QStringLiteral("btn_go_dialog");
    // When the image is missing the pixmap is null. The button then shows the localised text, with
    // an empty icon size.
    const QPixmap pixmap = ImageRegistry::pixmap(image);
    mInfoTop->setIcon(pixmap);
    // The icon size is the pixmap's size divided by its device pixel ratio: 64×40 pixels at ratio
    // 2 give 32×20.
    mInfoTop->setIconSize(pixmap.isNull() ? QSize() : pixmap.deviceIndependentSize().toSize());
    mInfoTop->setText(pixmap.isNull() ? KCLocalizedString(mCurrentBox == 0 ? QStringLiteral("webMemoBox")
                                                                           : QStringLiteral("webChatBox"))
                                      : QString());
    mToolbars->setCurrentIndex(mCurrentBox);
    mBoxes->setCurrentIndex(mCurrentBox);
    validateActions();
}

PGHBoxDataSource &PGHMainWindow::currentDataSource()
{
    return mCurrentBox == 0 ? static_cast<PGHBoxDataSource &>(mMemo) : static_cast<PGHBoxDataSource &>(mChat);
}

void PGHMainWindow::addAction(PGHWindowAction which, const char *key, const QKeySequence &shortcut,
                              std::function<void()> handler)
{
    // The key is both the localisation key and the object name, so an action can be found by name.
    auto *a = new QAction(KCLocalizedString(QLatin1String(key)), this);
    a->setObjectName(QLatin1String(key));
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    connect(a, &QAction::triggered, this, std::move(handler));
    // action() looks actions up here and returns null for a kind never added.
    mActions.insert(which, a);
}

void PGHMainWindow::buildActions()
{
    using A = PGHWindowAction;
    addAction(A::NewFolder, "newFolder", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), [this] { openCreateFolderPanel(); });
    addAction(A::RenameFolder, "renameFolder", {}, [this] { openRenameFolderPanel(); });
    addAction(A::DeleteFolder, "deleteFolder", {}, [this] { currentDataSource().deleteMessageBox(); });
    addAction(A::ClearBox, "clearBox", {}, [this] { currentDataSource().clearMessageBox(); });
    addAction(A::Export, "export", QKeySequence::Save, [this] { saveMessage(); });
    addAction(A::Delete, "delete", QKeySequence::Delete, [this] { currentDataSource().deleteMessage(); });
    // On the chat tab this does nothing, and validateActions also disables it there.
    addAction(A::Read, "readMemo", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
        if (mCurrentBox == 0)
            mMemo.tableDoubleClickAction();
    });
    addAction(A::WriteMemo, "writeMemo", QKeySequence::New, [this] { Q_EMIT writeMemoRequested(); });
    // Marking read or unread always acts on the memo source, whichever tab is current.
    addAction(A::MarkRead, "tvread", {}, [this] { mMemo.setMessageReadedStatus(); });
    addAction(A::MarkUnread, "tvunread", {}, [this] { mMemo.setMessageUnreadedStatus(); });
    addAction(A::Refresh, "refrash", QKeySequence::Refresh, [this] { currentDataSource().refrash(); });
    addAction(A::Help, "help", QKeySequence::HelpContents, [this] { Q_EMIT helpRequested(); });
    addAction(A::CloseWindow, "closeWindow", QKeySequence::Close, [this] { close(); });
    addAction(A::Quit, "quit", QKeySequence::Quit, [this] { Q_EMIT quitRequested(); });

    // The step's name goes where each language puts it ("읽음 표시 실행 취소",
    // "Undo Mark as Read"), not after the word as QUndoStack's own actions put it.
    addAction(A::Undo, "undo", QKeySequence::Undo, [this] { mUndo.undo(); });
    addAction(A::Redo, "redo", QKeySequence::Redo, [this] { mUndo.redo(); });
    // followUndoStack takes no arguments, so Qt drops the signals' bool and string arguments.
    for (auto changed : {&QUndoStack::canUndoChanged, &QUndoStack::canRedoChanged})
        connect(&mUndo, changed, this, &PGHMainWindow::followUndoStack);
    for (auto changed : {&QUndoStack::undoTextChanged, &QUndoStack::redoTextChanged})
        connect(&mUndo, changed, this, &PGHMainWindow::followUndoStack);
    // The signals only fire on a change, so the starting state is set once here.
    followUndoStack();
    // The qualified call is needed because this class's own addAction hides the base overload.
    // Adding the actions to the window keeps their shortcuts working with the menu bar hidden.
    for (QAction *a : std::as_const(mActions))
        QWidget::addAction(a); // shortcuts work with the menu bar hidden too
}

void PGHMainWindow::followUndoStack()
{
    // A step named "Mark as Read" fills the stepKey string's %1 with that name. An empty step
    // falls back to the plain key.
    const auto follow = [](QAction *a, bool can, const QString &step, const char *key, const char *stepKey) {
        a->setEnabled(can);
        a->setText(step.isEmpty() ? KCLocalizedString(QLatin1String(key))
                                  : KCLocalizedString(QLatin1String(stepKey)).arg(step));
    };
    follow(action(PGHWindowAction::Undo), mUndo.canUndo(), mUndo.undoText(), "undo", "undoStep");
    follow(action(PGHWindowAction::Redo), mUndo.canRedo(), mUndo.redoText(), "redo", "redoStep");
}

void PGHMainWindow::buildMenus()
{
    using A = PGHWindowAction;
    QMenu *file = menuBar()->addMenu(KCLocalizedString(QStringLiteral("menuFile")));
    for (A a : {A::NewFolder, A::RenameFolder, A::DeleteFolder})
        file->addAction(action(a));
    file->addSeparator();
    for (A a : {A::Export, A::Delete, A::ClearBox})
        file->addAction(action(a));
    file->addSeparator();
    file->addAction(action(A::CloseWindow));
    file->addAction(action(A::Quit));
    QMenu *edit = menuBar()->addMenu(KCLocalizedString(QStringLiteral("menuEdit")));
    edit->addAction(action(A::Undo));
    edit->addAction(action(A::Redo));
    QMenu *message = menuBar()->addMenu(KCLocalizedString(QStringLiteral("menuMessage")));
    for (A a : {A::Read, A::WriteMemo, A::MarkRead, A::MarkUnread, A::Refresh})
        message->addAction(action(a));
    QMenu *help = menuBar()->addMenu(KCLocalizedString(QStringLiteral("help")));
    help->addAction(action(A::Help));

    // Context menus: the folder outline's and the table's, one pair per tab.
    for (PGHBoxView *view : {mMemoView, mChatView}) {
        // The context menus are parented on their view. Every menu shares the same QAction
        // objects, so enabling an action changes it in each menu that shows it.
        auto *outlineMenu = new QMenu(view);
        for (A a : {A::NewFolder, A::RenameFolder, A::DeleteFolder, A::ClearBox})
            outlineMenu->addAction(action(a));
        auto *tableMenu = new QMenu(view);
        // Read, MarkRead and MarkUnread appear only in the memo tab's table menu.
        if (view == mMemoView)
            tableMenu->addAction(action(A::Read));
        for (A a : {A::Export, A::Delete})
            tableMenu->addAction(action(a));
        if (view == mMemoView) {
            tableMenu->addSeparator();
            tableMenu->addAction(action(A::MarkRead));
            tableMenu->addAction(action(A::MarkUnread));
        }
        view->setMenus(outlineMenu, tableMenu);
        // The states are refreshed just before a context menu opens, so its items match the
        // current selection.
        connect(outlineMenu, &QMenu::aboutToShow, this, &PGHMainWindow::validateActions);
        connect(tableMenu, &QMenu::aboutToShow, this, &PGHMainWindow::validateActions);
    }
    for (QMenu *menu : {file, edit, message, help})
        connect(menu, &QMenu::aboutToShow, this, &PGHMainWindow::validateActions);
}

void PGHMainWindow::buildStatusLine()
{
    mUpgradeText = new QLabel(KCLocalizedString(QStringLiteral("storeUpgrading")));
    mUpgradeText->setObjectName(QStringLiteral("upgradeText"));
    mUpgradeText->setWordWrap(true);
    mUpgradeStep = new QLabel;
    mUpgradeStep->setObjectName(QStringLiteral("upgradeStep"));
    // How long a step takes is not known: the bar only shows that it goes on.
    mUpgradeBar = new QProgressBar;
    mUpgradeBar->setObjectName(QStringLiteral("upgradeBar"));
    // A 0–0 range makes the bar a busy indicator with no percentage.
    mUpgradeBar->setRange(0, 0);
    mUpgradeBar->setMaximumWidth(160);
    QStatusBar *line = statusBar();
    line->setSizeGripEnabled(false);
    line->addWidget(mUpgradeText, 1);
    line->addPermanentWidget(mUpgradeStep);
    line->addPermanentWidget(mUpgradeBar);
    // The status line stays hidden until showStoreUpgrade.
    line->hide();
}

void PGHMainWindow::showStoreUpgrade(int step, int steps)
{
    // The step text shows only when both numbers are positive; step 2 of 5 fills %1 with 2 and %2
    // with 5. The defaults (0, 0) clear it.
    mUpgradeStep->setText(step > 0 && steps > 0
                              ? KCLocalizedString(QStringLiteral("storeUpgradeStep")).arg(step).arg(steps)
                              : QString());
    statusBar()->show();
    validateActions();
}

void PGHMainWindow::endStoreUpgrade()
{
    statusBar()->hide();
    validateActions();
}

void PGHMainWindow::validateActions()
{
    using A = PGHWindowAction;
    // All the rules below read the current tab's context only.
    const PGHMenuContext context = currentDataSource().menuContext();
    const std::pair<A, PGHMenuAction> ruled[] = {
        {A::NewFolder, PGHMenuAction::CreateFolder}, {A::RenameFolder, PGHMenuAction::RenameFolder},
        {A::DeleteFolder, PGHMenuAction::DeleteFolder}, {A::ClearBox, PGHMenuAction::ClearBox},
        {A::MarkRead, PGHMenuAction::MarkRead}, {A::MarkUnread, PGHMenuAction::MarkUnread},
    };
    for (const auto &[which, rule] : ruled) {
        const PGHMenuState state = PGHMenuValidation::validate(rule, context);
        action(which)->setEnabled(state.enabled);
        // An empty titleKey keeps the action's current text.
        if (!state.titleKey.isEmpty())
            action(which)->setText(KCLocalizedString(state.titleKey));
    }
    // Read is enabled only while the memo tab is current.
    action(A::Read)->setEnabled(mCurrentBox == 0);
    // Deleting changes the store too: off while it is only read.
    action(A::Delete)->setEnabled(!context.readOnly);
    // Both tool bars take the current source's read-only state, including the hidden one;
    // changeTab validates again on a switch.
    for (PGHBoxToolbar *bar : {mMemoToolbar, mChatToolbar})
        bar->deleteButton()->setEnabled(!context.readOnly);
}

void PGHMainWindow::openCreateFolderPanel()
{
    // The sheet deletes itself on close. open() returns at once, so the result is handled in
    // finished. A cancel asks the current source to refrash.
    auto *sheet = new PGHFolderSheet(PGHFolderSheet::Purpose::Create, QString(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet](int result) {
        if (result == QDialog::Accepted)
            currentDataSource().createFolder(sheet->folderName());
        else
            currentDataSource().refrash();
    });
    sheet->open();
}

void PGHMainWindow::openRenameFolderPanel()
{
    PGHBoxDataSource &source = currentDataSource();
    const std::optional<PGHFolder> folder = source.selectedFolder();
    // With no selected folder, or one that cannot be renamed, no sheet opens.
    if (!folder || !source.canRenameSelected())
        return;
    auto *sheet = new PGHFolderSheet(PGHFolderSheet::Purpose::Rename, folder->folderName, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this, sheet](int result) {
        if (result == QDialog::Accepted)
            currentDataSource().renameSelectedFolder(sheet->folderName());
        else
            currentDataSource().refrash();
    });
    sheet->open();
}

void PGHMainWindow::saveMessage()
{
    const std::optional<PGHExportText> text = currentDataSource().exportSelection();
    // Nothing to export: no dialog is shown.
    if (!text)
        return;
    QString path;
    // A chooser, once set, replaces the save dialog entirely.
    if (mChooser) {
        path = mChooser(text->proposedName);
    } else {
        const QString start = PGHExportFileName::startPath(
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath(), text->proposedName);
        path = QFileDialog::getSaveFileName(this, KCLocalizedString(QStringLiteral("export")), start,
                                            KCLocalizedString(QStringLiteral("textFiles")) + QStringLiteral(" (*.txt)"));
    }
    path = PGHExportFileName::withTextSuffix(path);
    // This check runs after the suffix step, so it tests the final path.
    if (path.isEmpty())
        return;
    // The text is written as UTF-8. The callback runs on this window's thread and, as
    // PGHExportWriter's header states, not at all if the window is gone.
    PGHExportWriter::write(path, text->text.toUtf8(), this, [this, path](bool ok, const QString &error) {
        if (!ok) {
            KCAlertRequest request;
            request.key = QStringLiteral("exportError");
            request.title = KCLocalizedString(QStringLiteral("Pigeonhole"));
            request.message = KCLocalizedString(QStringLiteral("exportError")).arg(path, error);
            request.style = KCAlertRequest::Style::Warning;
            request.parent = this;
            KCAlerts().show(request);
        }
        // exportFinished is emitted whether the write succeeded or not, after any warning has been
        // shown.
        Q_EMIT exportFinished(path, ok);
    });
}

void PGHMainWindow::closeEvent(QCloseEvent *event)
{
    // Closing hides: the box keeps filing until the messenger ends it.
    event->ignore();
    hide();
}

} // namespace pigeonhole
