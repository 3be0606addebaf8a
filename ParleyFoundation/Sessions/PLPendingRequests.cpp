#include "PLPendingRequests.h"

namespace parley {

void PLPendingRequests::add(qint64 tid, const QString &word)
{
    if (mOrder.size() >= kKept) {
        const qint64 oldest = mOrder.takeFirst();
        if (auto it = mRequests.find(oldest); it != mRequests.end())
            mRequests.erase(it);
    }
    mOrder.append(tid);
    mRequests.insert(tid, word);
}

void PLPendingRequests::addLine(QStringView line)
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
        add(tid, line.left(first).toString());
}

bool PLPendingRequests::isPending(QStringView word, qint64 tid) const
{
    for (auto it = mRequests.constFind(tid); it != mRequests.cend() && it.key() == tid; ++it)
        if (*it == word)
            return true;
    return false;
}

bool PLPendingRequests::hasWord(QStringView word) const
{
    for (const QString &pending : mRequests)
        if (pending == word)
            return true;
    return false;
}

bool PLPendingRequests::take(QStringView word, qint64 tid)
{
    for (auto it = mRequests.find(tid); it != mRequests.end() && it.key() == tid; ++it) {
        if (*it == word) {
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
        if (*it == word) {
            mRequests.erase(it);
            return true;
        }
    }
    return false;
}

void PLPendingRequests::clear()
{
    mRequests.clear();
    mOrder.clear();
}

} // namespace parley
