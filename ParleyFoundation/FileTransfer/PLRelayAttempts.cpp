#include "PLRelayAttempts.h"

namespace parley {

namespace {
// Entries kept before those whose time is over are forgotten.
constexpr qsizetype kKept = 1024;
} // namespace

void PLRelayAttempts::failed(const QString &peerID, const QString &fileCookie, qint64 now)
{
    if (mFileFailedAt.size() >= kKept) {
        for (auto it = mFileFailedAt.begin(); it != mFileFailedAt.end();)
            it = now - *it >= kRetryAfterMs ? mFileFailedAt.erase(it) : std::next(it);
    }
    if (mPeerFailures.size() >= kKept && !mPeerFailures.contains(peerID)) {
        for (auto it = mPeerFailures.begin(); it != mPeerFailures.end();)
            it = now - it->since >= kWindowMs ? mPeerFailures.erase(it) : std::next(it);
    }
    mFileFailedAt.insert(fileCookie, now);
    Failures &failures = mPeerFailures[peerID];
    if (failures.count == 0 || now - failures.since >= kWindowMs)
        failures = {now, 0};
    ++failures.count;
}

bool PLRelayAttempts::failedLately(const QString &fileCookie, qint64 now) const
{
    const auto it = mFileFailedAt.constFind(fileCookie);
    return it != mFileFailedAt.cend() && now - *it < kRetryAfterMs;
}

bool PLRelayAttempts::isPeerBarred(const QString &peerID, qint64 now) const
{
    const auto it = mPeerFailures.constFind(peerID);
    return it != mPeerFailures.cend() && it->count >= kMaxFailuresPerPeer && now - it->since < kWindowMs;
}

void PLRelayAttempts::clear()
{
    mFileFailedAt.clear();
    mPeerFailures.clear();
}

} // namespace parley
