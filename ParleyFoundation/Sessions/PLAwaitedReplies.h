#pragma once

// The requests of a connection that still wait for their reply, each named
// by its command word and the tid it went out with (0 for a request the
// protocol sends with 0). A reply is taken by the request it answers, once:
// the same reply again, or one for no request, finds nothing. A reply of
// several lines is looked at with isAwaited() and taken with its last line.

#include <QList>
#include <QString>
#include <QStringView>

namespace parley {

class PLAwaitedReplies
{
public:
    // Requests kept at most; past it the oldest is forgotten.
    static constexpr qsizetype kKept = 16;

    void expect(const QString &word, qint32 tid);
    bool isAwaited(QStringView word, qint32 tid) const;
    // Whether the reply answered a request; the request is then answered.
    bool take(QStringView word, qint32 tid);
    // An error reply answers whichever request went out with its tid; tid 0
    // names no request of ours (the server's own lines carry it).
    bool takeRefused(qint32 tid);
    void clear() { mRequests.clear(); }
    bool isEmpty() const { return mRequests.isEmpty(); }

private:
    struct Request {
        QString word;
        qint32 tid = 0;
    };
    qsizetype indexOf(QStringView word, qint32 tid) const;

    QList<Request> mRequests;
};

} // namespace parley
