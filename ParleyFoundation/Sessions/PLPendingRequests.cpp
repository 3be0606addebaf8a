/*
 * Keeps each connection's sent-but-unanswered requests in a multi-hash keyed by tid, plus a deque
 * in send order used to forget old or excess ones. A serial from mNextSerial tells apart requests
 * under one tid and ties each deque entry to its hash entry. Every path that ends waiters first
 * gathers Endings and only then calls settle(), so completions run on a consistent table and may
 * themselves add or take requests. Waiters whose context object is gone are skipped by settle()
 * and not counted.
 */
#include "PLPendingRequests.h"

namespace parley {

namespace {

// The failure stays null, so isAnswered() is true.
PLAwaitedReply answeredWith(qint64 tid, const QVariantMap &details = {})
{
    PLAwaitedReply reply;
    reply.tid = tid;
    reply.answer = details;
    return reply;
}

PLAwaitedReply failed(qint64 tid, const QString &why)
{
    PLAwaitedReply reply;
    reply.tid = tid;
    // Never null: a null failure reads as an answer.
    reply.failure = why.isNull() ? QStringLiteral("") : why;
    return reply;
}

} // namespace

// Remaining waiters fail with the default reason, "the line closed".
PLPendingRequests::~PLPendingRequests() { clear(); }

// Forgetting runs before the insert, so the new request is never the one dropped for exceeding
// kMaxWaiting. A repeat of a pending word and tid adds nothing and keeps the first send time.
void PLPendingRequests::add(qint64 tid, const QString &word, Clock::time_point now)
{
    Endings endings;
    forget(now, endings);
    if (!isPending(word, tid)) {
        // Serials only grow, so a stale deque entry never matches a later request under the same
        // tid.
        const quint64 serial = mNextSerial++;
        mRequests.insert(tid, {word, serial, {}});
        mSent.push_back({now, tid, serial});
    }
    settle(endings);
}

// Example: "MSG 12 hi" gives word "MSG" and tid 12. "PING" has no space, and "CHG N 0" has no
// digits after the space, so toLongLong fails; both give none.
std::optional<PLPendingRequests::LineRequest> PLPendingRequests::requestOfLine(QStringView line)
{
    // "WORD tid ...": the tid is the second word.
    const qsizetype first = line.indexOf(QLatin1Char(' '));
    if (first <= 0)
        return std::nullopt;
    qsizetype end = first + 1;
    while (end < line.size() && line.at(end).isDigit())
        ++end;
    bool ok = false;
    const qint64 tid = line.mid(first + 1, end - first - 1).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return LineRequest{line.left(first).toString(), tid};
}

void PLPendingRequests::addLine(QStringView line, Clock::time_point now)
{
    if (const std::optional<LineRequest> request = requestOfLine(line))
        add(request->tid, request->word, now);
}

// Returns end() when the deque entry's request has already been answered or forgotten.
QMultiHash<qint64, PLPendingRequests::Request>::iterator PLPendingRequests::find(const Sent &sent)
{
    for (auto it = mRequests.find(sent.tid); it != mRequests.end() && it.key() == sent.tid; ++it)
        if (it->serial == sent.serial)
            return it;
    return mRequests.end();
}

// Each waiter gets its own copy of the reply, carrying its own job. Waiters are moved out before
// the erase invalidates the iterator.
void PLPendingRequests::end(QMultiHash<qint64, Request>::iterator it, PLAwaitedReply reply, Endings &endings)
{
    for (Waiter &waiter : it->waiters) {
        reply.job = waiter.job;
        endings.append({std::move(waiter), reply});
    }
    mRequests.erase(it);
}

// The context is checked at call time: a waiter whose context was deleted after ending is skipped.
void PLPendingRequests::settle(Endings &endings)
{
    for (Ending &ending : endings)
        if (ending.waiter.context && ending.waiter.done)
            ending.waiter.done(ending.reply);
    endings.clear();
}

void PLPendingRequests::forget(Clock::time_point now, Endings &endings)
{
    // Oldest first: what was answered goes; what waited too long, or
    // beyond the number kept, is forgotten (its waiters hear why).
    while (!mSent.empty()) {
        const Sent &oldest = mSent.front();
        const auto it = find(oldest);
        if (it != mRequests.end()) {
            // Example: after kMaxWaiting requests wait, the next add fails the oldest one. The
            // size drops to 65535, the loop stops, and the insert brings it back to 65536.
            const bool tooLong = now - oldest.at >= kForgetAfter;
            if (!tooLong && mRequests.size() < kMaxWaiting)
                break;
            const QString why = tooLong ? QStringLiteral("it had waited %1 minutes").arg(kForgetAfter.count())
                                        : QStringLiteral("%1 newer requests were sent").arg(kMaxWaiting);
            end(it, failed(oldest.tid, why), endings);
        }
        mSent.pop_front();
    }
    // Answers out of order leave answered requests behind a waiting one:
    // once they are most of the record, it keeps the waiting ones only.
    if (qsizetype(mSent.size()) > 2 * mRequests.size() + 1024) {
        std::deque<Sent> waiting;
        for (const Sent &sent : mSent)
            if (find(sent) != mRequests.end())
                waiting.push_back(sent);
        mSent.swap(waiting);
    }
}

bool PLPendingRequests::isPending(QStringView word, qint64 tid) const
{
    for (auto it = mRequests.constFind(tid); it != mRequests.cend() && it.key() == tid; ++it)
        if (it->word == word)
            return true;
    return false;
}

bool PLPendingRequests::hasWord(QStringView word) const
{
    for (const Request &pending : mRequests)
        if (pending.word == word)
            return true;
    return false;
}

// The tid is read and the hook called before end() erases the entry. The hook still sees the word,
// and it runs before any completion.
void PLPendingRequests::answered(QMultiHash<qint64, Request>::iterator it, const QVariantMap &details)
{
    const qint64 tid = it.key();
    if (mAnswered)
        mAnswered(it->word, tid);
    Endings endings;
    end(it, answeredWith(tid, details), endings);
    settle(endings);
}

// Only the request with this word is answered; others under the tid keep waiting.
bool PLPendingRequests::take(QStringView word, qint64 tid)
{
    for (auto it = mRequests.find(tid); it != mRequests.end() && it.key() == tid; ++it) {
        if (it->word == word) {
            answered(it, {});
            return true;
        }
    }
    return false;
}

bool PLPendingRequests::take(qint64 tid) { return answer(tid, {}); }

// With several requests under the tid, only the one find() reaches is answered.
bool PLPendingRequests::answer(qint64 tid, const QVariantMap &details)
{
    const auto it = mRequests.find(tid);
    if (it == mRequests.end())
        return false;
    answered(it, details);
    return true;
}

// Hash order is arbitrary, so with several pending requests of one word, the one answered is not
// necessarily the oldest.
bool PLPendingRequests::takeWord(QStringView word)
{
    for (auto it = mRequests.begin(); it != mRequests.end(); ++it) {
        if (it->word == word) {
            answered(it, {});
            return true;
        }
    }
    return false;
}

void PLPendingRequests::clear(const QString &why)
{
    // Emptied first: a completion that sends a request finds a fresh table.
    QMultiHash<qint64, Request> requests;
    requests.swap(mRequests);
    mSent.clear();
    Endings endings;
    for (auto it = requests.begin(); it != requests.end(); ++it)
        for (Waiter &waiter : it->waiters)
            endings.append({std::move(waiter), failed(it.key(), why)});
    // Each failure carries the waiter's job, as end() gives answered waiters.
    for (Ending &ending : endings)
        ending.reply.job = ending.waiter.job;
    settle(endings);
}

// A null context is refused, so every stored waiter starts with one. The highest serial is the
// latest add() under the tid.
bool PLPendingRequests::wait(qint64 tid, QObject *context, const QVariantMap &job, Completion done)
{
    if (!context)
        return false;
    // The newest request under the tid: the one just sent.
    auto newest = mRequests.end();
    for (auto it = mRequests.find(tid); it != mRequests.end() && it.key() == tid; ++it)
        if (newest == mRequests.end() || it->serial > newest->serial)
            newest = it;
    if (newest == mRequests.end())
        return false;
    newest->waiters.append({context, job, std::move(done)});
    return true;
}

// Returns the first matching waiter's job, if there are several.
std::optional<QVariantMap> PLPendingRequests::job(qint64 tid, const QObject *context) const
{
    for (auto it = mRequests.constFind(tid); it != mRequests.cend() && it.key() == tid; ++it)
        for (const Waiter &waiter : it->waiters)
            if (waiter.context && waiter.context == context)
                return waiter.job;
    return std::nullopt;
}

QList<QVariantMap> PLPendingRequests::jobs(const QObject *context) const
{
    QList<QVariantMap> found;
    for (const Request &request : mRequests)
        for (const Waiter &waiter : request.waiters)
            if (waiter.context && waiter.context == context)
                found.append(waiter.job);
    return found;
}

// Only the waiter is removed; its request stays and can still be answered.
std::optional<PLPendingRequests::Waiter> PLPendingRequests::takeWaiter(qint64 tid, const QObject *context)
{
    for (auto it = mRequests.find(tid); it != mRequests.end() && it.key() == tid; ++it) {
        for (qsizetype i = 0; i < it->waiters.size(); ++i) {
            if (it->waiters[i].context && it->waiters[i].context == context) {
                Waiter waiter = it->waiters.takeAt(i);
                return waiter;
            }
        }
    }
    return std::nullopt;
}

bool PLPendingRequests::fail(qint64 tid, const QObject *context, const QString &why)
{
    std::optional<Waiter> waiter = takeWaiter(tid, context);
    if (!waiter)
        return false;
    PLAwaitedReply reply = failed(tid, why);
    reply.job = waiter->job;
    Endings endings{{std::move(*waiter), reply}};
    settle(endings);
    return true;
}

// The waiter's completion is dropped without being called.
bool PLPendingRequests::release(qint64 tid, const QObject *context) { return takeWaiter(tid, context).has_value(); }

void PLPendingRequests::failWaiters(const QString &why)
{
    Endings endings;
    for (auto it = mRequests.begin(); it != mRequests.end(); ++it) {
        // Waiters are moved into endings and the list cleared, so none hears twice.
        for (Waiter &waiter : it->waiters) {
            PLAwaitedReply reply = failed(it.key(), why);
            reply.job = waiter.job;
            endings.append({std::move(waiter), reply});
        }
        it->waiters.clear();
    }
    settle(endings);
}

qsizetype PLPendingRequests::waiterCount() const
{
    qsizetype count = 0;
    // Waiters whose context was deleted still sit in the table but are not counted.
    for (const Request &request : mRequests)
        for (const Waiter &waiter : request.waiters)
            count += waiter.context ? 1 : 0;
    return count;
}

} // namespace parley
