#pragma once

// The requests a connection has sent whose answer it still waits for, each
// named by the tid it went out with and its command word (the word its
// answer carries). A request is answered once: the same answer again, or an
// answer to nothing sent, finds nothing. A reply of several lines is looked
// at with isPending() and taken with its last line. Error replies and
// acknowledgements answer whatever went out under their tid.
//
// However many requests wait, each waits for its answer: a burst of chat
// lines is acknowledged after its last line has gone. Only a request left
// unanswered for kForgetAfter is forgotten, so that commands no server
// answers (and a server that answers nothing) do not grow the table.

#include <QMultiHash>
#include <QString>
#include <QStringView>

#include <chrono>
#include <deque>

namespace parley {

class PLPendingRequests
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kForgetAfter{15};

    // A request sent under `tid` at `now`; a word sent again under the same
    // tid waits for one more answer.
    void add(qint64 tid, const QString &word, Clock::time_point now);
    // The line as it went out ("WORD tid ..."); a line without a tid is no
    // request.
    void addLine(QStringView line, Clock::time_point now);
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
    struct Request {
        QString word;
        quint64 serial = 0;
    };
    struct Sent {
        Clock::time_point at;
        qint64 tid = 0;
        quint64 serial = 0;
    };
    // Drops, oldest first, what was answered or waited too long.
    void forget(Clock::time_point now);
    QMultiHash<qint64, Request>::iterator find(const Sent &sent);

    QMultiHash<qint64, Request> mRequests;
    // Every request in the order sent, until it is answered and all before
    // it are, or it is forgotten.
    std::deque<Sent> mSent;
    quint64 mNextSerial = 0;
};

} // namespace parley
