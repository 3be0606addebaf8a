// The ways the program is told to end from outside: SIGTERM, SIGINT (Ctrl+C
// in its terminal) and SIGHUP (that terminal closed) each start the quit
// once, on the event loop, and a second one while it quits is only logged;
// SIGINT and SIGHUP that the process was started ignoring stay ignored
// (nohup). And the toolkit's exit() when the display goes runs the writes
// that the quit would have made, on the main thread, while the program lives.
#include "Shell/App/ExitWithoutQuit.h"
#include "TerminationSignal.h"

#include "../../transport/LogCapture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <optional>

namespace parley::shell::test {
namespace {

void (*handlerOf(int signal))(int)
{
    struct sigaction current = {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

// Puts a signal's disposition back as it was, whatever the test did.
class SavedDisposition
{
public:
    explicit SavedDisposition(int signal) : mSignal(signal) { ::sigaction(signal, nullptr, &mSaved); }
    ~SavedDisposition() { ::sigaction(mSignal, &mSaved, nullptr); }

private:
    int mSignal;
    struct sigaction mSaved = {};
};

// Each signal, with the disposition the process was started with: handled
// (the quit starts once; Ctrl+C again while it writes what the program
// holds is only logged; the default back once the program is gone), or left
// ignored where whoever started it chose that (nohup, a job in the
// background of a script), except SIGTERM.
TEST(TerminationSignalTest, EachEndingSignalStartsTheQuitOnceUnlessTheProcessWasStartedIgnoringIt)
{
    const struct {
        const char *name;
        int signal;
        bool ignoredAtStart;
        bool handled;
    } cases[] = {{"SIGTERM", SIGTERM, false, true},         {"SIGINT", SIGINT, false, true},
                 {"SIGHUP", SIGHUP, false, true},           {"SIGTERM ignored", SIGTERM, true, true},
                 {"SIGINT ignored", SIGINT, true, false},   {"SIGHUP ignored", SIGHUP, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const SavedDisposition saved(c.signal);
        std::signal(c.signal, c.ignoredAtStart ? SIG_IGN : SIG_DFL);
        parley::test::LogCapture log;
        int quits = 0;
        {
            TerminationSignal termination(QStringLiteral("the messenger"), [&] { ++quits; });
            if (c.handled) {
                // The default action would end this test's process.
                ASSERT_NE(handlerOf(c.signal), SIG_DFL);
                ASSERT_NE(handlerOf(c.signal), SIG_IGN);
                ::raise(c.signal);
                ASSERT_TRUE(parley::test::waitUntil([&] { return quits == 1; }, 10000));
                ::raise(c.signal);
                ASSERT_TRUE(
                    parley::test::waitUntil([&] { return log.contains(QStringLiteral("quitting already")); }, 10000));
                parley::test::runPostedEvents();
                EXPECT_EQ(quits, 1);
                const QString name = QString::fromLatin1(c.name).section(QLatin1Char(' '), 0, 0);
                EXPECT_TRUE(log.contains(name + QStringLiteral(": the messenger is quitting already")))
                    << log.captured().join(QLatin1Char('\n')).toStdString();
            } else {
                EXPECT_EQ(handlerOf(c.signal), SIG_IGN);
            }
        }
        EXPECT_EQ(handlerOf(c.signal), c.handled ? SIG_DFL : SIG_IGN);
    }
}

// --- exit() without the quit --------------------------------------------------

const char kExitWayVariable[] = "PARLEY_EXIT_WITHOUT_QUIT_WAY";
const char kExitMarkVariable[] = "PARLEY_EXIT_WITHOUT_QUIT_MARK";

// Run by the test below in a child process; skipped otherwise. It calls
// exit(1) from its event loop, as the toolkit does when the display goes.
TEST(ExitWithoutQuitChild, Run)
{
    const QByteArray way = qgetenv(kExitWayVariable);
    if (way.isEmpty())
        GTEST_SKIP() << "runs only as the child of ExitWithoutQuitTest";
    const QString mark = qEnvironmentVariable(kExitMarkVariable);
    std::optional<ExitWithoutQuit> hook;
    hook.emplace([mark] {
        QFile file(mark);
        file.open(QIODevice::WriteOnly);
        file.write(QThread::currentThread() == QCoreApplication::instance()->thread() ? "main" : "other");
    });
    if (way == "gone")
        hook.reset(); // main() returned: nothing is left to write
    if (way == "thread") {
        // Another thread's exit() would race the main thread's objects.
        QThread *thread = QThread::create([] { std::exit(1); });
        thread->start();
        thread->wait(); // not reached
    }
    QTimer::singleShot(0, [] { std::exit(1); });
    QCoreApplication::exec();
    ADD_FAILURE() << "exit() returned";
}

// The program exits with 1 from inside its event loop: on the main thread,
// while the hook lives, what it writes is on disk; after the hook has gone,
// or from another thread, nothing runs.
TEST(ExitWithoutQuitTest, AnExitFromTheEventLoopWritesWhatTheProgramHolds)
{
    const struct {
        const char *way;
        bool written;
    } cases[] = {{"main", true}, {"gone", false}, {"thread", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.way);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString mark = folder.filePath(QStringLiteral("written"));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kExitWayVariable), QLatin1String(c.way));
        environment.insert(QLatin1String(kExitMarkVariable), mark);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ExitWithoutQuitChild.Run")});
        ASSERT_TRUE(child.waitForStarted(10000));
        ASSERT_TRUE(child.waitForFinished(120000)) << "the child did not end";
        const QString output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 1) << output.toStdString();
        QFile written(mark);
        EXPECT_EQ(written.exists(), c.written) << output.toStdString();
        if (c.written) {
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), QByteArray("main"));
        }
    }
}

} // namespace
} // namespace parley::shell::test
