#pragma once

// The requests a connection has sent whose answer it still waits for, each
// named by the tid it went out with and its command word (the word its
// answer carries). A request is answered once: the same answer again, or an
// answer to nothing sent, finds nothing. A reply of several lines is looked
// at with isPending() and taken with its last line. Error replies and
// acknowledgements answer whatever went out under their tid.

#include <QList>
#include <QMultiHash>
#include <QString>
#include <QStringView>

namespace parley {

class PLPendingRequests
{
public:
    // Requests kept at most; past it the oldest is forgotten.
    static constexpr qsizetype kKept = 4096;

    // A request sent under `tid`; a word sent again under the same tid waits
    // for one more answer.
    void add(qint64 tid, const QString &word);
    // The line as it went out ("WORD tid ..."); a line without a tid is no
    // request.
    void addLine(QStringView line);
    bool isPending(QStringView word, qint64 tid) const;
    bool isPending(qint64 tid) const { return mRequests.contains(tid); }
    // Whether a request of `word` waits, whatever its tid.
    bool hasWord(QStringView word) const;
    // Whether the answer `word` `tid` answers a request, which is then answered.
    bool take(QStringView word, qint64 tid);
    // The same for an answer of any word (an error, an acknowledgement).
    bool take(qint64 tid);
    // The same for an answer of `word` whatever its tid.
    bool takeWord(QStringView word);
    void clear();
    qsizetype size() const { return mRequests.size(); }

private:
    QMultiHash<qint64, QString> mRequests;
    QList<qint64> mOrder; // oldest first
};

} // namespace parley
