// The ways the program is told to end from outside: SIGTERM, SIGINT (Ctrl+C
// in its terminal) and SIGHUP (that terminal closed) each start the quit
// once, on the event loop, and a second one while it quits is only logged;
// SIGINT and SIGHUP that the process was started ignoring stay ignored
// (nohup).
#include "Shell/App/TerminationSignal.h"

#include "../../transport/LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>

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
            TerminationSignal termination([&] { ++quits; });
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

} // namespace
} // namespace parley::shell::test
