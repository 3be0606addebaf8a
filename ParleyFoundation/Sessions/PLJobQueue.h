#pragma once

// The account session's jobs: one record (a details dictionary naming the
// operation under "desc") for each command of the notification-server line
// that waits for its reply, kept with that command in the line's table of
// awaited replies (PLPendingRequests), keyed by the command's tid string. A
// reply, error or negative acknowledgement finds its job by tid; a job whose
// line closes ends with it. The queue itself keeps nothing.

#include "PLPendingRequests.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class QObject;

namespace parley {

class PLJobQueue
{
public:
    // The table of the line now (null when there is none).
    using Table = std::function<PLPendingRequests *()>;
    // `owner` is the jobs' context: none of their completions is called once
    // it is gone.
    PLJobQueue(QObject *owner, Table table) : mOwner(owner), mTable(std::move(table)) {}

    // Records a job under the tid of a command that went out. A command that
    // could not be sent has no tid of its own (the line's last tid belongs to
    // an earlier command), so nothing is recorded and false is answered; so
    // too when no command waits under the tid. `done` hears once how the
    // command ended.
    bool record(const QString &tid, const QVariantMap &job, bool sent, PLPendingRequests::Completion done = {});
    std::optional<QVariantMap> job(const QString &tid) const;
    // The job; its command is answered (whoever else waited on it hears so).
    std::optional<QVariantMap> take(const QString &tid);
    void remove(const QString &tid) { take(tid); }
    // The job ends with `why`; its command still waits for its answer.
    bool fail(const QString &tid, const QString &why);
    // The line is over: every waiter of its table ends with `why`.
    void clear(const QString &why);
    qsizetype count() const { return jobs().size(); }
    bool contains(const QString &tid) const { return job(tid).has_value(); }
    QList<QVariantMap> jobs() const;

private:
    static std::optional<qint64> number(const QString &tid);

    QObject *mOwner;
    Table mTable;
};

} // namespace parley
