/*
 * A two-level Qt item model over BuddyListManager's group records: top-level rows are groups and
 * their children are buddies. An index's internalId encodes its level, kGroupLevel for a group and
 * the group's row plus one for a buddy, so parent() and buddyRow find the group again without
 * pointers. The model keeps no rows of its own; reload wraps the manager's reloadData in a model
 * reset and caches the display type, which shapes group titles, editability and dragging. Renames
 * and drops are handed to mHandler, and drags are serialized by BuddyListDragAndDrop.
 */
#include "BuddyListModel.h"

#include "BuddyListDecisions.h"
#include "BuddyListDragAndDrop.h"
#include "BuddyString.h"

#include <QMimeData>

#include <algorithm>

namespace parley {

// The display type is read once here and then only in reload.
BuddyListModel::BuddyListModel(BuddyListManager &manager, QObject *parent)
    : QAbstractItemModel(parent), mManager(manager), mDisplayType(BuddyListManager::buddyListType())
{
}

// The display type is refreshed inside the reset, so views re-query with the new type. With
// rebuildRows false the reset only redraws from the manager's current data.
void BuddyListModel::reload(bool rebuildRows)
{
    beginResetModel();
    mDisplayType = BuddyListManager::buddyListType();
    if (rebuildRows)
        mManager.reloadData();
    endResetModel();
}

// Indexes from another model and buddy indexes are rejected before the manager is asked for the
// row.
const GroupRecord *BuddyListModel::groupRecord(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.internalId() != kGroupLevel)
        return nullptr;
    return mManager.groupRecordAtIndex(index.row());
}

// internalId minus one is the group's row; for example, internalId 3 means group row 2. The buddy
// row is then bounds-checked against that group's list.
const BuddyRow *BuddyListModel::buddyRow(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.internalId() == kGroupLevel)
        return nullptr;
    const GroupRecord *record = mManager.groupRecordAtIndex(int(index.internalId() - 1));
    if (!record || index.row() >= record->buddyList.size())
        return nullptr;
    return &record->buddyList.at(index.row());
}

// Linear scan by group ID; an invalid index when no group matches.
QModelIndex BuddyListModel::indexForGroupID(const QString &groupID) const
{
    const QList<GroupRecord> &records = mManager.groupRecords();
    for (int i = 0; i < records.size(); ++i) {
        if (records.at(i).group->groupID() == groupID)
            return createIndex(i, 0, kGroupLevel);
    }
    return {};
}

// The child's internalId is its group's row plus one; for example, a buddy under group row 0 gets
// internalId 1.
QModelIndex BuddyListModel::indexForBuddy(const QString &groupID, const QString &velaID) const
{
    const QModelIndex group = indexForGroupID(groupID);
    const GroupRecord *record = groupRecord(group);
    if (!record)
        return {};
    for (int j = 0; j < record->buddyList.size(); ++j) {
        if (record->buddyList.at(j).buddy->velaID() == velaID)
            return createIndex(j, 0, quintptr(group.row()) + 1);
    }
    return {};
}

// Only column 0 exists. Top-level rows are bounded by groupCount, and children exist only under a
// group parent, so buddies never have children.
QModelIndex BuddyListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < mManager.groupCount() ? createIndex(row, 0, kGroupLevel) : QModelIndex();
    const GroupRecord *record = groupRecord(parent);
    if (!record || row >= record->buddyList.size())
        return {};
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

// A group's parent is the root; a buddy's parent is rebuilt from its encoded group row.
QModelIndex BuddyListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kGroupLevel)
        return {};
    return createIndex(int(child.internalId() - 1), 0, kGroupLevel);
}

int BuddyListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return mManager.groupCount();
    const GroupRecord *record = groupRecord(parent);
    return record ? int(record->buddyList.size()) : 0;
}

int BuddyListModel::columnCount(const QModelIndex &) const { return 1; }

bool BuddyListModel::hasChildren(const QModelIndex &parent) const
{
    // Every group can be opened, an empty one too.
    return !parent.isValid() || isGroup(parent);
}

