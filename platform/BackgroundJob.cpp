#include "BackgroundJob.h"

#include "Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>
#include <QMutex>
#include <QThread>

#include <condition_variable>
#include <mutex>

namespace parley {

struct BackgroundJob::State
{
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

namespace {

// Every job's thread until it is seen ended. Shared: a thread being waited
// for is not deleted under the waiter by a reap on another thread.
struct Registry
{
    QMutex lock;
    QList<std::shared_ptr<QThread>> threads;
    bool exitWaitAdded = false;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

void reapLocked(Registry &r)
{
    r.threads.removeIf([](const std::shared_ptr<QThread> &thread) { return thread->isFinished(); });
}

void waitAtExit()
{
    {
        // A new application object gets the routine anew.
        QMutexLocker locker(&registry().lock);
        registry().exitWaitAdded = false;
    }
    const int left = BackgroundJob::waitForAll(BackgroundJob::kExitWait);
    if (left > 0)
        plLog(QStringLiteral("%1 background job(s) still running at exit: abandoned, their results dropped").arg(left));
}

// An abandoned job's thread is left to the process's end, not destroyed
// under it.
void deleteThread(QThread *thread)
{
    if (thread->isFinished()) {
        thread->wait();
        delete thread;
    }
}

} // namespace

std::shared_ptr<BackgroundJob::State> BackgroundJob::start(QObject *context, std::function<void()> work,
                                                           std::function<void()> deliver)
{
    auto state = std::make_shared<State>();
    QThread *thread = QThread::create([state, work = std::move(work)]() mutable {
        work();
        // What the work held goes here, not on whichever thread drops the job last.
        work = nullptr;
        {
            const std::lock_guard locker(state->lock);
            state->done = true;
        }
        state->ended.notify_all();
    });
    // `finished` is emitted on the job's thread: queued to the context's,
    // and dropped with the context when it goes first.
    if (context)
        QObject::connect(thread, &QThread::finished, context, std::move(deliver), Qt::QueuedConnection);
    Registry &r = registry();
    {
        QMutexLocker locker(&r.lock);
        reapLocked(r);
        r.threads.append(std::shared_ptr<QThread>(thread, deleteThread));
        if (!r.exitWaitAdded && QCoreApplication::instance()) {
            qAddPostRoutine(waitAtExit);
            r.exitWaitAdded = true;
        }
    }
    thread->start();
    return state;
}

void BackgroundJob::wait() const
{
    if (!mState)
        return;
    std::unique_lock locker(mState->lock);
    mState->ended.wait(locker, [this] { return mState->done; });
}

bool BackgroundJob::isFinished() const
{
    if (!mState)
        return true;
    const std::lock_guard locker(mState->lock);
    return mState->done;
}

int BackgroundJob::running()
{
    Registry &r = registry();
    QMutexLocker locker(&r.lock);
    reapLocked(r);
    return int(r.threads.size());
}

int BackgroundJob::waitForAll(std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    Registry &r = registry();
    QList<std::shared_ptr<QThread>> threads;
    {
        QMutexLocker locker(&r.lock);
        threads = r.threads;
    }
    for (const std::shared_ptr<QThread> &thread : std::as_const(threads))
        thread->wait(deadline);
    threads.clear();
    return running();
}

} // namespace parley
