#pragma once

// Times the steps of a sign-in by their progress. A step fails when its
// session takes no whole line or body (one that changes something) within
// the step's time-out from the step's start or from the last one it took:
// half a line, a line that comes a byte at a time, or junk end it as surely
// as silence does, while a long answer arriving slowly but steadily goes on.
// A sign-in that keeps progressing without ever finishing ends at the
// sign-in's overall bound, counted over its steps (the time between steps,
// the user's at a prompt, is not counted).

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace parley {

class PLSignInWatch : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;
    enum class Step {
        None,
        Dispatch,   // connect to the login-dispatch server's answer (REQS)
        ServerKey,  // connect to the notification server and its key (NCPT)
        SessionKey, // the answer to the session key (PRVK)
        Account,    // the answer to the sign-in (LIN4)
        List,       // options, configuration, groups and buddies
    };
    enum class Expiry {
        NoProgress, // the step took nothing within its time-out
        Overall,    // the sign-in reached its overall bound
    };

    // `expired` is called with the step whose time ran out, and why; the
    // watch is stopped by then. `progress` answers when the session of a
    // step last took a whole line or body.
    PLSignInWatch(std::function<void(Step, Expiry)> expired, std::function<Clock::time_point(Step)> progress,
                  QObject *parent = nullptr);

    // Starts timing `step`, replacing the one being timed; the dispatch step
    // starts a new sign-in.
    void start(Step step);
    void stop();
    Step step() const { return mStep; }

    // Replaces the monotonic clock the steps are timed with, so that a test
    // can pass a minute in no time; checkNow() then looks at the step as
    // its timer does when it fires.
    void setClockForTesting(std::function<Clock::time_point()> clock) { mClock = std::move(clock); }
    void checkNow() { check(); }

    // The step's name for logs and errors ("dispatch", "NCPT", ...).
    static QString name(Step step);
    // The step's time-out in seconds, from the endpoints configuration.
    static double seconds(Step step);
    // The whole sign-in's bound in seconds.
    static double overallSeconds();

private:
    void check();
    void arm(Clock::duration wait);
    Clock::time_point now() const { return mClock ? mClock() : Clock::now(); }

    std::function<void(Step, Expiry)> mExpired;
    std::function<Clock::time_point(Step)> mProgress;
    std::function<Clock::time_point()> mClock;
    QTimer mTimer;
    Step mStep = Step::None;
    Clock::time_point mStepStart;
    // What the sign-in's earlier steps took.
    Clock::duration mSpent{};
};

} // namespace parley
