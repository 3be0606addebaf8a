/*
 * Drives the buddy outline in the main window. The constructor wires the model, the row cell and a
 * BuddyListRefresh, whose callbacks check whether buddy data has arrived, reset the model, reopen
 * the saved groups, post every buddy's status and tell the shell the data is in. Once a view is
 * set, its expand and collapse signals save the open groups by name in the prefs. Its double
 * clicks and Return key go to doubleClickAction, and its selection changes go through the
 * selection rules. reloadOutline and expandAutoSaveItems raise mRestoring, so the expansions and
 * selections they make themselves are neither saved nor checked. Selection queries sort the
 * selected rows into list order before reading them, and row buttons, drops and menus hand off to
 * the shell, chat manager, memo opener or command handler, each skipped while unset.
 */
#include "BuddyListDataSource.h"

#include "BuddyListDragAndDrop.h"
#include "BuddyListShell.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "BuddyString.h"
#include "ChatManagement/ChatManagerInterface.h"
#include "KCAlertPresenter.h"
#include "MemoWindowOpener.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QItemSelectionModel>
#include <QMimeData>
#include <QSet>

#include <algorithm>

namespace parley {

namespace n = notifications;
namespace dnd = BuddyListDragAndDrop;
using BuddyListDecisions::DoubleClick;
using BuddyListDecisions::SelectedItem;

namespace {

// Picks which of the two expansion prefs is read and written: OnlineOffline has its own, every
// other type shares one.
bool isDisplayTypeOnlineOffline() { return BuddyListManager::buddyListType() == BuddyListManager::OnlineOffline; }

// Rows in list order: a group before its buddies, groups in order.
std::pair<int, int> listPosition(const QModelIndex &index)
{
    // A group at row 2 gives (2, -1) and its first buddy gives (2, 0); the -1 makes a group sort
    // before its buddies, whose rows start at 0.
    return index.parent().isValid() ? std::pair(index.parent().row(), index.row()) : std::pair(index.row(), -1);
}

} // namespace

// mModel and mCell take this as parent, so Qt deletes them with it. mTimers is declared before
// mRefresh and is therefore built before mRefresh takes it. The default poster sends through
// plugin::postBuddyStatusList.
BuddyListDataSource::BuddyListDataSource(BuddyListManager &manager, QObject *parent)
    : QObject(parent),
      mManager(manager),
      mModel(new BuddyListModel(manager, this)),
      mCell(new KCParleyCell(this)),
      mPostStatusList([](const QVariantMap &statuses) { return plugin::postBuddyStatusList(statuses); }),
      mRefresh(this, mTimers, BuddyListRefresh::Actions{
                            [this] { return mShell && mShell->isBuddyDataReceived(); },
                            [this](bool rebuildRows) { reloadOutline(rebuildRows); },
                            [this] { expandAutoSaveItems(); },
                            [this] { postStatusList(true); },
                            [this] {
                                // With no shell set, the data-received step is skipped, and the
                                // first callback reports the data as not received.
                                if (mShell)
                                    mShell->buddyDataReceived();
                            }})
{
    // Changed-status posts compare with the last post, so an unchanged status list is not sent
    // again.
    mRefresh.setPostChangedStatusList([this] { postStatusList(false); });
    mModel->setHandler(this);
    mCell->setDelegate(this);
    mCell->setDisplayButtons(true);
    mCell->setButtons(&mManager.mainListButtons());
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // A new display string type reloads, unforced, only after login is completed; before that the
    // notification is ignored.
    center.addObserver(this, QLatin1String(n::kBuddyStringTypeChanged), nullptr, [this](const Notification &) {
        if (mIsLoginCompleted)
            reloadBuddyData(false);
    });
    // One per changed buddy; which buddy does not matter: the whole list is rebuilt.
    center.addObserver(this, QLatin1String(n::kBuddyManagerBuddyUpdated), nullptr,
                       [this](const Notification &) { mRefresh.buddyUpdated(); });
}

// mView is a QPointer, so this is skipped when the view is already gone; otherwise the view stops
// calling this controller and showing the model that dies with it.
BuddyListDataSource::~BuddyListDataSource()
{
    if (mView) {
        mView->setOutlineDelegate(nullptr);
        mView->setModel(nullptr);
    }
}

void BuddyListDataSource::setScheduler(Scheduler *scheduler)
{
    // A null scheduler puts the refresh back on this object's own timers.
    mRefresh.setScheduler(scheduler ? *scheduler : static_cast<Scheduler &>(mTimers));
}

void BuddyListDataSource::setMBuddyListView(KCOutlineView *view)
{
    mView = view;
    if (!view)
        return;
    view->setModel(mModel);
    view->setCell(mCell);
    view->setOutlineDelegate(this);
    view->setAccessibleName(KCLocalizedString(QStringLiteral("BuddyListName")));
    // Expanding and collapsing both save the full list of open groups, not just the one that
    // changed.
    connect(view, &QTreeView::expanded, this, &BuddyListDataSource::saveExpansion);
    connect(view, &QTreeView::collapsed, this, &BuddyListDataSource::saveExpansion);
    connect(view, &QAbstractItemView::doubleClicked, this, &BuddyListDataSource::doubleClickAction);
    // Return in the outline acts exactly like a double click on the current index.
    connect(view, &KCOutlineView::returnPressed, this, &BuddyListDataSource::doubleClickAction);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &BuddyListDataSource::selectionChanged);
}

