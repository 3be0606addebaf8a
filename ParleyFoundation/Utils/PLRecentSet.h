#pragma once

// The last `capacity` keys added, for asking whether a key is among them:
// past the capacity the oldest is forgotten, so the set stays bounded
// however many keys go through it.

#include <QList>
#include <QSet>

namespace parley {

template <typename Key>
class PLRecentSet
{
public:
    explicit PLRecentSet(qsizetype capacity) : mCapacity(capacity) {}

    bool contains(const Key &key) const { return mKeys.contains(key); }
    // A key present already keeps its place.
    void insert(const Key &key)
    {
        if (mKeys.contains(key))
            return;
        mKeys.insert(key);
        mOrder.append(key);
        if (mOrder.size() > mCapacity)
            mKeys.remove(mOrder.takeFirst());
    }
    void clear()
    {
        mKeys.clear();
        mOrder.clear();
    }

private:
    qsizetype mCapacity;
    QSet<Key> mKeys;
    QList<Key> mOrder; // the oldest first
};

} // namespace parley
