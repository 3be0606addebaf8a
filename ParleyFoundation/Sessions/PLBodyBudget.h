#pragma once

// Bytes of announced bodies that a group of connections may hold at once
// (the chat rooms share one): a body is counted from its announcement, when
// the bytes start to gather, until it is handed over or its connection ends.
// Main thread only, as the sessions.

#include <QtGlobal>

namespace parley {

class PLBodyBudget
{
public:
    explicit PLBodyBudget(qint64 total) : mTotal(total) {}
    PLBodyBudget(const PLBodyBudget &) = delete;
    PLBodyBudget &operator=(const PLBodyBudget &) = delete;

    // Counts `bytes` when they fit in what is left; false (nothing counted) otherwise.
    bool take(qint64 bytes)
    {
        if (bytes < 0 || bytes > mTotal - mHeld)
            return false;
        mHeld += bytes;
        return true;
    }
    void give(qint64 bytes) { mHeld = qMax<qint64>(0, mHeld - bytes); }
    qint64 held() const { return mHeld; }
    qint64 total() const { return mTotal; }

private:
    const qint64 mTotal;
    qint64 mHeld = 0;
};

} // namespace parley
