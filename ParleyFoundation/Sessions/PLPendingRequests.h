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
    static constexpr qsizetype kMaxWaiting = 65536;

    // A request sent under `tid` at `now`; the same word under the same tid
    // again, while the first waits, waits for that one answer.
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
    // Drops what waited too long, and the oldest past kMaxWaiting.
    void forget(Clock::time_point now);
    QMultiHash<qint64, Request>::iterator find(const Sent &sent);

    // At most a few words under one tid: a request is there once.
    QMultiHash<qint64, Request> mRequests;
    // The requests in the order sent; those answered meanwhile are dropped
    // when they reach the front, or when they outnumber the waiting ones.
    std::deque<Sent> mSent;
    quint64 mNextSerial = 0;
};

} // namespace parley