void BuddyListDataSource::reloadBuddyData(bool force) { mRefresh.reloadBuddyData(force); }

// Every buddy's status is read on each call; with `always` false the post happens only when the
// map differs from the last one posted.
void BuddyListDataSource::postStatusList(bool always)
{
    QVariantMap statuses = mManager.allBuddyList();
    if (!always && statuses == mPostedStatuses)
        return;
    // The last map is recorded even when no poster is set, so the next comparison is against it.
    mPostedStatuses = statuses;
    if (mPostStatusList)
        mPostStatusList(std::move(statuses));
}

void BuddyListDataSource::reloadOutline(bool rebuildRows)
{
    // A reset closes every group and clears the selection: both are put back
    // by group ID and (group ID, buddy ID), as the user left them.
    QSet<QString> openGroups;
    QList<SelectedItem> selection;
    if (mView) {
        for (int i = 0; i < mModel->rowCount(); ++i) {
            const QModelIndex group = mModel->index(i, 0);
            if (mView->isExpanded(group))
                openGroups.insert(mModel->groupRecord(group)->group->groupID());
        }
        selection = selectedItems(selectedItemsInBuddyListViewItems());
    }
    // Set before the reset so that the expand calls below do not save prefs and the reselection
    // does not run the selection rules.
    mRestoring = true;
    mModel->reload(rebuildRows);
    // The emoticon preference is read again on every reload, so a changed pref shows on the next
    // rebuild.
    mCell->setDisplayEmoticon(PrefsManager::general_IsShowAsEmoticon());
    if (mView) {
        for (int i = 0; i < mModel->rowCount(); ++i) {
            const QModelIndex group = mModel->index(i, 0);
            if (openGroups.contains(mModel->groupRecord(group)->group->groupID()))
                mView->expand(group);
        }
        QItemSelection restored;
        for (const SelectedItem &item : std::as_const(selection)) {
            // Buddies are found by group ID and vela ID together, so the same buddy in two groups
            // keeps only the row that was selected.
            const QModelIndex index =
                item.isGroup ? mModel->indexForGroupID(item.groupID) : mModel->indexForBuddy(item.groupID, item.velaID);
            // Rows that no longer exist after the reload are dropped from the restored selection.
            if (index.isValid())
                restored.select(index, index);
        }
        if (!restored.isEmpty()) {
            mView->selectionModel()->select(restored, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // NoUpdate moves the current index to the first restored row without changing the
            // selection just made.
            mView->selectionModel()->setCurrentIndex(restored.indexes().constFirst(), QItemSelectionModel::NoUpdate);
        }
    }
    mRestoring = false;
}

QStringList BuddyListDataSource::expandGroupList() const
{
    QStringList names;
    if (!mView)
        return names;
    for (int i = 0; i < mModel->rowCount(); ++i) {
        const QModelIndex group = mModel->index(i, 0);
        // Top-level rows are groups; each one open in the view adds its name, in row order.
        if (mView->isExpanded(group))
            names << mModel->groupRecord(group)->group->groupName();
    }
    return names;
}

void BuddyListDataSource::saveExpansion()
{
    // Skipped during a restore, so only the user's own expansions reach the prefs.
    if (mRestoring)
        return;
    // The two display families keep their own saved groups, by name.
    if (isDisplayTypeOnlineOffline())
        PrefsManager::setExpandedGroupNamesForOnlineOffline(expandGroupList());
    else
        PrefsManager::setExpandedGroupNames(expandGroupList());
}

void BuddyListDataSource::expandAutoSaveItems()
{
    if (!mView)
        return;
    const QStringList saved = isDisplayTypeOnlineOffline() ? PrefsManager::expandedGroupNamesForOnlineOffline()
                                                           : PrefsManager::expandedGroupNames();
    // Groups are matched by name, so every group sharing a saved name opens; groups missing from
    // the list are not collapsed.
    const QSet<QString> names(saved.cbegin(), saved.cend());
    // The outer flag is kept, so a call made during a reloadOutline restore leaves mRestoring set
    // for the rest of that restore.
    const bool wasRestoring = mRestoring;
    mRestoring = true;
    for (int i = 0; i < mModel->rowCount(); ++i) {
        const QModelIndex group = mModel->index(i, 0);
        if (names.contains(mModel->groupRecord(group)->group->groupName()))
            mView->expand(group);
    }
    mRestoring = wasRestoring;
}

void BuddyListDataSource::expandAllItems()
{
    if (!mView)
        return;
    // mRestoring is not raised here, so each expand fires saveExpansion and the prefs end up with
    // every group.
    for (int i = 0; i < mModel->rowCount(); ++i)
        mView->expand(mModel->index(i, 0));
}

QModelIndexList BuddyListDataSource::selectedItemsInBuddyListViewItems() const
{
    if (!mView || !mView->selectionModel())
        return {};
    // selectedRows comes in selection order; the sort puts it into list order, e.g. a buddy at (1,
    // 0) picked before group 0 still comes after group 0's (0, -1).
    QModelIndexList rows = mView->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return listPosition(a) < listPosition(b); });
    return rows;
}

