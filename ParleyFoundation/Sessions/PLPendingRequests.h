#pragma once

// The requests a connection has sent whose answer it still waits for, each
// named by the tid it went out with and its command word (the word its
// answer carries). A request is answered once: the same answer again, or an
// answer to nothing sent, finds nothing. A reply of several lines is looked
// at with isPending() and taken with its last line. Error replies and
// acknowledgements answer whatever went out under their tid.
//
// A request waits for its answer whatever was sent after it: a burst of
// chat lines is acknowledged after its last line has gone. It is forgotten
// only when it has waited kForgetAfter, or when kMaxWaiting newer requests
// wait: commands no server answers (an answer to a PING, CPRM, a whisper)
// and lines a server or another user can make the client send at will
// never grow the table without bound.
//
// Whoever waits for an answer (the account session's jobs, a window's
// request) waits here, on the request, as a waiter: a context object, a job
// record and a completion. The completion hears once how the request ended:
// answered (when its answer is taken), or failed, with why (the line closed
// or was left, the request was forgotten, the waiter's owner gave up). It is
// never called once its context is gone. It may be called from within
// add(), a take, clear() and the table's destructor, after the table is
// consistent again. Each connection has its own table; main thread only.

#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace parley {

// How a request ended, as its waiter hears it.
struct PLAwaitedReply {
    qint64 tid = 0;
    // What the waiter left with its request.
    QVariantMap job;
    // What the taker of the answer knew of it (empty when it told nothing).
    QVariantMap answer;
    // Why no answer will come; null when the request was answered.
    QString failure;
    bool isAnswered() const { return failure.isNull(); }
};

class PLPendingRequests
{
public:
    using Clock = std::chrono::steady_clock;
    using Completion = std::function<void(const PLAwaitedReply &)>;
    static constexpr std::chrono::minutes kForgetAfter{15};
    static constexpr qsizetype kMaxWaiting = 65536;
    // Why the waiters of a connection that closed hear nothing more.
    static constexpr char kLineClosed[] = "the line closed";

    PLPendingRequests() = default;
    PLPendingRequests(const PLPendingRequests &) = delete;
    PLPendingRequests &operator=(const PLPendingRequests &) = delete;
    // The waiters still here fail: their connection is gone.
    ~PLPendingRequests();

    // A request sent under `tid` at `now`; the same word under the same tid
    // again, while the first waits, waits for that one answer.
    void add(qint64 tid, const QString &word, Clock::time_point now);
    // The line as it went out ("WORD tid ..."); a line without a tid is no
    // request.
    void addLine(QStringView line, Clock::time_point now);
    // The word and tid of a line as it goes out ("WORD tid ..."); none
    // without a tid.
    struct LineRequest {
        QString word;
        qint64 tid = 0;
    };
    static std::optional<LineRequest> requestOfLine(QStringView line);
    bool isPending(QStringView word, qint64 tid) const;
    bool isPending(qint64 tid) const { return mRequests.contains(tid); }
    // Whether a request of `word` waits, whatever its tid.
    bool hasWord(QStringView word) const;
    // Whether the answer `word` `tid` answers a request, which is then
    // answered (its waiters hear it).
    bool take(QStringView word, qint64 tid);
    // The same for an answer of any word (an error, an acknowledgement).
    bool take(qint64 tid);
    // The same, telling the waiters what the answer said.
    bool answer(qint64 tid, const QVariantMap &details);
    // The same for an answer of `word` whatever its tid.
    bool takeWord(QStringView word);
    // The connection starts afresh: nothing waits any more, and every
    // waiter fails with `why`.
    void clear(const QString &why = QString::fromLatin1(kLineClosed));
    qsizetype size() const { return mRequests.size(); }
    // Called with the word and tid of each request as it is answered (by a
    // take or an answer), before its waiters hear it: an answer shows what
    // the server has read.
    using AnsweredHook = std::function<void(QStringView word, qint64 tid)>;
    void setAnsweredHook(AnsweredHook hook) { mAnswered = std::move(hook); }

    // --- waiters
    // Waits, with `context`, for the newest request sent under `tid`: false
    // when none waits (its command did not go out, or was answered). The
    // completion may be empty (a job record only).
    bool wait(qint64 tid, QObject *context, const QVariantMap &job, Completion done = {});
    // The job of `context`'s waiter under `tid`, while it waits.
    std::optional<QVariantMap> job(qint64 tid, const QObject *context) const;
    // The jobs of every waiter of `context`, in no particular order.
    QList<QVariantMap> jobs(const QObject *context) const;
    // `context`'s waiter under `tid` fails with `why`; the request itself
    // still waits for its answer. False when there was no such waiter.
    bool fail(qint64 tid, const QObject *context, const QString &why);
    // `context`'s waiter under `tid` goes without a word: its owner is done
    // with it.
    bool release(qint64 tid, const QObject *context);
    // Every waiter fails with `why`; the requests still wait.
    void failWaiters(const QString &why);
    qsizetype waiterCount() const;

private:
    struct Waiter {
        QPointer<QObject> context;
        QVariantMap job;
        Completion done;
    };
    struct Request {
        QString word;
        quint64 serial = 0;
        QList<Waiter> waiters;
    };
    struct Sent {
        Clock::time_point at;
        qint64 tid = 0;
        quint64 serial = 0;
    };
    // A waiter that has heard nothing yet, and what it is to hear.
    struct Ending {
        Waiter waiter;
        PLAwaitedReply reply;
    };
    using Endings = QList<Ending>;

    // Drops what waited too long, and the oldest past kMaxWaiting.
    void forget(Clock::time_point now, Endings &endings);
    QMultiHash<qint64, Request>::iterator find(const Sent &sent);
    // Erases the request; its waiters are to hear `reply`.
    void end(QMultiHash<qint64, Request>::iterator it, PLAwaitedReply reply, Endings &endings);
    // The request was answered: the hook hears it, then its waiters.
    void answered(QMultiHash<qint64, Request>::iterator it, const QVariantMap &details);
    // Every waiter hears its ending, if its context is still there.
    static void settle(Endings &endings);
    // The waiter of `context` under `tid`, taken out of the table.
    std::optional<Waiter> takeWaiter(qint64 tid, const QObject *context);

    // At most a few words under one tid: a request is there once.
    QMultiHash<qint64, Request> mRequests;
    // The requests in the order sent; those answered meanwhile are dropped
    // when they reach the front, or when they outnumber the waiting ones.
    std::deque<Sent> mSent;
    quint64 mNextSerial = 0;
    AnsweredHook mAnswered;
};

} // namespace parley
