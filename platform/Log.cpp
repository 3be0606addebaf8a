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
    if (keeper && keeper->mLines.size() < PLScopedLogBuffer::kMaxHeldLines) {
        keeper->mLines.append(line);
        return;
    }
    writeLine(line);
}

PLScopedLogBuffer::PLScopedLogBuffer(bool holds) : mOuter(tHold), mKeeper(holds ? this : (tHold ? tHold->mKeeper : nullptr))
{
    tHold = this;
}

PLScopedLogBuffer::~PLScopedLogBuffer()
{
    tHold = mOuter;
    if (mOuter && mSawFailure)
        mOuter->mSawFailure = true;
    if (mKeeper != this)
        return;
    for (const QString &line : std::as_const(mLines))
        plLog(line);
}

void PLScopedLogBuffer::drop() { mLines.clear(); }

QString plSourcePath(const char *file)
{
    QString path = QString::fromUtf8(file ? file : "");
#ifdef PARLEY_SOURCE_TREE
    const QString tree = QStringLiteral(PARLEY_SOURCE_TREE);
    if (path.startsWith(tree))
        return path.mid(tree.size());
#endif
    if (path.startsWith(QLatin1Char('/')))
        return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A build folder inside the tree names its sources from there ("../Parley/...").
    while (path.startsWith(QLatin1String("../")) || path.startsWith(QLatin1String("./")))
        path = path.mid(path.indexOf(QLatin1Char('/')) + 1);
    return path;
}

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
