// The test mains fail a test in which Qt warns that an object was used from
// a thread it does not belong to.

#include "QtThreadWarnings.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using parley::test::isQtThreadAffinityWarning;

TEST(QtThreadWarnings, KnowsQtsCrossThreadWarningsAndNoOther)
{
    const struct {
        const char *message;
        bool crossThread;
    } cases[] = {
        {"QObject::startTimer: Timers cannot be started from another thread", true},
        {"QObject::killTimer: Timers cannot be stopped from another thread", true},
        {"QObject::~QObject: Timers cannot be stopped from another thread", true},
        {"QBasicTimer::stop: Failed. Possibly trying to stop from a different thread", true},
        {"QObject: Cannot create children for a parent that is in a different thread.", true},
        {"QObject::setParent: Cannot set parent, new parent is in a different thread", true},
        {"QSocketNotifier: Socket notifiers cannot be enabled or disabled from another thread", true},
        {"QObject::moveToThread: Current thread (0x1) is not the object's thread (0x2).", true},
        {"QObject::moveToThread: Cannot move objects with a parent", true},
        {"QCoreApplication::sendPostedEvents: Cannot send posted events for objects in another thread", true},
        {"QSqlDatabasePrivate::database: requested database does not belong to the calling thread.", true},
        {"QPixmap: It is not safe to use pixmaps outside the GUI thread on this platform", true},
        {"QObject::connect: No such signal QObject::nothing()", false},
        {"QThread: Destroyed while thread is still running", false},
        {"the port 5004 is in use; listening on 5006", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(isQtThreadAffinityWarning(QString::fromUtf8(c.message)), c.crossThread);
    }
}

TEST(QtThreadWarnings, ATimerStartedFromAnotherThreadFailsTheTest)
{
    QTimer timer;
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([&] { timer.start(60000); }).join(),
                                           "Timers cannot be started from another thread");
}

TEST(QtThreadWarnings, ASocketNotifierSwitchedFromAnotherThreadFailsTheTest)
{
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // Qt marks the notifier disabled before it refuses the call, so that its
    // destructor no longer unregisters it: the dispatcher it stays in must
    // be one that ends with its thread, not the main thread's, which the
    // later tests of this process run on.
    QThread owner;
    owner.start();
    QObject context;
    context.moveToThread(&owner);
    std::unique_ptr<QSocketNotifier> notifier;
    QMetaObject::invokeMethod(
        &context, [&] { notifier = std::make_unique<QSocketNotifier>(pair[0], QSocketNotifier::Read); },
        Qt::BlockingQueuedConnection);
    ASSERT_TRUE(notifier);
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(notifier->setEnabled(false),
                                           "Socket notifiers cannot be enabled or disabled from another thread");
    QMetaObject::invokeMethod(&context, [&] { notifier.reset(); }, Qt::BlockingQueuedConnection);
    owner.quit();
    owner.wait();
    ::close(pair[0]);
    ::close(pair[1]);
}
