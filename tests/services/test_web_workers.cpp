// The program's web workers: requests run off the main thread and hand their
// results back to it; a sign-out abandons its context's requests and the end
// of the workers abandons the rest: HTTP requests in flight are aborted (the
// server sees the connection close), requests not yet started never start,
// and no result is handed on.
#include "HTTPInterface/PLHTTPManager.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "RawHttpServer.h"
#include "../transport/LogCapture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkReply>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;

namespace {

// Tells when a request's job has been released: a token captured by the
// request goes with the job. Waiting for it processes no events.
class ReleaseLatch
{
public:
    std::shared_ptr<void> token()
    {
        return std::shared_ptr<void>(nullptr, [this](void *) {
            std::lock_guard guard(mLock);
            mReleased = true;
            mChanged.notify_all();
        });
    }
    // The bound only keeps a broken build from hanging.
    bool waitReleased()
    {
        std::unique_lock guard(mLock);
        return mChanged.wait_for(guard, std::chrono::seconds(60), [this] { return mReleased; });
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mReleased = false;
};

// A GET of a trickled path: in flight until it is aborted.
std::function<QString()> getOf(const QString &url)
{
    return [url] { return PLHTTPManager::sharedManager().getReqGET(url); };
}

} // namespace

TEST(WebWorkers, TheRequestRunsOffTheMainThreadAndTheResultOnIt)
{
    PLWebWorkers workers;
    QObject context;
    QThread *requestThread = nullptr;
    QThread *resultThread = nullptr;
    QString result;
    PLWebWorkers::run(
        &context, [&requestThread] { requestThread = QThread::currentThread(); return QStringLiteral("done"); },
        [&](const QString &reply) { resultThread = QThread::currentThread(); result = reply; });
    ASSERT_TRUE(waitUntil([&] { return !result.isEmpty(); }, 60000));
    EXPECT_NE(requestThread, QThread::currentThread());
    EXPECT_EQ(resultThread, QThread::currentThread());
    EXPECT_EQ(result, "done");
}

// A request whose result arrives after the event loop has stopped (a test's
// or the program's) must still be released: nothing may wait for the loop.
TEST(WebWorkers, AFinishedRequestIsReleasedWithoutTheEventLoop)
{
    PLWebWorkers workers;
    ReleaseLatch latch;
    QObject context;
    workers.start(&context, [token = latch.token()] { return QStringLiteral("done"); }, [](const QString &) {});
    ASSERT_TRUE(latch.waitReleased());
    // The request lets go of what it captured before its worker lets go of
    // the request: wait for the worker, still without running any event.
    QDeadlineTimer bound(60000);
    while (workers.liveRequests() != 0 && !bound.hasExpired())
        QThread::yieldCurrentThread();
    EXPECT_EQ(workers.liveRequests(), 0);
}

// The context goes while its request runs: the result is dropped, not handed on.
TEST(WebWorkers, AResultForAContextThatWentIsDropped)
{
    PLWebWorkers workers;
    ReleaseLatch latch;
    std::promise<void> finish;
    bool delivered = false;
    {
        QObject context;
        workers.start(
            &context,
            [token = latch.token(), finished = finish.get_future().share()] {
                finished.wait();
                return QStringLiteral("late");
            },
            [&delivered](const QString &) { delivered = true; });
    }
    finish.set_value();
    ASSERT_TRUE(latch.waitReleased());
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// A sign-out abandons its own requests: the one in flight is aborted and its
// result never handed on, while another context's request goes on.
TEST(WebWorkers, AbandoningAContextAbortsOnlyItsRequests)
{
    RawHttpServer server;
    server.trickle("/mine");
    server.trickle("/other");
    PLWebWorkers workers;
    QObject mine;
    QObject other;
    int mineDone = 0;
    int otherDone = 0;
    workers.start(&mine, getOf(server.url(QStringLiteral("/mine"))), [&](const QString &) { ++mineDone; });
    workers.start(&other, getOf(server.url(QStringLiteral("/other"))), [&](const QString &) { ++otherDone; });
    ASSERT_TRUE(waitUntil([&] { return server.tricklesInFlight() == 2; }, 60000));

    workers.abandon(&mine);
    ASSERT_TRUE(waitUntil([&] { return server.tricklesInFlight() == 1 && workers.liveRequests() == 1; }, 60000));
    // A result would have been handed on before the job was released.
    QCoreApplication::processEvents();
    EXPECT_EQ(mineDone, 0);
    EXPECT_EQ(otherDone, 0);
    ASSERT_EQ(server.receivedCount(), 2);
}

// An abandoned request is nobody's news: its abort is a step for the trace,
// not a line of the log (a sign-out, a lost line abandons every query).
TEST(WebWorkers, AnAbandonedRequestLeavesTheLogAlone)
{
    RawHttpServer server;
    server.trickle("/mine");
    PLWebWorkers workers;
    QObject mine;
    LogCapture log;
    workers.start(&mine, getOf(server.url(QStringLiteral("/mine"))), [](const QString &) {});
    ASSERT_TRUE(waitUntil([&] { return server.tricklesInFlight() == 1; }, 60000));
    workers.abandon(&mine);
    ASSERT_TRUE(waitUntil([&] { return server.tricklesInFlight() == 0 && workers.liveRequests() == 0; }, 60000));
    EXPECT_TRUE(log.captured().isEmpty()) << log.captured().join(QLatin1Char('\n')).toStdString();
}

namespace {

// A reply that has failed, or is still under way, and has not finished: it
// records whether it was aborted.
class UnfinishedReply final : public QNetworkReply
{
public:
    explicit UnfinishedReply(bool failed)
    {
        open(QIODevice::ReadOnly);
        if (failed)
            setError(QNetworkReply::RemoteHostClosedError, QStringLiteral("closed"));
    }
    void abort() override { aborted = true; }
    bool aborted = false;

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

// The server went (a lost line): the reply a worker waits for has failed and
// is about to finish when the sign-out abandons the request. It is not
// aborted on top of that (Qt would fail it twice, with a warning on the
// user's terminal); a reply still under way is.
TEST(WebWorkers, AbandoningAbortsOnlyAReplyThatHasNotFailed)
{
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "failed" : "under way");
        PLWebWorkers workers;
        QObject mine;
        std::promise<void> watching;
        std::promise<void> abandoned;
        std::shared_future<void> gate = abandoned.get_future().share();
        std::atomic<int> aborted{-1};
        workers.start(
            &mine,
            [&watching, &aborted, gate, failed] {
                UnfinishedReply reply(failed);
                const PLWebWorkers::ReplyWatch watch(&reply);
                watching.set_value();
                gate.wait();
                // The abandon's call reaches the reply through its thread's
                // queue, posted before the gate opened.
                QCoreApplication::sendPostedEvents();
                aborted = reply.aborted ? 1 : 0;
                return QString();
            },
            [](const QString &) {});
        watching.get_future().wait();
        workers.abandon(&mine);
        abandoned.set_value();
        ASSERT_TRUE(waitUntil([&] { return workers.liveRequests() == 0; }, 60000));
        EXPECT_EQ(aborted.load(), failed ? 0 : 1);
    }
}

// The end of the workers (the program's end) aborts what is in flight at
// once and drops what waits for a thread: it never waits for a reply.
TEST(WebWorkers, TheirEndAbortsWhatIsInFlightAndDropsWhatWaits)
{
    RawHttpServer server;
    server.trickle("/slow");
    QObject context;
    std::atomic<bool> waitingRan{false};
    int delivered = 0;
    {
        PLWebWorkers workers(1);
        workers.start(&context, getOf(server.url(QStringLiteral("/slow"))), [&](const QString &) { ++delivered; });
        workers.start(&context, [&waitingRan] { waitingRan = true; return QStringLiteral("x"); },
                      [&](const QString &) { ++delivered; });
        ASSERT_TRUE(waitUntil([&] { return server.tricklesInFlight() == 1; }, 60000));
        EXPECT_EQ(workers.liveRequests(), 2);
    }
    EXPECT_FALSE(waitingRan.load());
    // The abort reached the server: its side of the connection closes.
    EXPECT_TRUE(waitUntil([&] { return server.tricklesInFlight() == 0; }, 60000));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

TEST(WebWorkers, WithoutWorkersARequestIsDropped)
{
    ASSERT_EQ(PLWebWorkers::current(), nullptr);
    QObject context;
    bool ran = false;
    PLWebWorkers::run(&context, [&ran] { ran = true; return QString(); }, [](const QString &) {});
    EXPECT_FALSE(ran);
}

TEST(WebWorkers, TheNewestLivingWorkersAreTheCurrentOnes)
{
    EXPECT_EQ(PLWebWorkers::current(), nullptr);
    {
        PLWebWorkers outer;
        EXPECT_EQ(PLWebWorkers::current(), &outer);
        {
            PLWebWorkers inner;
            EXPECT_EQ(PLWebWorkers::current(), &inner);
        }
        EXPECT_EQ(PLWebWorkers::current(), &outer);
    }
    EXPECT_EQ(PLWebWorkers::current(), nullptr);
}
