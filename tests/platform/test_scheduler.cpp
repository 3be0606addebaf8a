// The real scheduler: a delay runs for a context that is still there, never
// for one that is gone or for none, and the time scale shortens every delay.
#include "Scheduler.h"
#include "TestSupport.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

using namespace parley;
using namespace std::chrono_literals;

namespace {

TEST(TimerScheduler, ADelayRunsOnlyForAContextStillThere)
{
    TimerScheduler timers;
    QObject kept;
    auto gone = std::make_unique<QObject>();
    bool ranForKept = false;
    bool ranForGone = false;
    bool ranForNone = false;
    // The two that must not run are due first: when the last one has run,
    // they would have.
    timers.schedule(gone.get(), 0ms, [&] { ranForGone = true; });
    timers.schedule(nullptr, 0ms, [&] { ranForNone = true; });
    timers.schedule(&kept, 10ms, [&] { ranForKept = true; });
    gone.reset();
    ASSERT_TRUE(test::waitUntil([&] { return ranForKept; }));
    EXPECT_FALSE(ranForGone);
    EXPECT_FALSE(ranForNone) << "a delay without a context ran";
}

TEST(TimerScheduler, TheTimeScaleShortensEveryDelay)
{
    TimerScheduler fast(0.001);
    TimerScheduler plain;
    QObject context;
    bool fastRan = false;
    bool plainRan = false;
    fast.schedule(&context, 60s, [&] { fastRan = true; });
    plain.schedule(&context, 60s, [&] { plainRan = true; });
    ASSERT_TRUE(test::waitUntil([&] { return fastRan; })) << "a minute at 1/1000 is 60 ms";
    EXPECT_FALSE(plainRan);
    EXPECT_EQ(Scheduler::seconds(0.5), 500ms);
    EXPECT_EQ(Scheduler::seconds(-1), 0ms);
}

} // namespace
