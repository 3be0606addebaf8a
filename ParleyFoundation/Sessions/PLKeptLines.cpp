#include "PLKeptLines.h"

#include <algorithm>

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
    const QByteArrayView head(kept.head.data(), kept.headLength);
    kept.wordLength = head.indexOf(' ');
    if (kept.wordLength < 0) {
        kept.wordLength = kept.headLength;
    } else if (kept.wordLength + 1 < kept.headLength) {
        bool ok = false;
        const qint64 tid = head.sliced(kept.wordLength + 1).toLongLong(&ok);
        kept.tid = ok ? tid : -1;
    }
    kept.end = mBytesWritten;
    kept.bytes = line.size();
}

bool PLKeptLines::answered(QStringView word, qint64 tid)
{
    const auto isRequest = [&](const Line &line) {
        if (line.tid != tid || line.wordLength != word.size())
            return false;
        for (qsizetype i = 0; i < word.size(); ++i)
            if (word.at(i).unicode() != uchar(line.head[std::size_t(i)]))
                return false;
        return true;
    };
    // Answers come in the order sent: the line is at the front, or near it.
    const auto it = std::find_if(mLines.begin(), mLines.end(), isRequest);
    if (it == mLines.end())
        return false;
    mLines.erase(mLines.begin(), std::next(it));
    return true;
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
