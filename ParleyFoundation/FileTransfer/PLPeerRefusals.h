#pragma once

// Counts the peer connections refused for what they said or did not say (a
// P2P cookie this client never gave, a line out of turn, no ATHC in time),
// per remote address and over all addresses, each within a minute. Past the
// limit of an address, or past the one over all (a guesser with many
// addresses), new connections are refused outright for the rest of that
// minute. The log gets one line per address and minute, and one when the
// limit over all is reached.

#include "Clock.h"

#include <QHash>
#include <QString>

namespace parley {

class PLPeerRefusals
{
public:
    static constexpr int kMaxPerAddress = 5;
    static constexpr int kMaxInAll = 50;
    static constexpr qint64 kWindowMs = 60 * 1000;

    // `clock`: the monotonic one unless a test gives its own (it outlives this).
    explicit PLPeerRefusals(const Clock &clock = Clock::steady());

    bool isBlocked(const QString &address) const;
    void note(const QString &address, const QString &why);

private:
    struct Count
    {
        qint64 since = 0;
        int count = 0;
        qint64 loggedAt = -1;
        bool isOver(int limit, qint64 now) const { return count >= limit && now - since < kWindowMs; }
        // One more, in a new minute when the last one is over.
        void add(qint64 now);
    };

    QHash<QString, Count> mByAddress;
    Count mInAll;
    qint64 elapsed() const;

    const Clock &mClock;
    Clock::TimePoint mStart;
};

} // namespace parley
