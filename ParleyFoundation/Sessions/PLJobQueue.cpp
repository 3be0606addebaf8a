/*
 * Turns each tid string into the number the line's table of awaited replies is keyed by, and
 * fetches that table afresh on every call. Lookups and changes pass the owner along. A tid that is
 * not a whole number, or a missing table, makes reads answer no value and changes answer false.
 * Nothing is stored here.
 */
#include "PLJobQueue.h"

#include "Log.h"

namespace parley {

std::optional<qint64> PLJobQueue::number(const QString &tid)
{
    bool ok = false;
    // ok is false for empty or non-numeric text: "12" gives 12, while "12a" gives no value.
    const qint64 value = tid.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool PLJobQueue::record(const QString &tid, const QVariantMap &job, bool sent, PLPendingRequests::Completion done)
{
    // Checked first, because the line's last tid would name an earlier command's entry.
    if (!sent) {
        plLog(QStringLiteral("job \"%1\" not recorded: its command was not sent")
                  .arg(job.value(QStringLiteral("desc")).toString()));
        return false;
    }
    const std::optional<qint64> id = number(tid);
    PL_GUARD_OBJECT(id, false);
    PLPendingRequests *table = mTable();
    PL_GUARD_OBJECT(table, false);
    if (!table->wait(*id, mOwner, job, std::move(done))) {
        plLog(QStringLiteral("job \"%1\" not recorded: nothing waits under tid %2")
                  .arg(job.value(QStringLiteral("desc")).toString(), tid));
        return false;
    }
    return true;
}

std::optional<QVariantMap> PLJobQueue::job(const QString &tid) const
{
    const std::optional<qint64> id = number(tid);
    PLPendingRequests *table = mTable();
    if (!id || !table)
        return std::nullopt;
    return table->job(*id, mOwner);
}

std::optional<QVariantMap> PLJobQueue::take(const QString &tid)
{
    const std::optional<QVariantMap> found = job(tid);
    // found is only set when the tid parsed and a table existed, so the second number(tid) holds a
    // value.
    if (found)
        mTable()->take(*number(tid));
    return found;
}

bool PLJobQueue::fail(const QString &tid, const QString &why)
{
    const std::optional<qint64> id = number(tid);
    PLPendingRequests *table = mTable();
    // A bad tid or a missing table answers false before the table is touched.
    return id && table && table->fail(*id, mOwner, why);
}

void PLJobQueue::clear(const QString &why)
{
    if (PLPendingRequests *table = mTable())
        table->failWaiters(why);
}

QList<QVariantMap> PLJobQueue::jobs() const
{
    PLPendingRequests *table = mTable();
    return table ? table->jobs(mOwner) : QList<QVariantMap>();
}

} // namespace parley
