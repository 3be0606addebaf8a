#include "PLKeptLines.h"

#include <algorithm>
#include <cstdio>

namespace parley {

namespace {

// The command word and tid that begin a line ("MESG 12 ..." -> "MESG 12"),
// cut to the array's size.
template <std::size_t N>
qsizetype copyLineHead(QByteArrayView line, std::array<char, N> &head)
{
    qsizetype length = 0;
    int spaces = 0;
    for (; length < line.size() && length < qsizetype(N); ++length) {
        const char c = line.at(length);
        if (c == '\r' || c == '\n' || (c == ' ' && ++spaces == 2))
            break;
        head[std::size_t(length)] = c;
    }
    return length;
}

} // namespace

void PLKeptLines::written(QByteArrayView line)
{
    mBytesWritten += line.size();
    Line &kept = mLines.emplace_back();
    kept.headLength = copyLineHead(line, kept.head);
    kept.end = mBytesWritten;
    kept.bytes = line.size();
}

bool PLKeptLines::answered(QStringView word, qint64 tid)
{
    // "WORD tid", as the line began (no allocation: one answer per chat line).
    std::array<char, 24> wanted{};
    char digits[24];
    const int digitCount = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(tid));
    const qsizetype length = word.size() + 1 + digitCount;
    if (digitCount <= 0 || length > qsizetype(wanted.size()))
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        wanted[std::size_t(i)] = char(word.at(i).unicode());
    wanted[std::size_t(word.size())] = ' ';
    std::copy_n(digits, digitCount, wanted.begin() + word.size() + 1);
    const QByteArrayView text(wanted.data(), length);
    // Answers come in the order sent: the line is at the front, or near it.
    for (auto it = mLines.begin(); it != mLines.end(); ++it) {
        if (it->headLength == length && QByteArrayView(it->head.data(), it->headLength) == text) {
            mLines.erase(mLines.begin(), std::next(it));
            return true;
        }
    }
    return false;
}

void PLKeptLines::readUpTo(qint64 bytes)
{
    while (!mLines.empty() && mLines.front().end <= bytes)
        mLines.pop_front();
}

PLKeptLines::Sorted PLKeptLines::takeUnconfirmed(qint64 sentBytes)
{
    Sorted sorted;
    for (const Line &line : mLines) {
        // A line of which the system sent a part may have reached the
        // server whole, should the rest have followed.
        if (line.end - line.bytes < sentBytes)
            sorted.mayNotHaveArrived.append(line.name());
        else
            sorted.neverLeft.append(line.name());
    }
    mLines.clear();
    return sorted;
}

void PLKeptLines::clear()
{
    mLines.clear();
    mBytesWritten = 0;
}

} // namespace parley
