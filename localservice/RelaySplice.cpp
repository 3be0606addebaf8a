/*
 * Joins two connected sockets and moves bytes both ways with splice through one pipe per
 * direction, so the data stays inside the kernel. A direction first sends its pending bytes, then
 * empties its pipe into the receiver, then refills the pipe from the sender. When a call would
 * block, it enables either the write or the read notifier, and that notifier calls pump again. A
 * throttled B-to-A direction is driven by a timer instead, moving at most bytesPerTick on each
 * tick. An error, a missing pipe, or the end of a sender whose bytes have all been delivered
 * closes both sockets and schedules deletion. mClosed turns every later callback into a no-op.
 */
#include "RelaySplice.h"

#include "FaultPlan.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace localservice {

namespace {
// The pipe of a direction holds this much; the system may grant less.
constexpr int kPipeSize = 1024 * 1024;
// NONBLOCK keeps the pipe side of splice from blocking, so a full or empty pipe yields EAGAIN;
// MOVE is only a hint to move pages rather than copy them.
constexpr unsigned kSpliceFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;
} // namespace

RelaySplice::RelaySplice(int a, int b, const QByteArray &toA, const QByteArray &toB, QObject *parent, int rateToA)
    : QObject(parent)
{
    // Whatever arrives is passed on at once: a short line behind another
    // would otherwise wait for the receiver's delayed ACK (40 ms).
    for (const int fd : {a, b}) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    // Bytes already read from B (toB) go to A's peer first; the same holds for toA in the other
    // direction.
    setUp(mAToB, a, b, toB);
    setUp(mBToA, b, a, toA);
    if (rateToA > 0) {
        const FaultPlan::Pace pace = FaultPlan::throttlePace(rateToA);
        mBToA.bytesPerTick = pace.bytesPerTick;
        // With the read notifier off and the write notifier still disabled from setUp, pump never
        // runs for this direction; only the timer moves its bytes.
        mBToA.readable->setEnabled(false);
        mBToA.pace = new QTimer(this);
        mBToA.pace->setTimerType(Qt::PreciseTimer);
        mBToA.pace->setInterval(pace.intervalMs);
        connect(mBToA.pace, &QTimer::timeout, this, [this] { paceTick(mBToA); });
        mBToA.pace->start();
    }
    // The first pump may already close everything, which is why the second one checks mClosed; the
    // throttled direction waits for its first tick.
    pump(mAToB);
    if (!mClosed && !mBToA.pace)
        pump(mBToA);
}

RelaySplice::~RelaySplice() { closeDescriptors(); }

void RelaySplice::setUp(Direction &d, int from, int to, const QByteArray &pending)
{
    d.from = from;
    d.to = to;
    d.pending = pending;
    int pipeEnds[2];
    // If pipe2 fails, pipeRead stays -1 and the first pump or tick closes both connections. The
    // F_SETPIPE_SZ result is ignored, so the pipe may hold less than kPipeSize; inPipe counts only
    // bytes actually moved.
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) == 0) {
        d.pipeRead = pipeEnds[0];
        d.pipeWrite = pipeEnds[1];
        ::fcntl(d.pipeWrite, F_SETPIPE_SZ, kPipeSize);
    }
    d.readable = new QSocketNotifier(from, QSocketNotifier::Read, this);
    d.writable = new QSocketNotifier(to, QSocketNotifier::Write, this);
    d.writable->setEnabled(false);
    // The lambdas capture a reference to the member Direction, which lives exactly as long as the
    // notifiers, since they are children of this object.
    connect(d.readable, &QSocketNotifier::activated, this, [this, &d] { pump(d); });
    connect(d.writable, &QSocketNotifier::activated, this, [this, &d] { pump(d); });
}

