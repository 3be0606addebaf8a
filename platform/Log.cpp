/*
 * Sends each logged line either into the innermost holding PLScopedLogBuffer on the calling thread
 * or out to the test sink or stderr. Buffers form a per-thread stack through tHold and mOuter. A
 * holding buffer replays its lines through plLog when it ends, so they reach the next outer keeper
 * or the output.
 */
#include "Log.h"
#include "SourcePath.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <cstdio>

namespace parley {

namespace {
QMutex gLogMutex;
std::atomic<LogSink> gSink{nullptr};
// Innermost buffer open on this thread. Each constructor pushes onto it and each destructor pops,
// so buffers must end in reverse order of creation.
thread_local PLScopedLogBuffer *tHold = nullptr;

void writeLine(const QString &line)
{
    if (LogSink sink = gSink.load()) {
        sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    QMutexLocker lock(&gLogMutex);
    std::fprintf(stderr, "%s\n", bytes.constData());
}

} // namespace

void markLoggedFailure()
{
    if (tHold)
        tHold->mSawFailure = true;
}

void plLog(const QString &line)
{
    PLScopedLogBuffer *keeper = tHold ? tHold->mKeeper : nullptr;
    // Once a keeper holds 64 lines, later lines skip every hold and go straight to the sink or
    // stderr.
    if (keeper && keeper->mLines.size() < PLScopedLogBuffer::kMaxHeldLines) {
        keeper->mLines.append(line);
        return;
    }
    writeLine(line);
}

// A non-holding buffer still records failures but passes its lines on to the enclosing keeper, if
// there is one.
PLScopedLogBuffer::PLScopedLogBuffer(bool holds) : mOuter(tHold), mKeeper(holds ? this : (tHold ? tHold->mKeeper : nullptr))
{
    tHold = this;
}

PLScopedLogBuffer::~PLScopedLogBuffer()
{
    // Popped before the replay below, so the lines go to the outer keeper rather than back into
    // this one.
    tHold = mOuter;
    if (mOuter && mSawFailure)
        mOuter->mSawFailure = true;
    if (mKeeper != this)
        return;
    for (const QString &line : std::as_const(mLines))
        plLog(line);
}

void PLScopedLogBuffer::drop() { mLines.clear(); }

void plLogNil(const char *file, int line)
{
    markLoggedFailure();
    plLog(QStringLiteral("break : object is nil (%1, %2)").arg(plSourcePath(file)).arg(line));
}

void plLogFalse(const char *file, int line)
{
    markLoggedFailure();
    plLog(QStringLiteral("break : flag is false (%1, %2)").arg(plSourcePath(file)).arg(line));
}

void plLogException(const QString &what, const char *file, int line)
{
    markLoggedFailure();
    plLog(QStringLiteral("exception = %1, (%2, %3)").arg(what, plSourcePath(file)).arg(line));
}

void setLogSink(LogSink sink) { gSink.store(sink); }

} // namespace parley
