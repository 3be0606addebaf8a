#include "PLPeerRefusals.h"

#include "Log.h"

namespace parley {

namespace {
// Addresses remembered before the ones whose minute is over are forgotten.
constexpr qsizetype kAddressesKept = 1024;
} // namespace

PLPeerRefusals::PLPeerRefusals(const Clock &clock) : mClock(clock), mStart(clock.now()) {}

qint64 PLPeerRefusals::elapsed() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(mClock.now() - mStart).count();
}

void PLPeerRefusals::Count::add(qint64 now)
{
    if (count == 0 || now - since >= kWindowMs) {
        since = now;
        count = 0;
    }
    ++count;
}

bool PLPeerRefusals::isBlocked(const QString &address) const
{
    const qint64 now = elapsed();
    if (mInAll.isOver(kMaxInAll, now))
        return true;
    const auto it = mByAddress.constFind(address);
    return it != mByAddress.cend() && it->isOver(kMaxPerAddress, now);
}

void PLPeerRefusals::note(const QString &address, const QString &why)
{
    const qint64 now = elapsed();
    if (mByAddress.size() > kAddressesKept && !mByAddress.contains(address)) {
        for (auto it = mByAddress.begin(); it != mByAddress.end();)
            it = now - it->since >= kWindowMs ? mByAddress.erase(it) : std::next(it);
    }
    Count &refusals = mByAddress[address];
    refusals.add(now);
    if (refusals.loggedAt < 0 || now - refusals.loggedAt >= kWindowMs) {
        refusals.loggedAt = now;
        plLog(QStringLiteral("peer connection from %1 refused: %2 (%3 refused in the last minute)")
                  .arg(address, why, QString::number(refusals.count)));
    }
    mInAll.add(now);
    if (mInAll.count == kMaxInAll)
        plLog(QStringLiteral("%1 peer connections refused in the last minute: every address is refused for the "
                             "rest of it")
                  .arg(kMaxInAll));
}

} // namespace parley