QList<SelectedItem> BuddyListDataSource::selectedItems(const QModelIndexList &rows) const
{
    QList<SelectedItem> items;
    for (const QModelIndex &index : rows) {
        // A group row gives an item with an empty buddy ID; a buddy row carries its group's ID, so
        // the item stays tied to the group it was selected in.
        if (const GroupRecord *record = mModel->groupRecord(index))
            items.append({true, record->group->groupID(), {}});
        else if (const BuddyRow *row = mModel->buddyRow(index))
            items.append({false, row->group->groupID(), row->buddy->velaID()});
    }
    return items;
}

bool BuddyListDataSource::isSelectedBuddyItem() const
{
    const QModelIndexList rows = selectedItemsInBuddyListViewItems();
    // Only the first row in list order decides the answer.
    return !rows.isEmpty() && mModel->buddyRow(rows.first());
}

bool BuddyListDataSource::isSelectedGroupItem() const
{
    const QModelIndexList rows = selectedItemsInBuddyListViewItems();
    return !rows.isEmpty() && mModel->isGroup(rows.first());
}

bool BuddyListDataSource::isSelectedMultiBuddyItems() const
{
    const QModelIndexList rows = selectedItemsInBuddyListViewItems();
    // More than one row, with a buddy first in list order.
    return rows.size() > 1 && mModel->buddyRow(rows.first());
}

std::optional<QList<BuddyRow>> BuddyListDataSource::selectedBuddies() const
{
    const QModelIndexList rows = selectedItemsInBuddyListViewItems();
    if (rows.isEmpty())
        return std::nullopt;
    // A selected group gives every buddy row it holds, not only the selected ones.
    if (const GroupRecord *record = mModel->groupRecord(rows.first()))
        return record->buddyList;
    QList<BuddyRow> buddies;
    // When the first row is neither a group nor a buddy, the result is an empty list rather than
    // none.
    if (!mModel->buddyRow(rows.first()))
        return buddies;
    for (const QModelIndex &index : rows) {
        if (const BuddyRow *row = mModel->buddyRow(index))
            buddies.append(*row);
    }
    return buddies;
}

QStringList BuddyListDataSource::selectedBuddyIDList() const
{
    QStringList ids;
    for (const BuddyRow &row : selectedBuddies().value_or(QList<BuddyRow>()))
        ids << row.buddy->velaID();
    return ids;
}

QStringList BuddyListDataSource::selectedOnlineBuddyIDList() const
{
    QStringList ids;
    for (const BuddyRow &row : selectedBuddies().value_or(QList<BuddyRow>())) {
        if (BuddyListManager::isOnline(*row.buddy))
            ids << row.buddy->velaID();
    }
    return ids;
}

