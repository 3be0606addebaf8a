#pragma once

// One-shot delays on the event loop (the shell's auto-login, retry, wake and
// acknowledgement delays, the buddy list's quiet spell, the plug-ins' polls)
// go through one scheduler, so that tests run them on a clock of their own
// and see which delays were asked for. TimerScheduler is the real one: a
// single-shot QTimer, every delay multiplied by a time scale (1 in the
// application; tests of the whole program run it faster).

#include <QObject>

#include <chrono>
#include <cmath>
#include <functional>

namespace parley {

class Scheduler
{
public:
    virtual ~Scheduler() = default;
    // Runs `fn` once, `delay` from now, on `context`'s thread, unless
    // `context` is gone by then.
    virtual void schedule(QObject *context, std::chrono::milliseconds delay, std::function<void()> fn) = 0;

    // A delay kept in seconds (a configured time-out), to the millisecond.
    static std::chrono::milliseconds seconds(double seconds)
    {
        return std::chrono::milliseconds(qint64(std::llround(std::max(0.0, seconds) * 1000.0)));
    }
};

class TimerScheduler final : public Scheduler
{
public:
    explicit TimerScheduler(double timeScale = 1.0) : mTimeScale(timeScale) {}
    void schedule(QObject *context, std::chrono::milliseconds delay, std::function<void()> fn) override;
    double timeScale() const { return mTimeScale; }

private:
    double mTimeScale;
};

} // namespace parley