// The online count is recounted on every call. For example, a group with 5 buddies of whom 2 are
// online is titled by groupTitle(type, name, 2, 5). EditRole gives the bare name, so an editor
// starts without the counts.
QVariant BuddyListModel::data(const QModelIndex &index, int role) const
{
    if (const GroupRecord *record = groupRecord(index)) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            const int online = int(std::count_if(record->buddyList.cbegin(), record->buddyList.cend(),
                                                 [](const BuddyRow &row) { return BuddyListManager::isOnline(*row.buddy); }));
            return BuddyListDecisions::groupTitle(mDisplayType, record->group->groupName(), online,
                                                  int(record->buddyList.size()));
        }
        case Qt::EditRole: return record->group->groupName();
        case KindRole: return int(GroupItem);
        case GroupRole: return QVariant::fromValue(record->group);
        default: return {};
        }
    }
    if (const BuddyRow *row = buddyRow(index)) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: return BuddyString::shownStringWithBuddy(*row->buddy);
        case KindRole: return int(BuddyItem);
        case BuddyRole: return QVariant::fromValue(row->buddy);
        case GroupRole: return QVariant::fromValue(row->group);
        default: return {};
        }
    }
    return {};
}

// Only group names are edited. The record is not changed here; the handler's answer becomes the
// result.
bool BuddyListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const GroupRecord *record = groupRecord(index);
    if (role != Qt::EditRole || !record || !mHandler)
        return false;
    return mHandler->renameGroupInPlace(record->group, value.toString());
}

// Groups always accept drops and are editable only where canEditGroup allows. Buddies can be
// dragged in every display type except online/offline.
Qt::ItemFlags BuddyListModel::flags(const QModelIndex &index) const
{
    if (const GroupRecord *record = groupRecord(index)) {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        if (BuddyListDecisions::canEditGroup(mDisplayType, *record->group))
            flags |= Qt::ItemIsEditable;
        return flags;
    }
    if (buddyRow(index)) {
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
        if (mDisplayType != BuddyListManager::OnlineOffline)
            flags |= Qt::ItemIsDragEnabled;
        return flags;
    }
    return Qt::NoItemFlags;
}

// Two types are advertised, but mimeData sets only the outline type.
QStringList BuddyListModel::mimeTypes() const
{
    return {QLatin1String(BuddyListDragAndDrop::kDragAndDropOutlineType), QStringLiteral("text/uri-list")};
}

// Each index is placed at (group row, -1) for a group or (group row, buddy row) for a buddy; for
// example, group 1 sorts as (1,-1), ahead of its buddy (1,0). Group indexes give null rows, which
// are passed along for payloadForRows to judge. With no payload there is no drag.
QMimeData *BuddyListModel::mimeData(const QModelIndexList &indexes) const
{
    // Rows in the order the outline shows them, whatever order they were selected in.
    QModelIndexList ordered = indexes;
    const auto position = [](const QModelIndex &i) {
        return i.internalId() == kGroupLevel ? std::pair(i.row(), -1) : std::pair(int(i.internalId() - 1), i.row());
    };
    std::sort(ordered.begin(), ordered.end(),
              [&](const QModelIndex &a, const QModelIndex &b) { return position(a) < position(b); });
    QList<const BuddyRow *> rows;
    for (const QModelIndex &index : std::as_const(ordered))
        rows << buddyRow(index);
    const std::optional<QByteArray> payload = BuddyListDragAndDrop::payloadForRows(mDisplayType, rows);
    if (!payload)
        return nullptr;
    auto *data = new QMimeData;
    data->setData(QLatin1String(BuddyListDragAndDrop::kDragAndDropOutlineType), *payload);
    return data;
}

// Without data or a handler a drop is refused; otherwise it is refused only when the handler
// answers IgnoreAction.
bool BuddyListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &parent) const
{
    // A drop between rows proposes their parent, a drop on a row the row
    // itself: both arrive here as `parent`.
    return data && mHandler && mHandler->validateDrop(*data, parent) != Qt::IgnoreAction;
}

// The row and column are ignored; only the target parent reaches the handler.
bool BuddyListModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &parent)
{
    return data && mHandler && mHandler->acceptDrop(*data, parent);
}

Qt::DropActions BuddyListModel::supportedDropActions() const { return Qt::CopyAction | Qt::MoveAction; }

Qt::DropActions BuddyListModel::supportedDragActions() const { return Qt::CopyAction | Qt::MoveAction; }

} // namespace parley
