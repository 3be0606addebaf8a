/*
 * Drives the memo box on top of PGHBoxDataSource. buildTree shapes the store's folders into the
 * outline. fetchList reads a folder's first page, and the list model calls fetchPage for the rest;
 * mListFolder and mListQuery keep the query so that later pages and the membership checks ask the
 * same thing. Selecting a row marks its memo read outside the undo history and emits messageShown,
 * while marking the selection goes through PGHMarkMemosCommand on the undo stack. Each change of
 * unread state ends in unReadMessageCount, which emits unreadCountChanged.
 */
#include "PGHMemoTreeDataSource.h"

#include "PGHExportFileName.h"
#include "PGHMarkMemosCommand.h"
#include "PGHMemoTable.h"
#include "PGHMessageStore.h"
#include "PGHReadPayload.h"
#include "PGHStoreController.h"

#include "Log.h"
#include "Utils/KCUtilities.h"

#include <QUndoStack>

namespace pigeonhole {

using parley::KCLocalizedString;

namespace {

// Only the built-in folders have names of ours to translate: a user's folder
// shows its name as typed, even when it spells a string key.
QString labelOf(const PGHFolder &folder)
{
    return folder.snValue() <= 2 ? KCLocalizedString(folder.folderName) : folder.folderName;
}

} // namespace

PGHMemoTreeDataSource::PGHMemoTreeDataSource(PGHStoreController &stores, QUndoStack &undo, QObject *parent)
    : PGHBoxDataSource(PGHBox::Memo, stores, undo,
                       PGHSortFlags({{"user", true}, {"subject", true}, {"date", false}, {"size", true}},
                                    QStringLiteral("date")),
                       QStringLiteral("subject"), QLatin1String(PGHMemoListModel::kDragType), parent)
{
    // The model calls back here: a drag of rows goes to dragStarted, and reaching the end of the
    // loaded rows asks fetchPage for more.
    mList.setDragHandler([this](const QList<int> &rows) { dragStarted(rows); });
    mList.setFetcher([this] { fetchPage(); });
}

QStringList PGHMemoTreeDataSource::searchTemplates() const { return {"subject", "suser", "ruser"}; }

// Folders inbox(0), outbox(1) and work(3) give [inbox, outbox, privatebox{work}]. A folder
// numbered 0 under another name lands in the group.
QList<PGHTreeNode> PGHMemoTreeDataSource::buildTree(const QList<PGHFolder> &folders) const
{
    std::optional<PGHTreeNode> inbox;
    std::optional<PGHTreeNode> outbox;
    PGHTreeNode group{PGHTreeNode::Kind::Group, {}, KCLocalizedString(QStringLiteral("privatebox")),
                      QStringLiteral("pMemoBox"), {}};
    for (const PGHFolder &folder : folders) { // in serial-number order
        PGHTreeNode node{PGHTreeNode::Kind::Folder, folder, labelOf(folder), QStringLiteral("pMemoBox"), {}};
        if (folder.snValue() == 0 && folder.folderName == QLatin1String("inbox")) {
            node.imageName = QStringLiteral("rMemoBox");
            inbox = node;
        } else if (folder.snValue() == 1 && folder.folderName == QLatin1String("outbox")) {
            node.imageName = QStringLiteral("sMemoBox");
            outbox = node;
        } else {
            group.children << node;
        }
    }
    QList<PGHTreeNode> nodes;
    if (inbox)
        nodes << *inbox;
    if (outbox)
        nodes << *outbox;
    // The group is appended even when it has no children, so the outline always ends with it.
    nodes << group;
    return nodes;
}

bool PGHMemoTreeDataSource::outboxSelected() const
{
    const std::optional<PGHFolder> folder = selectedFolder();
    return folder && folder->snValue() == 1;
}

bool PGHMemoTreeDataSource::fetchList(PGHMessageStore &store, const PGHFolder &folder, const PGHListQuery &query)
{
    // The first page now, the rest as the view scrolls to it.
    mListFolder = folder.id;
    mListQuery = query;
    const std::optional<QList<PGHMemo>> memos = store.memos().list(folder.id, query, 0, kPageSize);
    // Outbox is signalled by serial 1. A page of exactly kPageSize means more may follow: a folder
    // of exactly 200 memos reports more, and the next fetch then appends none.
    mList.setRows(memos.value_or(QList<PGHMemo>()), folder.snValue() == 1, memos && memos->size() == kPageSize);
    // A failed read leaves the list empty and returns false.
    return memos.has_value();
}

// Reads from the current row count, so consecutive pages neither overlap nor skip while the list
// is unchanged. A missing store or failed read is reported and passes an empty page with more set
// false.
void PGHMemoTreeDataSource::fetchPage()
{
    PGHMessageStore *s = store();
    const std::optional<QList<PGHMemo>> memos =
        s ? s->memos().list(mListFolder, mListQuery, mList.rowCount(), kPageSize) : std::nullopt;
    if (!memos)
        reportError(QStringLiteral("cannot list the folder"));
    mList.appendRows(memos.value_or(QList<PGHMemo>()), memos && memos->size() == kPageSize);
    pageAppended();
}

// Once every page is loaded, the loaded rows answer. Only while more remain is the store asked
// whether the query lists the id.
bool PGHMemoTreeDataSource::isListed(qint64 id) const
{
    if (PGHBoxDataSource::isListed(id))
        return true;
    PGHMessageStore *s = mList.hasMore() ? mStores.store() : nullptr;
    return s && s->memos().lists(mListFolder, mListQuery, id);
}

std::optional<QList<qint64>> PGHMemoTreeDataSource::listedIds() const
{
    if (!mList.hasMore())
        return PGHBoxDataSource::listedIds();
    PGHMessageStore *s = mStores.store();
    return s ? s->memos().ids(mListFolder, mListQuery) : std::nullopt;
}

// Empties the list but keeps the outbox flag of the selected folder.
void PGHMemoTreeDataSource::clearList() { mList.setRows({}, outboxSelected()); }

// Any template other than suser or ruser, unknown ones included, searches the subject.
QString PGHMemoTreeDataSource::searchKeyFor(const QString &templateKey) const
{
    if (templateKey == QLatin1String("suser") || templateKey == QLatin1String("ruser"))
        return templateKey;
    return QStringLiteral("subject");
}

// The user column sorts by ruser in the outbox and by suser everywhere else.
QString PGHMemoTreeDataSource::sortKeyFor(const QString &column) const
{
    if (column == QLatin1String("user"))
        return outboxSelected() ? QStringLiteral("ruser") : QStringLiteral("suser");
    return column;
}

qint64 PGHMemoTreeDataSource::idOfRow(int row) const { return mList.rows().at(row).id; }

PGHMenuContext PGHMemoTreeDataSource::menuContext() const
{
    PGHMenuContext context = PGHBoxDataSource::menuContext();
    for (const PGHMemo &memo : selectMessage())
        context.selectedUnread << memo.unread;
    return context;
}

QList<PGHMemo> PGHMemoTreeDataSource::selectMessage() const
{
    QList<PGHMemo> memos;
    // Selected rows at or past the end of the list are skipped.
    for (int row : mSelectedRows)
        if (row < mList.rows().size())
            memos << mList.rows().at(row);
    return memos;
}

void PGHMemoTreeDataSource::folderSelected()
{
    // Emptied first, so the pane never keeps a memo from the previously selected folder.
    clearDetail();
    // Listed by date at once, in its stored direction, as the highlighted
    // column shows.
    queryMessageForKeyword(false, QStringLiteral("date"), false);
}

void PGHMemoTreeDataSource::rowsSelected(int current)
{
    // A row out of range, such as -1 for no current row, does nothing.
    if (current < 0 || current >= mList.rows().size())
        return;
    const PGHMemo listed = mList.rows().at(current);
    PGHMessageStore *s = store();
    if (!s)
        return;
    // While the store is only read the memo stays unread.
    if (listed.unread > 0 && !isReadOnly()) {
        // Reading is no edit of the user's: not a step of the undo history.
        if (s->memos().setUnread({listed.id}, 0)) {
            // The row's mark is set by id without rereading the list, then the count is redone and
            // emitted.
            mList.setUnread({{listed.id, 0}});
            unReadMessageCount();
        } else {
            reportError(QStringLiteral("cannot mark the memo read"));
        }
    }
    // The memo is read again from the store for the pane. If it is gone, the pane and mShownId
    // stay as they were.
    if (const std::optional<PGHMemo> memo = s->memos().memo(listed.id)) {
        mShownId = memo->id;
        Q_EMIT messageShown(*memo);
    }
}

void PGHMemoTreeDataSource::clearDetail()
{
    // Id 0 stands for nothing shown.
    mShownId = 0;
    Q_EMIT messageShown(PGHMemo());
}

int PGHMemoTreeDataSource::unReadMessageCount()
{
    PGHMessageStore *s = store();
    const std::optional<int> count = s ? s->memos().unreadCount() : std::nullopt;
    // A missing store or a failed count is reported and returns 0 without emitting.
    if (!count) {
        reportError(QStringLiteral("cannot count the unread memos"));
        return 0;
    }
    Q_EMIT unreadCountChanged(*count);
    return *count;
}

void PGHMemoTreeDataSource::messageStatus(int unread)
{
    const QList<qint64> ids = idsOfRows(mSelectedRows);
    // Nothing is pushed when no rows are selected or the store is read-only. The ids are taken
    // now, at push time.
    if (ids.isEmpty() || isReadOnly())
        return;
    mUndo.push(new PGHMarkMemosCommand(*this, ids, unread));
}

void PGHMemoTreeDataSource::marksChanged(const QHash<qint64, int> &unreadById)
{
    mList.setUnread(unreadById);
    unReadMessageCount();
    Q_EMIT menuContextChanged();
}

void PGHMemoTreeDataSource::editApplied()
{
    // Reloads through refrash, then recounts.
    refrash();
    unReadMessageCount();
}

std::optional<PGHExportText> PGHMemoTreeDataSource::exportSelection()
{
    const QList<PGHMemo> selected = selectMessage();
    PGHMessageStore *s = selected.isEmpty() ? nullptr : store();
    if (!s)
        return std::nullopt;
    // Only the first selected memo is exported: its subject proposes the file name and its body is
    // the text. No selection, no store or a vanished memo gives nullopt.
    const std::optional<PGHMemo> memo = s->memos().memo(selected.first().id);
    if (!memo)
        return std::nullopt;
    return PGHExportText{PGHExportFileName::fromSubject(memo->subject), memo->bodyData};
}

void PGHMemoTreeDataSource::tableDoubleClickAction()
{
    const QList<PGHMemo> selected = selectMessage();
    PGHMessageStore *s = selected.isEmpty() ? nullptr : store();
    if (!s) {
        Q_EMIT readRequested(QVariantMap()); // nothing selected: an empty payload
        return;
    }
    // A selected memo that is no longer in the store emits nothing.
    if (const std::optional<PGHMemo> memo = s->memos().memo(selected.first().id))
        Q_EMIT readRequested(PGHReadPayload::of(*memo));
}

bool PGHMemoTreeDataSource::insertMessage(const QVariantMap &record, const QString &deliveryID)
{
    PGHMessageStore *s = store();
    if (!s) {
        reportError(QStringLiteral("a memo could not be filed"));
        return false;
    }
    const PGHMemoFiling filing = s->memos().file(record, deliveryID);
    // A delivery filed before answers true without reloading, so a repeated hand-over changes
    // nothing.
    if (filing.alreadyFiled)
        return true;
    // A failed filing is logged, yet the list is still reloaded and recounted.
    if (!filing.ok)
        parley::plLog(QStringLiteral("Pigeonhole: a memo record was not filed: %1").arg(filing.error));
    refrash();
    unReadMessageCount();
    // After filing, the list returns to date order.
    queryMessageForKeyword(false, QStringLiteral("date"), false);
    // False means the record is neither stored nor refused for its content.
    return filing.ok || filing.refused;
}

} // namespace pigeonhole
