#include "PLWebWorkers.h"

#include "Log.h"

#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>

namespace parley {

struct PLWebWorkers::Job {
    const QObject *owner = nullptr; // what abandon() matches
    QPointer<QObject> context;      // read only on the thread that made the workers
    std::function<QString()> request;
    std::function<void(const QString &)> done;
    std::atomic<bool> abandoned{false};
    QMutex replyLock;
    QNetworkReply *reply = nullptr; // the reply the worker waits for

    void abandon()
    {
        abandoned.store(true);
        QMutexLocker lock(&replyLock);
        // The reply lives on the worker, whose event loop waits for it. One
        // that has failed (the server gone) is finishing already: aborted
        // between its error and its end, it is failed twice and Qt warns.
        if (reply)
            QMetaObject::invokeMethod(
                reply,
                [target = reply] {
                    if (target->error() == QNetworkReply::NoError)
                        target->abort();
                },
                Qt::QueuedConnection);
    }
};

// What the workers share with the jobs: a worker still running when the
// workers ended keeps it alive.
struct PLWebWorkers::State {
    QMutex lock;
    bool ending = false;
    QObject *home = nullptr; // the results are handed on on its thread
    QList<std::shared_ptr<Job>> jobs;

    void release(const std::shared_ptr<Job> &job)
    {
        QMutexLocker locker(&lock);
        jobs.removeOne(job);
    }
};

namespace {

std::atomic<PLWebWorkers *> gCurrent{nullptr};
thread_local PLWebWorkers::Job *tRunningJob = nullptr;

// One request. The pool deletes it on its worker as soon as it has run (or
// on clear() when it never started), which releases the job.
class Runner : public QRunnable
{
public:
    Runner(std::shared_ptr<PLWebWorkers::State> state, std::shared_ptr<PLWebWorkers::Job> job)
        : mState(std::move(state)), mJob(std::move(job))
    {
    }
    ~Runner() override { mState->release(mJob); }

    void run() override
    {
        if (mJob->abandoned.load())
            return;
        tRunningJob = mJob.get();
        QString result;
        PL_LOG_EXCEPTIONS(result = mJob->request());
        tRunningJob = nullptr;
        // What the request holds goes now, not when its result is handed on.
        mJob->request = nullptr;
        QMutexLocker lock(&mState->lock);
        if (mJob->abandoned.load() || mState->ending)
            return;
        QMetaObject::invokeMethod(mState->home, [job = mJob, result] {
            if (!job->abandoned.load() && job->context)
                job->done(result);
        }, Qt::QueuedConnection);
    }

private:
    std::shared_ptr<PLWebWorkers::State> mState;
    std::shared_ptr<PLWebWorkers::Job> mJob;
};

} // namespace

PLWebWorkers::PLWebWorkers(int maxThreads)
    : mState(std::make_shared<State>()), mPool(new QThreadPool), mPrevious(gCurrent.exchange(this))
{
    // A long-lived pool, ended by the destructor (the program's end, before
    // the settings' last write): every request is abandoned first (its HTTP
    // request aborted, the queued ones dropped), then the pool is waited for
    // at most kEndWaitMs and left to its threads if a request outlasts that.
    mState->home = new QObject;
    mPool->setMaxThreadCount(maxThreads);
}

PLWebWorkers::~PLWebWorkers()
{
    PLWebWorkers *self = this;
    gCurrent.compare_exchange_strong(self, mPrevious);
    {
        QMutexLocker lock(&mState->lock);
        mState->ending = true;
    }
    abandonAll();
    mPool->clear();
    if (mPool->waitForDone(kEndWaitMs))
        delete mPool;
    else
        // Waiting longer would hold the program's end; the pool is left to
        // its threads rather than destroyed under them.
        plLog(QStringLiteral("web workers: a request did not end when abandoned; left running"));
    delete mState->home;
    mState->home = nullptr;
}

PLWebWorkers *PLWebWorkers::current() { return gCurrent.load(); }

void PLWebWorkers::run(QObject *context, std::function<QString()> request, std::function<void(const QString &)> done)
{
    PLWebWorkers *workers = current();
    if (!workers) {
        plLog(QStringLiteral("no web workers: request dropped"));
        return;
    }
    workers->start(context, std::move(request), std::move(done));
}

void PLWebWorkers::abandonRequestsOf(const QObject *context)
{
    if (PLWebWorkers *workers = current())
        workers->abandon(context);
}

void PLWebWorkers::start(QObject *context, std::function<QString()> request,
                         std::function<void(const QString &)> done)
{
    PL_GUARD_OBJECT(context && request && done);
    auto job = std::make_shared<Job>();
    job->owner = context;
    job->context = context;
    job->request = std::move(request);
    job->done = std::move(done);
    {
        QMutexLocker lock(&mState->lock);
        if (mState->ending)
            return;
        mState->jobs.append(job);
    }
    mPool->start(new Runner(mState, std::move(job)));
}

void PLWebWorkers::abandon(const QObject *context)
{
    QMutexLocker lock(&mState->lock);
    for (const std::shared_ptr<Job> &job : std::as_const(mState->jobs))
        if (job->owner == context)
            job->abandon();
}

void PLWebWorkers::abandonAll()
{
    QMutexLocker lock(&mState->lock);
    for (const std::shared_ptr<Job> &job : std::as_const(mState->jobs))
        job->abandon();
}

int PLWebWorkers::liveRequests() const
{
    QMutexLocker lock(&mState->lock);
    return int(mState->jobs.size());
}

PLWebWorkers::ReplyWatch::ReplyWatch(QNetworkReply *reply) : mJob(tRunningJob)
{
    if (!mJob || !reply)
        return;
    QMutexLocker lock(&mJob->replyLock);
    if (mJob->abandoned.load()) {
        reply->abort();
        return;
    }
    mJob->reply = reply;
}

bool PLWebWorkers::ReplyWatch::abandoned() const { return mJob && mJob->abandoned.load(); }

PLWebWorkers::ReplyWatch::~ReplyWatch()
{
    if (!mJob)
        return;
    QMutexLocker lock(&mJob->replyLock);
    mJob->reply = nullptr;
}

} // namespace parley