QStringList BuddyListDataSource::groupIDsForselectedBuddies() const
{
    QStringList ids;
    for (const BuddyRow &row : selectedBuddies().value_or(QList<BuddyRow>())) {
        // Keeps each group ID once, in the order first met.
        if (!ids.contains(row.group->groupID()))
            ids << row.group->groupID();
    }
    return ids;
}

void BuddyListDataSource::deSelectItemInBuddyListViewExceptKind(BuddyListModel::Kind keep)
{
    if (!mView)
        return;
    // The list is read once before deselecting; each deselect fires selectionChanged on its own.
    for (const QModelIndex &index : selectedItemsInBuddyListViewItems()) {
        if (index.data(BuddyListModel::KindRole).toInt() != keep)
            mView->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}

void BuddyListDataSource::selectionChanged()
{
    if (mRestoring || !mView)
        return;
    QModelIndexList rows = selectedItemsInBuddyListViewItems();
    // E.g. last single pick group A, then buddies b1 and b2 added: both buddies are dropped. With
    // a buddy or nothing picked last, the groups are dropped instead.
    if (rows.size() > 1) {
        // A selection never mixes groups and buddies, and never holds two groups.
        const QList<int> drop = BuddyListDecisions::rowsToDeselect(selectedItems(rows), mLastSelectedBuddyListItem);
        if (!drop.isEmpty()) {
            QItemSelection removed;
            for (int i : drop)
                removed.select(rows.at(i), rows.at(i));
            // Raised around the deselect so the selectionChanged it fires returns at once instead
            // of running the rules again.
            mRestoring = true;
            mView->selectionModel()->select(removed, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            mRestoring = false;
            mView->viewport()->update();
            // Read again so the anchor update below sees the rows left after the drop.
            rows = selectedItemsInBuddyListViewItems();
        }
    }
    // Only a single-row selection becomes the new anchor; multi-row selections keep the earlier
    // one.
    if (rows.size() == 1)
        mLastSelectedBuddyListItem = selectedItems(rows).value(0);
    else if (rows.isEmpty())
        mLastSelectedBuddyListItem.reset();
}

void BuddyListDataSource::showOfflineAlert(const char *messageKey)
{
    KCAlertRequest request;
    // The message key also serves as the alert's key.
    request.key = QLatin1String(messageKey);
    request.title = KCLocalizedString(QStringLiteral("ChatTitle"));
    request.message = KCLocalizedString(QLatin1String(messageKey));
    request.buttons = {KCLocalizedString(QStringLiteral("OK"))};
    request.style = KCAlertRequest::Style::Warning;
    request.parent = mView ? mView->window() : nullptr;
    KCAlerts().show(request);
}

void BuddyListDataSource::doubleClickAction(const QModelIndex &index)
{
    if (!index.isValid() || !mView)
        return;
    // Null for group rows; doubleClickAction returns Nothing for a non-group without a buddy, so
    // OpenChat below always has a row.
    const BuddyRow *row = mModel->buddyRow(index);
    const DoubleClick action = BuddyListDecisions::doubleClickAction(
        mModel->isGroup(index), mView->isExpanded(index), row ? row->buddy.get() : nullptr,
        PLMyInfoManager::sharedManager().status(), PrefsManager::general_doubleClickOption());
    switch (action) {
    case DoubleClick::Expand: mView->expand(index); break;
    case DoubleClick::Collapse: mView->collapse(index); break;
    case DoubleClick::OfflineAlert: showOfflineAlert("ChatErrorForOffline"); break;
    case DoubleClick::OpenChat:
        if (mChat)
            mChat->openChatRoom({row->buddy->velaID()});
        break;
    case DoubleClick::OpenMemo:
        if (mMemos)
            mMemos->createMessageWindowWithTargets(selectedBuddyIDList(), QString());
        break;
    case DoubleClick::Nothing: break;
    }
}

void BuddyListDataSource::memoAction(const PLBuddyPtr &buddy)
{
    if (buddy && mMemos)
        mMemos->createMessageWindowWithTargets({buddy->velaID()}, QString());
}

void BuddyListDataSource::orchardAction(const PLBuddyPtr &buddy)
{
    if (!buddy)
        return;
    // The new-post flag is cleared before the mini nook opens; the forced reload afterwards
    // rebuilds at once and posts every buddy's status, only once login is completed.
    buddy->setOrchardGuestBookHasNewPost(false);
    if (mShell)
        mShell->showBuddyMininook(buddy);
    if (mIsLoginCompleted)
        reloadBuddyData(true);
}

QString BuddyListDataSource::outlineViewToolTip(KCOutlineView *, const QModelIndex &index,
                                                BuddyListDecisions::RowButton under)
{
    const BuddyRow *row = mModel->buddyRow(index);
    // Group rows get no tooltip.
    if (!row)
        return {};
    return BuddyListDecisions::buddyToolTip(*row->buddy, BuddyString::shownStringWithBuddy(*row->buddy), under);
}

Qt::DropAction BuddyListDataSource::outlineViewValidateDrop(const QMimeData &data, const QModelIndex &proposed)
{
    const bool hasBuddies = data.hasFormat(QLatin1String(dnd::kDragAndDropOutlineType));
    const dnd::DropTarget target = mModel->isGroup(proposed) ? dnd::DropTarget::Group
                                 : mModel->buddyRow(proposed) ? dnd::DropTarget::Buddy
                                                              : dnd::DropTarget::Nothing;
    // Local file paths are read only when the drag does not carry buddies; a buddy drag passes
    // none.
    const std::optional<QStringList> paths = hasBuddies ? std::nullopt : dnd::localPaths(data);
    switch (dnd::validateDrop(BuddyListManager::buddyListType(), hasBuddies, paths, target)) {
    case dnd::DropOperation::Move: return Qt::MoveAction;
    case dnd::DropOperation::Copy: return Qt::CopyAction;
    case dnd::DropOperation::None: break;
    }
    return Qt::IgnoreAction;
}

bool BuddyListDataSource::outlineViewAcceptDrop(const QMimeData &data, const QModelIndex &proposed)
{
    // Drops through the model come without the view's validation.
    if (outlineViewValidateDrop(data, proposed) == Qt::IgnoreAction)
        return false;
    if (data.hasFormat(QLatin1String(dnd::kDragAndDropOutlineType))) {
        // Buddies can land only on a group row; any other target refuses the drop here.
        const GroupRecord *target = mModel->groupRecord(proposed);
        if (!target)
            return false;
        const auto dragged = dnd::parsePayload(data.data(QLatin1String(dnd::kDragAndDropOutlineType)));
        if (!dragged)
            return false;
        // An empty request list means nothing is left to move, and the drop is refused.
        const QVariantList requests = dnd::moveRequests(*dragged, *target->group, mManager.buddies());
        if (requests.isEmpty() || !mShell)
            return false;
        const bool sent = mShell->moveBuddies(requests);
        // The selection is cleared whether or not the shell sent the move.
        if (mView)
            mView->clearSelection();
        return sent;
    }
    const BuddyRow *row = mModel->buddyRow(proposed);
    const std::optional<QStringList> paths = dnd::localPaths(data);
    if (!row || !paths)
        return false;
    // File drops need a buddy row and local paths; the own status and the buddy decide between an
    // alert, a refusal or a transfer.
    switch (dnd::fileDropAction(PLMyInfoManager::sharedManager().status(), row->buddy.get())) {
    case dnd::FileDrop::OfflineAlert: showOfflineAlert("FileErrorForOffline"); return false;
    case dnd::FileDrop::Refuse: return false;
    case dnd::FileDrop::Transfer: break;
    }
    if (!mChat)
        return false;
    const QString velaID = row->buddy->velaID();
    // The buddy's vela ID is both the single chat member and the file transfer's target.
    mChat->openChatRoomWithFileTransfer({velaID}, *paths, velaID);
    return true;
}

bool BuddyListDataSource::renameGroupInPlace(const PLGroupPtr &group, const QString &name)
{
    // The rename itself (name checks, the request) belongs to the list's commands.
    return mCommands && mCommands->renameGroupInPlace(group, name);
}

void BuddyListDataSource::outlineViewWillDeleteItem(KCOutlineView *)
{
    if (mCommands)
        mCommands->deleteKeyPressed();
}

QMenu *BuddyListDataSource::outlineViewMenuForEvent(KCOutlineView *, const QModelIndex &index)
{
    return mCommands ? mCommands->menuForIndex(index) : nullptr;
}

} // namespace parley
