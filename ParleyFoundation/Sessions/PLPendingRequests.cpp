#include "PLPendingRequests.h"

namespace parley {

void PLPendingRequests::add(qint64 tid, const QString &word, Clock::time_point now)
{
    forget(now);
    if (isPending(word, tid))
        return;
    const quint64 serial = mNextSerial++;
    mRequests.insert(tid, {word, serial});
    mSent.push_back({now, tid, serial});
}

void PLPendingRequests::addLine(QStringView line, Clock::time_point now)
{
    // "WORD tid ...": the tid is the second word.
    const qsizetype first = line.indexOf(QLatin1Char(' '));
    if (first <= 0)
        return;
    qsizetype end = first + 1;
    while (end < line.size() && line.at(end).isDigit())
        ++end;
    bool ok = false;
    const qint64 tid = line.mid(first + 1, end - first - 1).toLongLong(&ok);
    if (ok)
        add(tid, line.left(first).toString(), now);
}

QMultiHash<qint64, PLPendingRequests::Request>::iterator PLPendingRequests::find(const Sent &sent)
{
    for (auto it = mRequests.find(sent.tid); it != mRequests.end() && it.key() == sent.tid; ++it)
        if (it->serial == sent.serial)
            return it;
    return mRequests.end();
}

void PLPendingRequests::forget(Clock::time_point now)
{
    // Oldest first: what was answered goes; what waited too long, or
    // beyond the number kept, is forgotten.
    while (!mSent.empty()) {
        const Sent &oldest = mSent.front();
        const auto it = find(oldest);
        if (it != mRequests.end()) {
            if (now - oldest.at < kForgetAfter && mRequests.size() < kMaxWaiting)
                break;
            mRequests.erase(it);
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

bool PLPendingRequests::take(QStringView word, qint64 tid)
{
    for (auto it = mRequests.find(tid); it != mRequests.end() && it.key() == tid; ++it) {
        if (it->word == word) {
            mRequests.erase(it);
            return true;
        }
    }
    return false;
}

bool PLPendingRequests::take(qint64 tid)
{
    const auto it = mRequests.find(tid);
    if (it == mRequests.end())
        return false;
    mRequests.erase(it);
    return true;
}

bool PLPendingRequests::takeWord(QStringView word)
{
    for (auto it = mRequests.begin(); it != mRequests.end(); ++it) {
        if (it->word == word) {
            mRequests.erase(it);
            return true;
        }
    }
    return false;
}

void PLPendingRequests::clear()
{
    mRequests.clear();
    mSent.clear();
}

} // namespace parley
