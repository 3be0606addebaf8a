#pragma once

// A P2P cookie together with the peer it was given to or came from: the pair
// names one transfer's connections. Both parts come from peers, and either
// may hold any character; kept apart, no two pairs are taken for one (as
// "a-b" and "c" joined by "-" would be for "a" and "b-c").

#include <QHashFunctions>
#include <QString>

namespace parley {

struct PLPeerCookie
{
    QString peerID;
    QString cookie;

    bool operator==(const PLPeerCookie &) const = default;
};

inline size_t qHash(const PLPeerCookie &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.peerID, key.cookie);
}

} // namespace parley
