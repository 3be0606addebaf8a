// The idle timer with a short interval: begins, continues, finishes at input;
// other events are not input; bad intervals make no timer.
#include "KCIdleTimer.h"
#include "TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include "Log.h"

#include <gtest/gtest.h>

#include <cmath>

using parley::test::waitUntil;

namespace {

// Appends one letter per delegate call ('b' begin, 'c' continue, 'f' finish) and the timer that
// made the call, so the tests can check both the order and the sender.
struct Recorder : KCIdleTimerDelegate {
    void timerBeginsIdling(KCIdleTimer *timer) override { record('b', timer); }
    void timerContinuesIdling(KCIdleTimer *timer) override { record('c', timer); }
    void timerFinishedIdling(KCIdleTimer *timer) override { record('f', timer); }
    void record(char what, KCIdleTimer *timer)
    {
        events += what;
        senders.push_back(timer);
    }
    std::string events;
    std::vector<KCIdleTimer *> senders;
};

// sendEvent delivers the key synchronously, so any reaction to it has happened by the time this
// returns. The widget need not be shown.
void sendKey(QWidget &widget)
{
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&widget, &key);
}

TEST(IdleTimer, BeginsContinuesAndFinishesAtTheNextInput)
{
    QWidget widget;
    Recorder recorder;
    std::unique_ptr<KCIdleTimer> timer = KCIdleTimer::create(0.02);
    ASSERT_TRUE(timer);
    timer->setDelegate(&recorder);
    // Three calls are needed to see one begin followed by two continues, one per interval.
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() >= 3; }));
    EXPECT_EQ(recorder.events.substr(0, 3), "bcc");
    EXPECT_TRUE(timer->isIdling());

    sendKey(widget);
    // The finish is checked straight after the key with no waiting, because the input ends idling
    // while the event is being delivered.
    EXPECT_EQ(recorder.events.back(), 'f');
    EXPECT_FALSE(timer->isIdling());
    // Every callback so far must have passed the timer itself as the sender.
    for (KCIdleTimer *sender : recorder.senders)
        EXPECT_EQ(sender, timer.get());

    // A new idle period starts with "begin" again.
    const size_t before = recorder.events.size();
    // After a finish, the next call must be a fresh begin, not a continue of the old period.
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() > before; }));
    EXPECT_EQ(recorder.events[before], 'b');
}

// Collects each line handed to the log sink while it is installed.
QStringList gLogged;
void keepLine(const QString &line) { gLogged << line; }

// An idle period is not news for the log of an ordinary run: the timer ticks
// every interval.
TEST(IdleTimer, AnIdlePeriodLeavesTheLogAlone)
{
    QWidget widget;
    Recorder recorder;
    // Any tracing asked for by the environment is turned off for the test and put back afterwards.
    // isNull() tells "unset" apart from "set but empty", so only a variable that existed is
    // restored.
    const QByteArray trace = qgetenv("PARLEY_TRACE");
    qunsetenv("PARLEY_TRACE");
    gLogged.clear();
    parley::setLogSink(keepLine);
    std::unique_ptr<KCIdleTimer> timer = KCIdleTimer::create(0.02);
    ASSERT_TRUE(timer);
    timer->setDelegate(&recorder);
    ASSERT_TRUE(waitUntil([&] { return recorder.events.size() >= 3; }));
    sendKey(widget);
    EXPECT_EQ(recorder.events.back(), 'f');
    // The timer is destroyed while the sink is still installed, so anything logged during
    // destruction is also caught.
    timer.reset();
    parley::setLogSink(nullptr);
    if (!trace.isNull())
        qputenv("PARLEY_TRACE", trace);
    // On failure, the logged lines are joined with '|' into the message.
    EXPECT_TRUE(gLogged.isEmpty()) << gLogged.join(QLatin1Char('|')).toStdString();
}

TEST(IdleTimer, InputWhileActiveFinishesNothing)
{
    QWidget widget;
    Recorder recorder;
    // Long enough not to begin while the test runs.
    std::unique_ptr<KCIdleTimer> timer = KCIdleTimer::create(3600);
    // With an interval of an hour, no idle period begins, so neither the key nor the mouse move
    // may produce a call.
    timer->setDelegate(&recorder);
    sendKey(widget);
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    EXPECT_EQ(recorder.events, "");
}

TEST(IdleTimer, OtherEventsAreNotInput)
{
    QWidget widget;
    Recorder recorder;
    std::unique_ptr<KCIdleTimer> timer = KCIdleTimer::create(0.02);
    timer->setDelegate(&recorder);
    ASSERT_TRUE(waitUntil([&] { return !recorder.events.empty(); }));
    // A resize, a repaint request, a user event and a round of event processing are all non-input
    // events; none may end the idle period.
    widget.resize(50, 50);
    widget.update();
    QEvent user(QEvent::User);
    QApplication::sendEvent(&widget, &user);
    QCoreApplication::processEvents();
    EXPECT_TRUE(timer->isIdling());
    EXPECT_EQ(recorder.events.find('f'), std::string::npos);
}

TEST(IdleTimer, ADelegateMayDeleteTheTimer)
{
    struct Deleting : KCIdleTimerDelegate {
        void timerBeginsIdling(KCIdleTimer *) override
        {
            ++begins;
            // The timer is destroyed from inside its own begin callback; it must make no further
            // calls and must not react to input afterwards.
            owned.reset();
        }
        std::unique_ptr<KCIdleTimer> owned;
        int begins = 0;
    } deleting;
    deleting.owned = KCIdleTimer::create(0.01);
    deleting.owned->setDelegate(&deleting);
    ASSERT_TRUE(waitUntil([&] { return deleting.begins > 0; }));
    EXPECT_FALSE(deleting.owned);
    QWidget widget;
    sendKey(widget); // no filter left to call
    // Still one begin: the destroyed timer neither called again nor handled the key.
    EXPECT_EQ(deleting.begins, 1);
}

TEST(IdleTimer, NeedsAPositiveInterval)
{
    EXPECT_FALSE(KCIdleTimer::create(0));
    EXPECT_FALSE(KCIdleTimer::create(-5));
    // NaN and infinity are refused as well as zero and negatives; any finite positive interval
    // yields a timer.
    EXPECT_FALSE(KCIdleTimer::create(std::nan("")));
    EXPECT_FALSE(KCIdleTimer::create(INFINITY));
    EXPECT_TRUE(KCIdleTimer::create(0.5));
}

} // namespace
