#pragma once

// The connections this client made on a peer's relay hand-overs (REQC FR)
// that came to nothing. A hand-over names no file, and each failed one frees
// its file for the next: a peer could have this client connect, to a relay
// of its choosing, as fast as it fails. So a file whose relay connection
// failed is not handed over again for kRetryAfterMs, and a peer whose relay
// connections failed kMaxFailuresPerPeer times within a minute is not
// followed for the rest of it. A correct peer hands a download over once,
// and again at most after a real failure: its retry a minute later goes.
// Times are milliseconds on the caller's clock.

#include <QHash>
#include <QString>

namespace parley {

class PLRelayAttempts
{
public:
    static constexpr qint64 kRetryAfterMs = 20 * 1000;
    static constexpr int kMaxFailuresPerPeer = 5;
    static constexpr qint64 kWindowMs = 60 * 1000;

    // The relay connection for the peer's file ended without the file.
    void failed(const QString &peerID, const QString &fileCookie, qint64 now);
    // Whether the file's last relay connection failed less than
    // kRetryAfterMs ago.
    bool failedLately(const QString &fileCookie, qint64 now) const;
    // Whether the peer's relay connections failed too often this minute.
    bool isPeerBarred(const QString &peerID, qint64 now) const;
    void clear();

private:
    struct Failures
    {
        qint64 since = 0;
        int count = 0;
    };

    QHash<QString, qint64> mFileFailedAt;
    QHash<QString, Failures> mPeerFailures;
};

} // namespace parley
