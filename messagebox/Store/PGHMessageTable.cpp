/*
 * Shared by the memo and chat tables, it picks the message table, folder table and folder column
 * from the box at construction. Both move and remove read what they are about to change, change it
 * and commit in one transaction, answering the old values. The two restore overloads write those
 * values back. insertCopies inserts one row per folder with a matching name. wasFiled and
 * noteFiled keep the FiledRecord log of delivery ids, which filing consults and which is trimmed
 * to a fixed size.
 */
#include "PGHMessageTable.h"

#include "PGHMessageStore.h"
#include "PGHRecordReader.h"
#include "PGHTransaction.h"

#include "Log.h"

namespace pigeonhole {

// For example, {3, 17} becomes "[3,17]", which json_each reads back. An empty list gives "[]" and
// matches no rows.
QString PGHMessageTable::idList(const QList<qint64> &ids)
{
    QStringList numbers;
    for (qint64 id : ids)
        numbers << QString::number(id);
    return QLatin1Char('[') + numbers.join(QLatin1Char(',')) + QLatin1Char(']');
}

PGHMessageTable::PGHMessageTable(PGHMessageStore &store, PGHBox box)
    : mStore(store)
    , mBox(box)
    , mTable(box == PGHBox::Memo ? QStringLiteral("MemoContext") : QStringLiteral("ChatContext"))
    , mFolderTable(box == PGHBox::Memo ? QStringLiteral("MemoFolder") : QStringLiteral("ChatFolder"))
    , mFolderColumn(box == PGHBox::Memo ? QStringLiteral("memoFolder") : QStringLiteral("chatFolder"))
{
}

std::optional<PGHPreviousValues> PGHMessageTable::move(const QList<qint64> &ids, qint64 folderId)
{
    PGHSqliteDatabase &db = mStore.database();
    PGHTransaction transaction(db);
    if (!transaction.isActive())
        return std::nullopt;
    PGHPreviousValues previous;
    PGHSqliteStatement select = db.prepare(
        QStringLiteral("SELECT id, %1 FROM %2 WHERE id IN (SELECT value FROM json_each(?))").arg(mFolderColumn, mTable));
    select.bind(1, idList(ids));
    while (select.next())
        previous.insert(select.int64(0), select.int64(1));
    PGHSqliteStatement update = db.prepare(
        QStringLiteral("UPDATE %1 SET %2 = ? WHERE id IN (SELECT value FROM json_each(?))").arg(mTable, mFolderColumn));
    update.bind(1, folderId).bind(2, idList(ids));
    if (select.failed() || !update.exec() || !transaction.commit())
        return std::nullopt;
    return previous;
}

bool PGHMessageTable::restore(const QString &column, const PGHPreviousValues &previous)
{
    PGHSqliteDatabase &db = mStore.database();
    PGHTransaction transaction(db);
    // The column is ours (the folder relation or `unread`), never received text.
    PGHSqliteStatement update = db.prepare(QStringLiteral("UPDATE %1 SET \"%2\" = ? WHERE id = ?").arg(mTable, column));
    // Each stored id gets its value back one row at a time; any failure returns false without a
    // commit.
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        update.reset();
        update.bind(1, it.value()).bind(2, it.key());
        if (!update.exec())
            return false;
    }
    return transaction.isActive() && transaction.commit();
}

std::optional<PGHRowSnapshot> PGHMessageTable::remove(const QList<qint64> &ids)
{
    PGHSqliteDatabase &db = mStore.database();
    PGHTransaction transaction(db);
    if (!transaction.isActive())
        return std::nullopt;
    // The rows are captured before the delete, in the same transaction, so restore(rows) can
    // insert them back as they were.
    std::optional<PGHRowSnapshot> rows = PGHRowSnapshot::read(db, mTable, QStringLiteral("id"), ids);
    PGHSqliteStatement remove =
        db.prepare(QStringLiteral("DELETE FROM %1 WHERE id IN (SELECT value FROM json_each(?))").arg(mTable));
    remove.bind(1, idList(ids));
    if (!rows || !remove.exec() || !transaction.commit())
        return std::nullopt;
    return rows;
}

bool PGHMessageTable::restore(const PGHRowSnapshot &rows)
{
    PGHSqliteDatabase &db = mStore.database();
    PGHTransaction transaction(db);
    return transaction.isActive() && rows.insertInto(db) && transaction.commit();
}

