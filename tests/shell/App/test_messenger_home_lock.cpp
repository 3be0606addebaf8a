// One messenger at a time on a home: the lock a launch takes waits for a
// quitting process that holds it, tells at once of one that is not
// quitting, is the home's again the moment that process is gone (however it
// ended), and says when it could not be made.
#include "Shell/App/MessengerHomeLock.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using parley::shell::MessengerHomeLock;
using namespace std::chrono_literals;

namespace {

class HomeLock : public ::testing::Test
{
protected:
    QString lockFile() const { return mHome.filePath(QStringLiteral("Parley/messenger.lock")); }
    QTemporaryDir mHome;
};

// A free home is taken at once; a second taker (another open of the file,
// as another process's would be) is told once that it waits while the first
// is quitting, and takes the home as soon as the first lets it go.
TEST_F(HomeLock, ASecondTakerWaitsUntilTheQuittingFirstLetsGo)
{
    auto first = std::make_unique<MessengerHomeLock>(lockFile());
    int firstWaited = 0;
    ASSERT_EQ(first->take(0ms, [&] { ++firstWaited; }), MessengerHomeLock::Result::Taken);
    EXPECT_EQ(firstWaited, 0);
    EXPECT_TRUE(QFile::exists(lockFile())) << "the folder was not made";
    first->markQuitting();

    MessengerHomeLock second(lockFile());
    std::atomic<int> secondWaited = 0;
    // The first lets go once the second says it waits.
    std::thread letGo([&] {
        while (secondWaited.load() == 0)
            std::this_thread::yield();
        first.reset();
    });
    const MessengerHomeLock::Result result = second.take(60s, [&] { ++secondWaited; });
    letGo.join();
    EXPECT_EQ(result, MessengerHomeLock::Result::Taken);
    EXPECT_EQ(secondWaited.load(), 1);
    EXPECT_TRUE(second.isTaken());
    EXPECT_EQ(QFile(lockFile()).size(), 0) << "the lock file is never written";
}

// A home held by a messenger that is not quitting: a taker is told so at
// once, whatever its wait, and waits for nothing. Once the holder quits, a
// taker waits for it, and a home held for the whole wait stays the holder's.
// A taker waiting is itself a messenger starting: a third is told at once.
TEST_F(HomeLock, ARunningHolderIsToldAtOnceAndAQuittingOneWaitedFor)
{
    auto holder = std::make_unique<MessengerHomeLock>(lockFile());
    ASSERT_EQ(holder->take(0ms), MessengerHomeLock::Result::Taken);
    MessengerHomeLock early(lockFile());
    int waited = 0;
    EXPECT_EQ(early.take(30s, [&] { ++waited; }), MessengerHomeLock::Result::Running);
    EXPECT_EQ(waited, 0);
    EXPECT_FALSE(early.isTaken());
    EXPECT_TRUE(holder->isTaken());

    holder->markQuitting();
    MessengerHomeLock late(lockFile());
    EXPECT_EQ(late.take(200ms, [&] { ++waited; }), MessengerHomeLock::Result::InUse);
    EXPECT_EQ(waited, 1);
    EXPECT_FALSE(late.isTaken());
    EXPECT_TRUE(holder->isTaken());

    MessengerHomeLock waiting(lockFile());
    std::atomic<bool> waitingSaid = false;
    std::atomic<bool> waitingEnded = false;
    MessengerHomeLock::Result waitingResult = MessengerHomeLock::Result::NotLockable;
    std::thread waiter([&] {
        waitingResult = waiting.take(10min, [&] { waitingSaid = true; });
        waitingEnded = true;
    });
    while (!waitingSaid.load() && !waitingEnded.load())
        std::this_thread::yield();
    EXPECT_TRUE(waitingSaid.load());
    MessengerHomeLock third(lockFile());
    EXPECT_EQ(third.take(30s), MessengerHomeLock::Result::Running);
    holder.reset(); // the quitting process ends
    waiter.join();
    EXPECT_EQ(waitingResult, MessengerHomeLock::Result::Taken);
}

// The holder's process killed (SIGKILL: nothing of it runs at its end): the
// home is free at once, nothing stale left behind.
TEST_F(HomeLock, AKilledHoldersHomeIsFreeAtOnce)
{
    ASSERT_TRUE(QDir().mkpath(mHome.filePath(QStringLiteral("Parley"))));
    QProcess holder;
    // flock(1) takes the same lock as the messenger and holds it while its
    // command runs (which, with -o, does not hold it too): the command says
    // so, then waits on its input.
    holder.start(QStringLiteral("flock"), {QStringLiteral("-o"), lockFile(), QStringLiteral("sh"), QStringLiteral("-c"),
                                           QStringLiteral("echo held; exec cat")});
    ASSERT_TRUE(holder.waitForStarted(10000)) << "no flock(1)";
    QByteArray said;
    ASSERT_TRUE(parley::test::waitUntil(
        [&] {
            said += holder.readAllStandardOutput();
            return said.contains("held") || holder.state() == QProcess::NotRunning;
        },
        10000));
    ASSERT_TRUE(said.contains("held")) << "flock(1) did not take the home";
    EXPECT_EQ(MessengerHomeLock(lockFile()).take(0ms), MessengerHomeLock::Result::InUse);
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    MessengerHomeLock next(lockFile());
    int waited = 0;
    EXPECT_EQ(next.take(0ms, [&] { ++waited; }), MessengerHomeLock::Result::Taken);
    EXPECT_EQ(waited, 0);
}

// A lock file that cannot be made (its folder is a file) is said, not taken
// and not waited for.
TEST_F(HomeLock, ALockFileThatCannotBeMadeIsSaid)
{
    QFile blocker(mHome.filePath(QStringLiteral("Parley")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MessengerHomeLock lock(lockFile());
    int waited = 0;
    EXPECT_EQ(lock.take(60s, [&] { ++waited; }), MessengerHomeLock::Result::NotLockable);
    EXPECT_FALSE(lock.error().isEmpty());
    EXPECT_EQ(waited, 0);
    EXPECT_FALSE(lock.isTaken());
}

} // namespace