void RelaySplice::pump(Direction &d)
{
    if (mClosed)
        return;
    if (d.pipeRead < 0) {
        closeBoth();
        return;
    }
    // Waiting to write stops reading from the sender, and the reverse, so a direction never takes
    // more in while its pipe or pending bytes cannot drain.
    const auto waitFor = [&d](bool writing) {
        d.writable->setEnabled(writing);
        d.readable->setEnabled(!writing);
    };
    // Pending bytes, then the pipe, then the sender: bytes the relay read earlier always reach the
    // receiver before newer ones.
    for (;;) {
        if (!d.pending.isEmpty()) {
            const ssize_t sent = ::send(d.to, d.pending.constData(), size_t(d.pending.size()),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EINTR))
                return waitFor(true);
            if (sent < 0)
                return closeBoth();
            // A partial send drops what went out and loops to send the rest.
            d.pending.remove(0, sent);
            continue;
        }
        if (d.inPipe > 0) {
            const ssize_t moved = ::splice(d.pipeRead, nullptr, d.to, nullptr, size_t(d.inPipe), kSpliceFlags);
            if (moved < 0 && (errno == EAGAIN || errno == EINTR))
                return waitFor(true);
            // A zero-byte move while the pipe still holds data is treated as a dead receiver.
            if (moved <= 0)
                return closeBoth();
            d.inPipe -= moved;
            continue;
        }
        // Everything one side sent has reached the other: the transfer over
        // this pair is over.
        if (d.fromEnded)
            return closeBoth();
        const ssize_t moved = ::splice(d.from, nullptr, d.pipeWrite, nullptr, size_t(kPipeSize), kSpliceFlags);
        if (moved < 0 && (errno == EAGAIN || errno == EINTR))
            return waitFor(false);
        if (moved < 0)
            return closeBoth();
        // Zero means the sender closed its side; the loop continues, and with inPipe at 0 the next
        // pass closes both connections.
        if (moved == 0)
            d.fromEnded = true;
        d.inPipe += moved;
    }
}

// For example, with bytesPerTick 4096 and 1000 pending bytes, a tick sends those 1000 and then
// splices at most 3096 bytes from the sender into the pipe and out again.
void RelaySplice::paceTick(Direction &d)
{
    if (mClosed)
        return;
    if (d.pipeRead < 0) {
        closeBoth();
        return;
    }
    qint64 budget = d.bytesPerTick;
    while (budget > 0) {
        if (!d.pending.isEmpty()) {
            const ssize_t sent = ::send(d.to, d.pending.constData(), size_t(qMin<qint64>(budget, d.pending.size())),
                                        MSG_NOSIGNAL | MSG_DONTWAIT);
            // When the receiver or the sender blocks, the tick simply ends; no notifier is armed,
            // and the next tick tries again.
            if (sent < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (sent < 0)
                return closeBoth();
            d.pending.remove(0, sent);
            budget -= sent;
            continue;
        }
        if (d.inPipe > 0) {
            const ssize_t moved =
                ::splice(d.pipeRead, nullptr, d.to, nullptr, size_t(qMin<qint64>(budget, d.inPipe)), kSpliceFlags);
            if (moved < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (moved <= 0)
                return closeBoth();
            d.inPipe -= moved;
            budget -= moved;
            continue;
        }
        if (d.fromEnded)
            return closeBoth();
        // No more off the sender than goes on this tick.
        const ssize_t moved = ::splice(d.from, nullptr, d.pipeWrite, nullptr, size_t(budget), kSpliceFlags);
        if (moved < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (moved < 0)
            return closeBoth();
        if (moved == 0)
            d.fromEnded = true;
        d.inPipe += moved;
    }
}

void RelaySplice::closeBoth()
{
    if (mClosed)
        return;
    closeDescriptors();
    // deleteLater rather than delete, because closeBoth runs from inside a notifier or timer
    // callback of this object.
    deleteLater();
}

void RelaySplice::closeDescriptors()
{
    if (mClosed)
        return;
    // Set first, so the destructor and any callback already queued return at once.
    mClosed = true;
    for (Direction *d : {&mAToB, &mBToA}) {
        // Gone with this object (one may be calling us right now).
        if (d->readable)
            d->readable->setEnabled(false);
        if (d->writable)
            d->writable->setEnabled(false);
        if (d->pace)
            d->pace->stop();
        for (int *fd : {&d->pipeRead, &d->pipeWrite}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }
    // Whatever a side still sends is not wanted: read off what waits, so
    // that the close is an orderly end rather than a reset.
    for (const int fd : {mAToB.from, mBToA.from}) {
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        ::close(fd);
    }
}

} // namespace localservice
