/*
 * Holds what a message box shows and edits: the folder tree model, the outline's selection (a
 * folder id or the group flag), the sort flags, the search text, the selected rows and the id of
 * the message on show, while subclasses supply the tree layout, the list model and the detail pane
 * through virtual hooks. reloadTree reads the box's folders from the store into buildTree and the
 * tree model. A list query resolves the sort, empties the list, asks fetchList, then lets
 * listFollowsShownMessage select the message on show again or empty the pane. Each edit is
 * confirmed, checked for read-only before and after the modal question, and pushed as an undo
 * command.
 */
#include "PGHBoxDataSource.h"

#include "PGHCreateFolderCommand.h"
#include "PGHDeleteFolderCommand.h"
#include "PGHDeleteMessagesCommand.h"
#include "PGHFolderNameRules.h"
#include "PGHFolderTable.h"
#include "PGHMessageStore.h"
#include "PGHMoveMessagesCommand.h"
#include "PGHRenameFolderCommand.h"
#include "PGHStoreController.h"

#include "KCAlertPresenter.h"
#include "Log.h"
#include "Utils/KCUtilities.h"

#include <QMimeData>
#include <QUndoStack>

namespace pigeonhole {

using parley::KCLocalizedString;

PGHBoxDataSource::PGHBoxDataSource(PGHBox box, PGHStoreController &stores, QUndoStack &undo, PGHSortFlags sort,
                                   QString defaultTemplate, QString dragType, QObject *parent)
    : QObject(parent)
    , mBox(box)
    , mStores(stores)
    , mUndo(undo)
    , mTree(dragType)
    , mSort(std::move(sort))
    , mTemplate(std::move(defaultTemplate))
    , mDragType(std::move(dragType))
{
    // The tree calls this one handler both to test a drop (perform false: validateDrop only) and
    // to do it (perform true: acceptDrop). The lambda captures this, and mTree is a member, so the
    // tree cannot call it after this object is gone.
    mTree.setDropHandler([this](const QMimeData *data, const PGHTreeNode &target, bool perform) {
        return perform ? acceptDrop(data, target) : validateDrop(data, target);
    });
}

PGHBoxDataSource::~PGHBoxDataSource() = default;

// Null when the controller has no open store; callers must check before use.
PGHMessageStore *PGHBoxDataSource::store() { return mStores.store(); }

bool PGHBoxDataSource::isReadOnly() const { return mStores.isUpgrading(); }

void PGHBoxDataSource::reportError(const QString &what)
{
    // The controller's last error, when there is one, is appended, e.g. "cannot list the folder: "
    // followed by that text; the same reason goes to the log and to storeError.
    const QString reason = mStores.lastError().isEmpty() ? what : what + QStringLiteral(": ") + mStores.lastError();
    parley::plLog(QStringLiteral("Pigeonhole: %1").arg(reason));
    Q_EMIT storeError(reason);
}

// --- the tree ---------------------------------------------------------------

void PGHBoxDataSource::reloadTree()
{
    QList<PGHFolder> folders;
    // With no store, or a failed read (reported), folders stays empty and the tree is emptied
    // rather than left showing stale folders.
    if (PGHMessageStore *s = store()) {
        if (const auto all = s->folders(mBox).all())
            folders = *all;
        else
            reportError(QStringLiteral("cannot read the folders"));
    }
    mTree.setNodes(buildTree(folders));
    // Keep the selection by folder; the first entry when it is gone.
    if (!selectedNode() && mTree.rowCount() > 0) {
        mGroupSelected = false;
        const PGHTreeNode *first = mTree.node(mTree.index(0, 0));
        mSelectedFolderId = first && first->kind == PGHTreeNode::Kind::Folder ? first->folder.id : 0;
        mGroupSelected = first && first->kind == PGHTreeNode::Kind::Group;
    }
    Q_EMIT treeReloaded();
    Q_EMIT menuContextChanged();
}

QModelIndex PGHBoxDataSource::selectedTreeIndex() const
{
    // The group flag is checked before the folder id; when both are clear the index is invalid and
    // selectedNode is null.
    if (mGroupSelected)
        return mTree.indexOfGroup();
    return mSelectedFolderId ? mTree.indexOfFolder(mSelectedFolderId) : QModelIndex();
}

const PGHTreeNode *PGHBoxDataSource::selectedNode() const { return mTree.node(selectedTreeIndex()); }

std::optional<PGHFolder> PGHBoxDataSource::selectedFolder() const
{
    const PGHTreeNode *node = selectedNode();
    if (!node || node->kind != PGHTreeNode::Kind::Folder)
        return std::nullopt;
    return node->folder;
}

PGHMenuContext PGHBoxDataSource::menuContext() const
{
    PGHMenuContext context;
    context.tab = mBox;
    context.readOnly = isReadOnly();
    const PGHTreeNode *node = selectedNode();
    if (!node)
        context.selected = PGHMenuContext::Selected::Nothing;
    else if (node->kind == PGHTreeNode::Kind::Group)
        context.selected = PGHMenuContext::Selected::Group;
    else {
        // Only a folder selection carries a serial number; Nothing and Group leave sn at its
        // default.
        context.selected = PGHMenuContext::Selected::Folder;
        context.sn = node->folder.snValue();
    }
    return context;
}

void PGHBoxDataSource::selectNode(const QModelIndex &index)
{
    const PGHTreeNode *node = mTree.node(index);
    // An invalid index leaves both cleared, i.e. no selection.
    mGroupSelected = node && node->kind == PGHTreeNode::Kind::Group;
    mSelectedFolderId = node && node->kind == PGHTreeNode::Kind::Folder ? node->folder.id : 0;
    Q_EMIT menuContextChanged();
}

void PGHBoxDataSource::selectTreeIndex(const QModelIndex &index)
{
    const PGHTreeNode *node = mTree.node(index);
    // Unlike selectNode, this keeps the previous selection on an invalid index. A real pick
    // empties the search field and then hands over to the subclass's folderSelected.
    if (!node)
        return; // the outline never has an empty selection
    selectNode(index);
    mSearchText.clear();
    Q_EMIT searchTextReset(mSearchText);
    folderSelected();
}

// --- listing ----------------------------------------------------------------

int PGHBoxDataSource::highlightedSection() const { return int(columnIds().indexOf(mSort.highlighted())); }

void PGHBoxDataSource::setSearchText(const QString &text)
{
    // Only the change from non-empty to empty lists again, unfiltered; typing "ab" into an empty
    // field queries nothing until search() is called.
    const bool emptied = !mSearchText.isEmpty() && text.isEmpty();
    mSearchText = text;
    if (emptied)
        queryMessageForKeyword(false, QString(), false);
}

void PGHBoxDataSource::search() { queryMessageForKeyword(true, QString(), false); }

void PGHBoxDataSource::columnClicked(int section)
{
    const QStringList ids = columnIds();
    if (section < 0 || section >= ids.size())
        return;
    // A header click keeps the search filter while the field has text and passes didSort true so
    // the sort flags can react to the clicked column.
    queryMessageForKeyword(!mSearchText.isEmpty(), ids.at(section), true);
}

void PGHBoxDataSource::listFollowsShownMessage()
{
    // The pane and the selection agree: the message on show stays selected
    // while the new list holds it, and the pane empties otherwise (a search
    // that does not find it, a deletion). Listed on a page not read yet, it
    // stays on show and is selected when its page comes.
    mSelectedRows.clear();
    // With mShownId 0 nothing is selected and the pane is left alone. A loaded row is selected; a
    // message on an unread page (isListed true) stays shown unselected; otherwise the pane
    // empties.
    if (mShownId) {
        if (const int row = loadedRowOf(mShownId); row >= 0)
            mSelectedRows << row;
        else if (!isListed(mShownId))
            clearDetail();
    }
    Q_EMIT listReloaded();
    Q_EMIT menuContextChanged();
}

void PGHBoxDataSource::pageAppended()
{
    // Runs only while a message is shown and nothing is selected yet, i.e. it was listed on a page
    // not loaded at listing time.
    if (!mShownId || !mSelectedRows.isEmpty())
        return;
    if (const int row = loadedRowOf(mShownId); row >= 0) {
        mSelectedRows << row;
        Q_EMIT listReloaded();
        Q_EMIT menuContextChanged();
    }
}

int PGHBoxDataSource::loadedRowOf(qint64 id) const
{
    // Linear scan over loaded rows only, so a message on a later page gives -1 here.
    for (int row = 0; row < messageCount(); ++row)
        if (idOfRow(row) == id)
            return row;
    return -1;
}

void PGHBoxDataSource::queryMessageForKeyword(bool withSearch, const QString &column, bool didSort)
{
    // sortChanged is emitted before the list is cleared and refilled, so the header reflects the
    // new order even when the fetch fails.
    const auto [key, ascending] = mSort.resolve(column, didSort);
    Q_EMIT sortChanged(highlightedSection(), ascending);
    clearList();
    const std::optional<PGHFolder> folder = selectedFolder();
    // With the group or nothing selected no store is asked and the list stays empty. A failed
    // fetch is reported, yet listFollowsShownMessage still runs so the selection matches the
    // emptied list.
    PGHMessageStore *s = folder ? store() : nullptr;
    if (s) {
        PGHListQuery query;
        query.sortKey = sortKeyFor(key);
        query.ascending = ascending;
        if (withSearch && !mSearchText.isEmpty()) {
            query.searchKey = searchKeyFor(mTemplate);
            query.searchText = mSearchText;
        }
        if (!fetchList(*s, *folder, query))
            reportError(QStringLiteral("cannot list the folder"));
    }
    listFollowsShownMessage();
}

void PGHBoxDataSource::reloadMessages()
{
    // clearDetail sets mShownId to 0 first, so the following listFollowsShownMessage selects
    // nothing.
    clearDetail();
    queryMessageForKeyword(!mSearchText.isEmpty(), QString(), false);
}

void PGHBoxDataSource::refrash()
{
    // The query ignores the search, and the field is emptied afterwards, so field and list agree:
    // the whole folder by date, unfiltered.
    reloadTree();
    // The message on show stays while it is listed: an arrival refreshes the
    // box, and the user reading a message should not lose it.
    queryMessageForKeyword(false, QStringLiteral("date"), false);
    mSearchText.clear();
    Q_EMIT searchTextReset(mSearchText);
}

bool PGHBoxDataSource::isListed(qint64 id) const { return loadedRowOf(id) >= 0; }

std::optional<QList<qint64>> PGHBoxDataSource::listedIds() const
{
    QList<qint64> ids;
    for (int row = 0; row < messageCount(); ++row)
        ids << idOfRow(row);
    // The base version never returns nullopt; it lists only loaded rows.
    return ids;
}

QList<qint64> PGHBoxDataSource::idsOfRows(const QList<int> &rows) const
{
    QList<qint64> ids;
    for (int row : rows)
        if (row >= 0 && row < messageCount())
            ids << idOfRow(row);
    return ids;
}

void PGHBoxDataSource::setSelectedRows(const QList<int> &rows, int current)
{
    mSelectedRows.clear();
    // Out-of-range and repeated rows are dropped and the rest sorted; e.g. rows {5, 2, 5, 9} with
    // 6 messages give {2, 5}, and current 9, not among them, shows row 2.
    for (int row : rows)
        if (row >= 0 && row < messageCount() && !mSelectedRows.contains(row))
            mSelectedRows << row;
    std::sort(mSelectedRows.begin(), mSelectedRows.end());
    if (mSelectedRows.isEmpty())
        clearDetail();
    else
        rowsSelected(mSelectedRows.contains(current) ? current : mSelectedRows.first());
    // After rowsSelected: showing an unread memo marks it read.
    Q_EMIT menuContextChanged();
}

void PGHBoxDataSource::storeChanged()
{
    // The undo history goes before the new store is read, since its steps hold ids of the store
    // just closed.
    mUndo.clear();
    // Ids of another file name other messages.
    clearDetail();
    // Clearing the selection makes reloadTree, via refrash, pick the tree's first entry.
    mSelectedFolderId = 0;
    mGroupSelected = false;
    mSort.reset();
    refrash();
}

// --- edits ------------------------------------------------------------------

bool PGHBoxDataSource::confirm(const QString &messageKey)
{
    KCAlertRequest request;
    request.key = messageKey;
    request.title = KCLocalizedString(QStringLiteral("Pigeonhole"));
    request.message = KCLocalizedString(messageKey);
    request.buttons = {KCLocalizedString(QStringLiteral("ok")), KCLocalizedString(QStringLiteral("cancel"))};
    // Button 0 is "ok", button 1 "cancel"; only an answer of 0 counts as confirmed.
    request.cancelButton = 1;
    request.style = KCAlertRequest::Style::Warning;
    request.parent = mAlertParent;
    return KCAlerts().ask(request).button == 0;
}

// The rows an edit acts on are taken when the user asks: the question runs
// the event loop, and an arrival meanwhile lists the folder again.
void PGHBoxDataSource::deleteMessage()
{
    const QList<qint64> ids = idsOfRows(mSelectedRows);
    // Read-only is checked again after confirm, because the store can start being upgraded while
    // the question runs the event loop.
    if (ids.isEmpty() || isReadOnly() || !confirm(deleteMessageKey()) || isReadOnly())
        return;
    // QUndoStack::push runs the command's redo at once, so the deletion happens here.
    mUndo.push(new PGHDeleteMessagesCommand(*this, ids, KCLocalizedString(QStringLiteral("editDelete"))));
}

void PGHBoxDataSource::deleteMessageBox()
{
    const std::optional<PGHFolder> folder = selectedFolder();
    if (!folder || isReadOnly() || !confirm(deleteFolderKey()))
        return;
    // The built-in folders stay, even after the user confirmed (the store
    // may have become read-only meanwhile too).
    if (!canDeleteFolder(*folder) || isReadOnly())
        return;
    mUndo.push(new PGHDeleteFolderCommand(*this, folder->id));
}

void PGHBoxDataSource::clearMessageBox()
{
    if (isReadOnly())
        return;
    // Every listed message: the search's result while a search is active.
    const std::optional<QList<qint64>> listed = listedIds();
    // A subclass's listedIds returns nullopt when the store cannot list the folder; nothing is
    // asked then.
    if (!listed) {
        reportError(QStringLiteral("cannot list the folder"));
        return;
    }
    const QList<qint64> ids = *listed;
    // An empty folder (or empty search result) is never asked about.
    if (ids.isEmpty() || !confirm(clearKey()) || isReadOnly())
        return;
    mUndo.push(new PGHDeleteMessagesCommand(*this, ids, KCLocalizedString(QStringLiteral("editClear"))));
}

namespace {

void showFolderNameError(QWidget *parent)
{
    KCAlertRequest request;
    request.key = QStringLiteral("folderNameError");
    request.title = KCLocalizedString(QStringLiteral("Pigeonhole"));
    request.message = KCLocalizedString(QStringLiteral("folderNameError"));
    request.buttons = {KCLocalizedString(QStringLiteral("ok"))};
    request.style = KCAlertRequest::Style::Warning;
    request.parent = parent;
    KCAlerts().ask(request);
}

} // namespace

bool PGHBoxDataSource::createFolder(const QString &typed)
{
    if (isReadOnly())
        return false;
    // Only the checked name is used, not the typed text, for the new folder.
    const PGHFolderNameCheck check = PGHFolderNameRules::forCreate(mBox, typed);
    if (!check.ok) {
        showFolderNameError(mAlertParent);
        return false;
    }
    auto *command = new PGHCreateFolderCommand(*this, check.name);
    mUndo.push(command);
    return true;
}

bool PGHBoxDataSource::canRenameSelected() const
{
    // The same validation the menu uses, so the sheet and the menu item agree.
    return PGHMenuValidation::validate(PGHMenuAction::RenameFolder, menuContext()).enabled;
}

bool PGHBoxDataSource::renameSelectedFolder(const QString &typed)
{
    const std::optional<PGHFolder> folder = selectedFolder();
    if (!folder || !canRenameSelected() || isReadOnly())
        return false;
    const PGHFolderNameCheck check = PGHFolderNameRules::forRename(mBox, typed, folder->folderName);
    if (!check.ok) {
        showFolderNameError(mAlertParent);
        return false;
    }
    // An unchanged name returns true without adding an undo step.
    if (check.name != folder->folderName)
        mUndo.push(new PGHRenameFolderCommand(*this, folder->id, folder->folderName, check.name));
    return true;
}

// --- drag and drop ----------------------------------------------------------

void PGHBoxDataSource::dragStarted(const QList<int> &rows) { mDragIds = idsOfRows(rows); }

bool PGHBoxDataSource::validateDrop(const QMimeData *data, const PGHTreeNode &target) const
{
    // Rejects a null payload, a payload without this box's drag format, group targets, folders the
    // subclass refuses, and any drop while the store is read-only.
    return data && data->hasFormat(mDragType) && target.kind == PGHTreeNode::Kind::Folder && canDropOn(target.folder)
           && !isReadOnly();
}

bool PGHBoxDataSource::acceptDrop(const QMimeData *data, const PGHTreeNode &target)
{
    // A valid payload still fails when no drag from this box recorded ids, e.g. a drag from
    // another window.
    if (!validateDrop(data, target) || mDragIds.isEmpty())
        return false;
    // The dragged messages are the ones this box recorded, not the payload.
    mUndo.push(new PGHMoveMessagesCommand(*this, mDragIds, target.folder.id));
    // Cleared so a later drop without a new dragStarted does not move the same messages again.
    mDragIds.clear();
    return true;
}

} // namespace pigeonhole
