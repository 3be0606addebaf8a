/*
 * Holds write requests in arrival order and serves one at a time: startNext makes the first
 * current, chunkWritten records what the connection took until it answers true, and takeCurrent
 * ends it. dropAll empties both, current first, and tells each request it was dropped.
 */
#include "AsyncWriteQueue.h"

#include <algorithm>

namespace parley {

bool AsyncWriteQueue::enqueue(AsyncWritePacket packet)
{
    if (packet.buffer.isEmpty())
        return false;
    // Progress starts at zero whatever the packet came with.
    packet.bytesDone = 0;
    mQueue.append(std::move(packet));
    return true;
}

bool AsyncWriteQueue::startNext()
{
    if (!mCurrent && !mQueue.isEmpty())
        mCurrent = mQueue.takeFirst();
    return mCurrent.has_value();
}

QByteArray AsyncWriteQueue::nextChunk() const
{
    if (!mCurrent)
        return {};
    const qsizetype remaining = mCurrent->buffer.size() - mCurrent->bytesDone;
    // At most kChunk: 10,000 bytes with 8,192 done give 1,808.
    return mCurrent->buffer.mid(mCurrent->bytesDone, std::min(kChunk, remaining));
}

bool AsyncWriteQueue::chunkWritten(qsizetype count)
{
    if (!mCurrent || count < 0)
        return false;
    // Clamped to the buffer's size: a count past the end completes the request rather than
    // overshooting it.
    mCurrent->bytesDone = std::min(mCurrent->buffer.size(), mCurrent->bytesDone + count);
    return mCurrent->bytesDone == mCurrent->buffer.size();
}

std::optional<AsyncWritePacket> AsyncWriteQueue::takeCurrent()
{
    std::optional<AsyncWritePacket> packet = std::move(mCurrent);
    mCurrent.reset();
    return packet;
}

void AsyncWriteQueue::dropAll()
{
    QList<AsyncWritePacket> dropped = std::move(mQueue);
    mQueue.clear();
    if (mCurrent)
        dropped.prepend(std::move(*mCurrent));
    mCurrent.reset();
    for (AsyncWritePacket &packet : dropped) {
        if (packet.finished)
            packet.finished(false);
    }
}

qint64 AsyncWriteQueue::pendingBytes() const
{
    qint64 pending = mCurrent ? mCurrent->buffer.size() - mCurrent->bytesDone : 0;
    for (const AsyncWritePacket &packet : mQueue)
        pending += packet.buffer.size() - packet.bytesDone;
    return pending;
}

} // namespace parley
