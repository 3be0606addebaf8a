/*
 * Runs the buddy invite picker. The left table shows candidates from mLists, narrowed by group and
 * by name; the right table shows the buddies picked so far. Double-click and drag move buddies
 * from left to right, and double-click moves them back. Both models read mLists through getter
 * lambdas, so each change to mLists must be followed by a reload of the affected model. OK hands
 * the picked IDs to the DidEnd callback; Cancel discards them.
 */
#include "BuddyInviteController.h"

#include "BuddyInviteTableModel.h"
#include "KCDefaultFont.h"
#include "KCParleyCell.h"
#include "Utils/KCUtilities.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace parley {

namespace {

using parley::localized::text;

// Shared setup for both tables: whole-row multi-selection, no editing, and rows sized to
// KCParleyCell::kRowHeight.
QTableView *table(QWidget *parent, const char *name)
{
    auto *view = new QTableView(parent);
    view->setObjectName(QLatin1String(name));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(KCParleyCell::kRowHeight);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setShowGrid(false);
    view->setMinimumSize(180, 200);
    return view;
}

// Collects the selected row numbers in ascending order.
QList<int> selectedRows(const QTableView *view)
{
    QList<int> rows;
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// open() does not block, so the panel is returned right away and the result arrives only through
// didEnd. The parent's window is raised first so the sheet opens in front of it.
BuddyInviteController *BuddyInviteController::runBuddyInvitePanel(QWidget *parent, bool onlineOnly, DidEnd didEnd,
                                                                  const PLBuddyManager &buddies)
{
    auto *panel = new BuddyInviteController(buddies, onlineOnly, parent);
    panel->mDidEnd = std::move(didEnd);
    if (parent) {
        parent->window()->raise();
        parent->window()->activateWindow();
    }
    panel->open();
    return panel;
}

BuddyInviteController::BuddyInviteController(const PLBuddyManager &buddies, bool onlineOnly, QWidget *parent)
    : QDialog(parent), mLists(buddies, onlineOnly)
{
    setObjectName(QStringLiteral("BuddyInvite"));
    setAttribute(Qt::WA_DeleteOnClose);
    // With a parent, the dialog blocks only that window; without one, it blocks the whole
    // application.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setFont(GetDefaultFontOfSize(11));
    setWindowTitle(text("InviteBuddy"));

    auto *outer = new QVBoxLayout(this);
    auto *box = new QGroupBox(text("InviteBuddy"), this);
    outer->addWidget(box);
    auto *grid = new QGridLayout(box);
    mNameSearchField = new QLineEdit(box);
    mNameSearchField->setObjectName(QStringLiteral("nameSearchField"));
    mNameSearchField->setClearButtonEnabled(true);
    mNameSearchField->setToolTip(text("SearchFieldToolTip"));
    mNameSearchField->setPlaceholderText(text("Name"));
    mViewByGroupText = new QLabel(text("ViewByGroup"), box);
    mViewByGroupButton = new QComboBox(box);
    mViewByGroupButton->setObjectName(QStringLiteral("viewByGroupButton"));
    mSearchTableText = new QLabel(text("SearchedBuddy"), box);
    mInviteTableText = new QLabel(text("SelectedBuddy"), box);
    mSearchTableView = table(box, "searchTableView");
    mInviteTableView = table(box, "inviteTableView");
    grid->addWidget(mViewByGroupText, 0, 0);
    grid->addWidget(mViewByGroupButton, 0, 1);
    grid->addWidget(mNameSearchField, 0, 2);
    grid->addWidget(mSearchTableText, 1, 0, 1, 2);
    grid->addWidget(mInviteTableText, 1, 2);
    grid->addWidget(mSearchTableView, 2, 0, 1, 2);
    grid->addWidget(mInviteTableView, 2, 2);
    // The candidates' table has two columns, the picked one only names.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 2);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    mCancelButton = new QPushButton(text("Cancel"), this);
    mOKButton = new QPushButton(text("OK"), this);
    mOKButton->setDefault(true);
    buttons->addWidget(mCancelButton);
    buttons->addWidget(mOKButton);
    outer->addLayout(buttons);

    mCell = new KCParleyCell(this);
    mCell->setDisplayButtons(false);
    mCell->setLeftMargin(0);
    mCell->setFont(GetDefaultFontOfSize(11));
    mSearchModel = new BuddyInviteTableModel(
        BuddyInviteTableModel::Side::Search, [this]() -> const QList<PLBuddyPtr> & { return mLists.searchList(); }, this);
    mInviteModel = new BuddyInviteTableModel(
        BuddyInviteTableModel::Side::Invite, [this]() -> const QList<PLBuddyPtr> & { return mLists.inviteList(); }, this);
    // Dropped IDs are inserted into mLists, and the handler reports whether the list changed.
    mInviteModel->setDropHandler([this](const QStringList &ids) {
        const bool changed = mLists.insertIDs(ids);
        mInviteModel->reload();
        return changed;
    });
    mSearchTableView->setModel(mSearchModel);
    mInviteTableView->setModel(mInviteModel);
    // Replaces table()'s stretch-last setting: the name column stretches and the second column
    // fits its contents.
    mSearchTableView->horizontalHeader()->setStretchLastSection(false);
    mSearchTableView->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    mSearchTableView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    mSearchTableView->setItemDelegateForColumn(0, mCell);
    mInviteTableView->setItemDelegateForColumn(0, mCell);
    mSearchTableView->setDragEnabled(true);
    mSearchTableView->setDragDropMode(QAbstractItemView::DragOnly);
    mInviteTableView->setAcceptDrops(true);
    mInviteTableView->setDragDropMode(QAbstractItemView::DropOnly);
    mInviteTableView->setDropIndicatorShown(false);

    mViewByGroupButton->addItems(mLists.groupTitles());
    connect(mViewByGroupButton, &QComboBox::activated, this, &BuddyInviteController::buddyGroupSelectAction);
    connect(mNameSearchField, &QLineEdit::textChanged, this, &BuddyInviteController::textDidChange);
    connect(mSearchTableView, &QAbstractItemView::doubleClicked, this, &BuddyInviteController::insertBuddy);
    connect(mInviteTableView, &QAbstractItemView::doubleClicked, this, &BuddyInviteController::removeBuddy);
    connect(mOKButton, &QPushButton::clicked, this, &BuddyInviteController::invitePanelOKAction);
    connect(mCancelButton, &QPushButton::clicked, this, &BuddyInviteController::invitePanelCancelAction);

    // The first search uses the group pop-up's initial title, which is the first entry of
    // groupTitles().
    mLists.searchGroup(mViewByGroupButton->currentText());
    reloadTables();
    resize(560, 360);
}

// Can be called after construction; both tables are reloaded to reflect the excluded IDs.
void BuddyInviteController::setExcludedIDs(const QStringList &velaIDs)
{
    mLists.setExcludedIDs(velaIDs);
    reloadTables();
}

void BuddyInviteController::reloadTables()
{
    mSearchModel->reload();
    mInviteModel->reload();
}

void BuddyInviteController::invitePanelOKAction()
{
    // The IDs and the callback are copied into locals, and mDidEnd is cleared, before done(1)
    // closes the dialog. The callback therefore runs once, from the locals.
    const QStringList ids = mLists.invitedIDs();
    const DidEnd didEnd = std::move(mDidEnd);
    mDidEnd = nullptr;
    done(1);
    if (didEnd)
        didEnd(ids);
}

void BuddyInviteController::invitePanelCancelAction()
{
    // A cancel never calls the callback.
    mDidEnd = nullptr;
    done(0);
}

void BuddyInviteController::buddyGroupSelectAction()
{
    // Only the candidate list changes here, so the invite table is not reloaded.
    mLists.searchGroup(mViewByGroupButton->currentText());
    mSearchModel->reload();
}

void BuddyInviteController::textDidChange()
{
    // The name filter is applied within the currently chosen group.
    mLists.searchName(mNameSearchField->text(), mViewByGroupButton->currentText());
    mSearchModel->reload();
}

void BuddyInviteController::insertBuddy()
{
    // Uses the whole selection rather than the clicked index. The invite model is reloaded only
    // when something was actually added.
    if (mLists.insert(selectedRows(mSearchTableView)))
        mInviteModel->reload();
}

void BuddyInviteController::removeBuddy()
{
    if (mLists.remove(selectedRows(mInviteTableView)))
        mInviteModel->reload();
}

} // namespace parley
