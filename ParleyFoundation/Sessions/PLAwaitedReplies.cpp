/*
 * Keeps outstanding requests in send order, bounded by kKept. A reply matches the earliest request
 * with the same word and tid, and taking it removes only that one, so duplicate requests are
 * answered one per reply.
 */
#include "PLAwaitedReplies.h"

namespace parley {

void PLAwaitedReplies::expect(const QString &word, qint32 tid)
{
    // At 16 entries, the oldest is dropped before the new one goes in.
    if (mRequests.size() >= kKept)
        mRequests.removeFirst();
    mRequests.append({word, tid});
}

qsizetype PLAwaitedReplies::indexOf(QStringView word, qint32 tid) const
{
    for (qsizetype i = 0; i < mRequests.size(); ++i)
        if (mRequests[i].tid == tid && mRequests[i].word == word)
            return i;
    return -1;
}

bool PLAwaitedReplies::isAwaited(QStringView word, qint32 tid) const { return indexOf(word, tid) >= 0; }

bool PLAwaitedReplies::take(QStringView word, qint32 tid)
{
    const qsizetype at = indexOf(word, tid);
    if (at < 0)
        return false;
    mRequests.remove(at);
    return true;
}

bool PLAwaitedReplies::takeRefused(qint32 tid)
{
    // Removes the earliest request with this tid, whatever its word.
    if (tid == 0)
        return false;
    for (qsizetype i = 0; i < mRequests.size(); ++i) {
        if (mRequests[i].tid == tid) {
            mRequests.remove(i);
            return true;
        }
    }
    return false;
}

} // namespace parley
