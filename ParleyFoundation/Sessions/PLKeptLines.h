#pragma once

// The lines a connection wrote that the server is not yet known to have
// read, oldest first, each named by its command word and tid ("MESG 12"),
// all that names it, with where its bytes lie in the connection's stream: a
// burst holds no copy of its text.
//
// The server reads the stream in order, so an answer to a request confirms
// that request's line and every line before it; so does what the server
// read before it ended the line cleanly. That the system took a line, or
// that the peer's system acknowledged it, proves nothing: a server that
// stops reading (a reset, a login elsewhere) drops what its system holds.
// What is not confirmed when the line ends is sorted: a line none of whose
// bytes the system sent never left; any other may not have arrived.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <deque>

namespace parley {

class PLKeptLines
{
public:
    // As many as a server that answers nothing for so long lets wait: past
    // them the connection takes no more lines (the sender hears that they
    // were not sent) rather than forget one it could not tell of.
    static constexpr qsizetype kMaxLines = 65536;

    // A line written to the connection (CR LF included).
    void written(QByteArrayView line);
    // The server answered the request `word` `tid`: its line and every line
    // before it are confirmed. False when no kept line is that request (its
    // line was confirmed already, or was never kept).
    bool answered(QStringView word, qint64 tid);
    // The server read the stream's first `bytes` bytes: every line within
    // them is confirmed.
    void readUpTo(qint64 bytes);

    struct Sorted {
        QList<QString> neverLeft;
        QList<QString> mayNotHaveArrived;
    };
    // The lines not confirmed, in the order written, by whether any of
    // their bytes are among the stream's first `sentBytes` (those the system
    // sent); they are forgotten.
    Sorted takeUnconfirmed(qint64 sentBytes);

    bool isEmpty() const { return mLines.empty(); }
    qsizetype size() const { return qsizetype(mLines.size()); }
    bool isFull() const { return size() >= kMaxLines; }
    // Bytes written since the connection began.
    qint64 bytesWritten() const { return mBytesWritten; }
    // A new connection: nothing kept, nothing written.
    void clear();

private:
    struct Line {
        std::array<char, 24> head{};
        qsizetype headLength = 0;
        // The head's word is head[0, wordLength); its tid follows, -1 when
        // it has none.
        qsizetype wordLength = 0;
        qint64 tid = -1;
        qint64 end = 0;
        qint64 bytes = 0;
        QString name() const { return QString::fromLatin1(head.data(), headLength); }
    };
    std::deque<Line> mLines;
    qint64 mBytesWritten = 0;
};

} // namespace parley
