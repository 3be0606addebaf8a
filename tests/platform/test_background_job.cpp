// One-shot background work: the result reaches the context on its thread, a
// context gone first gets nothing, and the program's end waits for the jobs
// (a bounded time) rather than cutting a file short.
#include "BackgroundJob.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

using namespace parley;

namespace {

// Holds a job until the test lets it go.
struct Gate
{
    std::promise<void> open;
    // Built from the promise above, so open must stay declared first. The shared form lets each
    // job's lambda hold its own copy to wait on.
    std::shared_future<void> opened = open.get_future().share();
};

class BackgroundJobTest : public ::testing::Test
{
protected:
    // waitForAll returns how many jobs are still running when the bound runs out, as the stuck-job
    // test shows; 0 means every job has ended.
    void TearDown() override
    {
        // Every test leaves no job behind for the next.
        EXPECT_EQ(BackgroundJob::waitForAll(std::chrono::seconds(30)), 0);
        // Runs any deliveries still queued, so none is left over for the next test once this
        // test's contexts are gone.
        test::runPostedEvents();
    }
};

TEST_F(BackgroundJobTest, TheResultIsDeliveredOnTheContextsThread)
{
    QObject context;
    // Atomic because the worker thread writes it while the test thread reads it. deliveredOn and
    // delivered need no such care, since the delivery runs on the test thread.
    std::atomic<QThread *> workedOn{nullptr};
    QThread *deliveredOn = nullptr;
    int delivered = 0;
    BackgroundJob::run(
        &context,
        [&workedOn] {
            workedOn = QThread::currentThread();
            return 42;
        },
        [&](int result) {
            deliveredOn = QThread::currentThread();
            delivered = result;
        });
    // 42 is nonzero, so delivered stays 0 until the delivery has run.
    ASSERT_TRUE(test::waitUntil([&] { return delivered != 0; }));
    EXPECT_EQ(delivered, 42);
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_NE(workedOn.load(), QCoreApplication::instance()->thread()) << "the work ran on the UI thread";
}

TEST_F(BackgroundJobTest, AContextOnAnotherThreadHearsOnThatThread)
{
    QThread other;
    other.start();
    auto *context = new QObject;
    context->moveToThread(&other);
    std::atomic<QThread *> deliveredOn{nullptr};
    BackgroundJob::run(
        context, [] { return QStringLiteral("done"); },
        [&deliveredOn](const QString &) { deliveredOn = QThread::currentThread(); });
    ASSERT_TRUE(test::waitUntil([&] { return deliveredOn.load() != nullptr; }));
    EXPECT_EQ(deliveredOn.load(), &other);
    // The context lives on the other thread, so it is deleted there. The blocking call makes the
    // deletion finish before that thread is stopped.
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    other.quit();
    other.wait();
}

TEST_F(BackgroundJobTest, WorkWithoutAResultIsDeliveredToo)
{
    QObject context;
    std::atomic<bool> worked{false};
    bool delivered = false;
    // Reading worked inside the delivery shows the work had finished before its empty result was
    // delivered.
    BackgroundJob::run(&context, [&worked] { worked = true; }, [&] { delivered = worked.load(); });
    ASSERT_TRUE(test::waitUntil([&] { return delivered; }));
}

TEST_F(BackgroundJobTest, AContextGoneFirstGetsNothingAndTheResultIsDropped)
{
    auto context = std::make_unique<QObject>();
    Gate gate;
    std::weak_ptr<int> result;
    bool delivered = false;
    const BackgroundJob job = BackgroundJob::run(
        context.get(),
        [&result, opened = gate.opened] {
            // The work waits here until the test has destroyed the context.
            opened.wait();
            auto value = std::make_shared<int>(7);
            result = value;
            return value;
        },
        [&delivered](std::shared_ptr<int>) { delivered = true; });
    context.reset();
    gate.open.set_value();
    job.wait();
    ASSERT_EQ(BackgroundJob::waitForAll(std::chrono::seconds(30)), 0);
    // Any delivery queued for the destroyed context runs now and must not reach the callback.
    test::runPostedEvents();
    EXPECT_FALSE(delivered);
    // Expired means every copy of the returned shared_ptr was released, including any held for the
    // delivery that was dropped.
    EXPECT_TRUE(result.expired()) << "the undelivered result is kept somewhere";
}

TEST_F(BackgroundJobTest, ContextsGoingWhileTheirJobsEndCrashNothing)
{
    // The context goes at every point of its job's life: before, during and
    // after the result's queued call.
    constexpr int kJobs = 40;
    std::atomic<int> delivered{0};
    // For i = 0, 3, 6 and so on the context is deleted at once; the others are deleted by a queued
    // call. Events are processed only on even i, so deletions and deliveries interleave in varying
    // orders.
    for (int i = 0; i < kJobs; ++i) {
        auto *context = new QObject;
        BackgroundJob::run(context, [i] { return i; }, [&delivered](int) { ++delivered; });
        if (i % 3 == 0)
            delete context;
        else
            QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::QueuedConnection);
        if (i % 2 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(BackgroundJob::waitForAll(std::chrono::seconds(30)), 0);
    test::runPostedEvents();
    // At most one delivery per job, and fewer where the context went first.
    EXPECT_LE(delivered.load(), kJobs);
}

TEST_F(BackgroundJobTest, TheOwnersWaitEndsWithTheWork)
{
    QObject context;
    Gate gate;
    std::atomic<bool> worked{false};
    const BackgroundJob job = BackgroundJob::run(
        &context,
        [&worked, opened = gate.opened] {
            opened.wait();
            worked = true;
        },
        [] {});
    // The gate still holds the work, so the job cannot have finished yet.
    EXPECT_FALSE(job.isFinished());
    gate.open.set_value();
    job.wait();
    EXPECT_TRUE(worked.load());
    EXPECT_TRUE(job.isFinished());
    // A default-constructed job reports itself as finished.
    EXPECT_TRUE(BackgroundJob().isFinished()) << "no job is a finished one";
}

TEST_F(BackgroundJobTest, TheEndWaitsForARunningJobAndAbandonsOneStillStuckAtTheBound)
{
    QObject context;
    Gate stuck;
    const BackgroundJob job = BackgroundJob::run(
        &context, [opened = stuck.opened] { opened.wait(); }, [] {});
    // Stuck past the bound: abandoned, the wait does not hold the end.
    EXPECT_EQ(BackgroundJob::waitForAll(std::chrono::milliseconds(50)), 1);
    EXPECT_FALSE(job.isFinished());
    // Once it can end, the wait sees it end.
    stuck.open.set_value();
    // Once opened, the same job is seen to end within the longer bound, which leaves no job
    // running.
    EXPECT_EQ(BackgroundJob::waitForAll(std::chrono::seconds(30)), 0);
    EXPECT_TRUE(job.isFinished());
    EXPECT_EQ(BackgroundJob::running(), 0);
}

TEST_F(BackgroundJobTest, AProgramEndingWhileAJobWritesWaitsForTheWholeFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("written"));
    QProcess program;
    // BACKGROUND_EXIT_PROGRAM names the helper program; it gets the path to write as its only
    // argument.
    program.start(QStringLiteral(BACKGROUND_EXIT_PROGRAM), {path});
    // Sixty seconds: the end is expected to wait for the job, but not without limit.
    ASSERT_TRUE(program.waitForFinished(60000)) << "the program's end did not come";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the job was cut off before it wrote";
    const QByteArray written = file.readAll();
    // 1024 lines of 1024 bytes plus the four bytes of "end\n" make 1048580 bytes, which is reached
    // only if the whole job ran before the program ended.
    EXPECT_EQ(written.size(), 1024 * 1024 + 4);
    EXPECT_TRUE(written.endsWith("end\n")) << "the file was cut short";
}

} // namespace