std::optional<QList<qint64>> PGHMessageTable::insertCopies(const QVariantMap &record, const QString &folderName)
{
    // Keys that are not attributes of this box are dropped and logged, not treated as an error.
    const PGHColumnValues values = PGHRecordReader::read(mBox, record);
    if (!values.refused.isEmpty())
        parley::plLog(QStringLiteral("Pigeonhole store: a record's keys %1 are no attributes; left out")
                          .arg(values.refused.join(QStringLiteral(", "))));
    PGHSqliteDatabase &db = mStore.database();
    // Folders are matched by exact name and taken in sn order, which is also the order of the
    // answered ids.
    PGHSqliteStatement folders = db.prepare(QStringLiteral("SELECT id FROM %1 WHERE folderName = ? ORDER BY sn").arg(mFolderTable));
    folders.bind(1, folderName);
    QList<qint64> folderIds;
    while (folders.next())
        folderIds << folders.int64(0);
    if (folders.failed())
        return std::nullopt;

    QStringList columns = values.columns;
    // mid and the folder column are appended last, so their bindings follow the record's values.
    // With three record values, mid is ?4 and the folder is ?5.
    columns << QStringLiteral("mid") << mFolderColumn;
    QStringList marks;
    for (qsizetype i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    PGHSqliteStatement insert = db.prepare(
        QStringLiteral("INSERT INTO %1 (\"%2\") VALUES (%3)").arg(mTable, columns.join(QLatin1String("\",\"")), marks.join(QLatin1Char(','))));
    QList<qint64> inserted;
    for (qint64 folderId : std::as_const(folderIds)) {
        // Each copy takes a fresh message id from the store; failing to get one abandons the
        // filing.
        const std::optional<QString> mid = mStore.takeID();
        if (!mid)
            return std::nullopt;
        insert.reset();
        int index = 1;
        for (const QVariant &value : values.values)
            insert.bindValue(index++, value);
        insert.bind(index, *mid);
        insert.bind(index + 1, folderId);
        if (!insert.exec())
            return std::nullopt;
        // The new row's id is read right after its insert, before the next copy is inserted.
        inserted << db.lastInsertRowId();
    }
    return inserted;
}

namespace {

// Enough for any record the messenger may hand over again: it hands at
// most 1,000 over unconfirmed, and those again first.
constexpr int kFiledRecordsKept = 10000;

// A failed query gives an invalid QVariant whose toInt() is 0, so an error reads the same as a
// missing table.
bool keepsFiledRecords(PGHSqliteDatabase &db)
{
    return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'FiledRecord'"))
               .toInt() > 0;
}

} // namespace

std::optional<bool> PGHMessageTable::wasFiled(const QString &deliveryID)
{
    PGHSqliteDatabase &db = mStore.database();
    // An empty delivery id never counts as filed.
    if (deliveryID.isEmpty() || !keepsFiledRecords(db))
        return false;
    PGHSqliteStatement filed = db.prepare(QStringLiteral("SELECT 1 FROM FiledRecord WHERE uuid = ?"));
    filed.bind(1, deliveryID);
    const bool found = filed.next();
    // failed() separates an error from a missing row, since next() answers false for both.
    if (filed.failed())
        return std::nullopt;
    return found;
}

bool PGHMessageTable::noteFiled(const QString &deliveryID)
{
    PGHSqliteDatabase &db = mStore.database();
    if (deliveryID.isEmpty() || !keepsFiledRecords(db))
        return true;
    // INSERT OR IGNORE: a constraint conflict skips the row instead of failing the filing.
    PGHSqliteStatement note = db.prepare(QStringLiteral("INSERT OR IGNORE INTO FiledRecord(uuid) VALUES (?)"));
    note.bind(1, deliveryID);
    // Keeps the newest ids by id. For example, with max(id) at 12000, rows with ids up to 2000 are
    // deleted.
    PGHSqliteStatement trim = db.prepare(
        QStringLiteral("DELETE FROM FiledRecord WHERE id <= (SELECT max(id) FROM FiledRecord) - %1").arg(kFiledRecordsKept));
    return note.exec() && trim.exec();
}

} // namespace pigeonhole
