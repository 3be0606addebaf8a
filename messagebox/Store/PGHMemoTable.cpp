/*
 * Lists, reads, files and marks memos in the MemoContext table. The methods list, ids and lists
 * build their query through select, which fixes the folder, an optional substring filter and the
 * sort, leaving limit and offset to each caller. file works inside one transaction: it checks the
 * delivery id through the base class, then either marks an already held uuid read or inserts one
 * copy per folder named by msgType, and notes the delivery id before it commits. setUnread answers
 * each memo's previous value, so the base class's restore can put it back.
 */
#include "PGHMemoTable.h"

#include "PGHMessageStore.h"
#include "PGHRecordReader.h"
#include "PGHTransaction.h"

#include "Log.h"
#include "Trace.h"

namespace pigeonhole {

namespace {

// A list reads what its columns show; the rest comes with memo().
constexpr char kMemoListColumns[] = "id, mid, NULL, NULL, unread, subject, suser, NULL, ruser, NULL, date, size, memoFolder";
// Same thirteen positions as the list's columns, so memoFrom reads both by index; memo() appends
// bodyData as a fourteenth column.
constexpr char kAllColumns[] = "id, mid, uuid, msgType, unread, subject, suser, suserID, ruser, ruserID, date, size, memoFolder";

// Reads the row by position. withBody may only be true for a statement with a column at index 13,
// as memo()'s has.
PGHMemo memoFrom(const PGHSqliteStatement &row, bool withBody)
{
    PGHMemo memo;
    memo.id = row.int64(0);
    memo.mid = row.text(1);
    memo.uuid = row.text(2);
    memo.msgType = row.text(3);
    memo.unread = int(row.int64(4));
    memo.subject = row.text(5);
    memo.suser = row.text(6);
    memo.suserID = row.text(7);
    memo.ruser = row.text(8);
    memo.ruserID = row.text(9);
    // A NULL date leaves memo.date default-constructed. Otherwise the date is stored as
    // milliseconds since the epoch and read as UTC.
    if (!row.isNull(10))
        memo.date = QDateTime::fromMSecsSinceEpoch(row.int64(10), Qt::UTC);
    memo.size = row.value(11);
    memo.memoFolder = row.int64(12);
    if (withBody)
        memo.bodyData = row.text(13);
    return memo;
}

} // namespace

PGHMemoTable::PGHMemoTable(PGHMessageStore &store)
    : PGHMessageTable(store, PGHBox::Memo)
{
}

bool PGHMemoTable::isSortKey(const QString &key)
{
    static const QStringList keys{"suser", "ruser", "subject", "date", "size"};
    return keys.contains(key);
}

bool PGHMemoTable::isSearchKey(const QString &key)
{
    static const QStringList keys{"suser", "ruser", "subject"};
    return keys.contains(key);
}

PGHSqliteStatement PGHMemoTable::select(const QString &columns, qint64 folderId, const PGHListQuery &query,
                                        const QString &more)
{
    // An unknown sort key falls back to date instead of being pasted into the SQL, so only listed
    // names reach ORDER BY; for example, sortKey "bodyData" sorts by date.
    const QString sortKey = isSortKey(query.sortKey) ? query.sortKey : QStringLiteral("date");
    const QString direction = query.ascending ? QStringLiteral("ASC") : QStringLiteral("DESC");
    // The search key is checked against the list in the same way before it is pasted into instr().
    // An empty search text or an unknown key lists the whole folder.
    const bool searching = !query.searchText.isEmpty() && isSearchKey(query.searchKey);
    // Short fields are searched in place: instr() is a case-sensitive substring test.
    const QString filter = searching ? QStringLiteral(" AND instr(%1, ?2) > 0").arg(query.searchKey) : QString();
    // Placeholders: ?1 is the folder, ?2 the search text, ?3 the limit, ?4 the offset, and ?5
    // whatever `more` adds as a WHERE condition. The id tie-breaker runs in the same direction as
    // the sort, so equal keys keep a fixed order from page to page.
    PGHSqliteStatement select = mStore.database().prepare(
        QStringLiteral("SELECT %1 FROM MemoContext WHERE memoFolder = ?1%2%5 ORDER BY %3 %4, id %4 LIMIT ?3 OFFSET ?4")
            .arg(columns, filter, sortKey, direction, more));
    select.bind(1, folderId);
    // ?2 is bound either way; without a filter the SQL never reads it.
    select.bind(2, searching ? query.searchText : QString());
    return select;
}

std::optional<QList<PGHMemo>> PGHMemoTable::list(qint64 folderId, const PGHListQuery &query, int offset, int limit)
{
    PGHSqliteStatement rows = select(QLatin1String(kMemoListColumns), folderId, query);
    // A limit of -1 gives every row; the offset counts rows after filtering and sorting.
    rows.bind(3, limit).bind(4, offset);
    QList<PGHMemo> memos;
    while (rows.next())
        memos << memoFrom(rows, false);
    if (rows.failed())
        return std::nullopt;
    return memos;
}

std::optional<QList<qint64>> PGHMemoTable::ids(qint64 folderId, const PGHListQuery &query)
{
    PGHSqliteStatement rows = select(QStringLiteral("id"), folderId, query);
    // Limit -1 and offset 0 give every matching id, in list order.
    rows.bind(3, -1).bind(4, 0);
    QList<qint64> ids;
    while (rows.next())
        ids << rows.int64(0);
    if (rows.failed())
        return std::nullopt;
    return ids;
}

bool PGHMemoTable::lists(qint64 folderId, const PGHListQuery &query, qint64 id)
{
    // Same filter and sort as the list plus id = ?5, so a memo counts only if it is in the folder
    // and passes the search.
    PGHSqliteStatement row = select(QStringLiteral("id"), folderId, query, QStringLiteral(" AND id = ?5"));
    row.bind(3, 1).bind(4, 0).bind(5, id);
    // A statement error also answers false, the same as "not listed".
    return row.next();
}

std::optional<PGHMemo> PGHMemoTable::memo(qint64 id)
{
    PGHSqliteStatement select = mStore.database().prepare(
        QStringLiteral("SELECT %1, bodyData FROM MemoContext WHERE id = ?").arg(QLatin1String(kAllColumns)));
    select.bind(1, id);
    // A missing memo and a failed read both answer nothing.
    if (!select.next())
        return std::nullopt;
    return memoFrom(select, true);
}

PGHMemoFiling PGHMemoTable::file(const QVariantMap &record, const QString &deliveryID)
{
    PGHMemoFiling result;
    PGHSqliteDatabase &db = mStore.database();
    // Every step below shares this transaction; each return before commit() leaves its work
    // uncommitted.
    PGHTransaction transaction(db);
    if (!transaction.isActive()) {
        result.error = db.errorMessage();
        return result;
    }
    // Checked first, so a repeated delivery changes nothing, not even an unread mark.
    const std::optional<bool> filedBefore = wasFiled(deliveryID);
    if (!filedBefore) {
        result.error = db.errorMessage();
        return result;
    }
    // A repeat answers ok with alreadyFiled set, so callers treat it as done.
    if (*filedBefore) {
        result.ok = true;
        result.alreadyFiled = true;
        return result;
    }
    // The uuid is compared for equality: it is received text, never a pattern.
    const QString uuid = PGHRecordReader::textOf(record.value(QStringLiteral("uuid")));
    if (!uuid.isEmpty()) {
        // Only the earliest memo holding this uuid is marked read; any others sharing it stay as
        // they were.
        PGHSqliteStatement held = db.prepare(QStringLiteral("SELECT id FROM MemoContext WHERE uuid = ? ORDER BY id LIMIT 1"));
        held.bind(1, uuid);
        if (held.next()) {
            const qint64 id = held.int64(0);
            parley::plTrace(QStringLiteral("subResults==>%1").arg(id));
            PGHSqliteStatement markRead = db.prepare(QStringLiteral("UPDATE MemoContext SET unread = 0 WHERE id = ?"));
            markRead.bind(1, id);
            // The mark and the note of the delivery id commit together or not at all.
            if (markRead.exec() && noteFiled(deliveryID) && transaction.commit()) {
                result.ok = true;
                result.markedRead = id;
            } else {
                result.error = db.errorMessage();
            }
            return result;
        }
    }
    const QString msgType = PGHRecordReader::textOf(record.value(QStringLiteral("msgType")));
    // One copy goes into each memo folder whose folderName equals msgType; an empty answer means
    // no folder has that name.
    const std::optional<QList<qint64>> inserted = insertCopies(record, msgType);
    if (!inserted) {
        result.error = db.errorMessage();
        return result;
    }
    // Nothing is committed and the delivery id is not noted, so a later resend of the record is
    // checked again.
    if (inserted->isEmpty()) {
        result.refused = true;
        result.error = QStringLiteral("no memo folder is named \"%1\"").arg(msgType);
        return result;
    }
    // The delivery id is noted before commit(), so it lands in the same transaction as the
    // inserts.
    if (!noteFiled(deliveryID) || !transaction.commit()) {
        result.error = db.errorMessage();
        return result;
    }
    result.ok = true;
    result.inserted = *inserted;
    return result;
}

// Ids missing from the table are skipped and left out of the answer, so a restore touches only
// memos that existed.
std::optional<PGHPreviousValues> PGHMemoTable::setUnread(const QList<qint64> &ids, int unread)
{
    PGHSqliteDatabase &db = mStore.database();
    PGHTransaction transaction(db);
    if (!transaction.isActive())
        return std::nullopt;
    PGHPreviousValues previous;
    PGHSqliteStatement select = db.prepare(QStringLiteral("SELECT unread FROM MemoContext WHERE id = ?"));
    PGHSqliteStatement update = db.prepare(QStringLiteral("UPDATE MemoContext SET unread = ? WHERE id = ?"));
    for (qint64 id : ids) {
        select.reset();
        select.bind(1, id);
        if (!select.next())
            continue; // deleted meanwhile
        previous.insert(id, select.int64(0));
        // The read is reset before the update on the same row runs.
        select.reset();
        update.reset();
        update.bind(1, unread).bind(2, id);
        // Any failed update abandons the whole batch without a commit.
        if (!update.exec())
            return std::nullopt;
    }
    if (!transaction.commit())
        return std::nullopt;
    return previous;
}

std::optional<int> PGHMemoTable::unreadCount()
{
    // Counts across every folder; any nonzero unread value counts.
    const QVariant count = mStore.database().scalar(QStringLiteral("SELECT count(*) FROM MemoContext WHERE unread != 0"));
    // An invalid QVariant is taken as a failed query.
    if (!count.isValid())
        return std::nullopt;
    return count.toInt();
}

} // namespace pigeonhole
