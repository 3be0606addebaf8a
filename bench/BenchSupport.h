#pragma once

// What the benchmarks share: turning the event loop until a condition holds,
// and this program's own CPU time and memory as the kernel counts them.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTimer>

#include <ctime>
#include <functional>

namespace parley::bench {

// Runs the event loop until `done` holds or `timeoutMs` passes; answers
// whether it held. The loop sleeps until an event comes, so the thread's CPU
// time is the work its events did, not polling. A condition that is set on
// this thread is seen as soon as its event has run; the `pollMs` timer also
// wakes the loop for one that another thread sets without posting an event,
// and for the deadline.
inline bool spin(const std::function<bool()> &done, int timeoutMs, int pollMs = 5)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;
    wake.start(pollMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A field of /proc/self/status in KiB. The peak is not getrusage's
// ru_maxrss: Linux carries that across exec, so a child would report at least
// the RSS its parent (a benchmark, forked by QProcess) had at the fork.
inline long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The CPU time this process has used, in seconds.
inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

inline long peakRSSKiB() { return statusKiB("VmHWM:"); }
// The resident set now.
inline long residentKiB() { return statusKiB("VmRSS:"); }

} // namespace parley::bench
