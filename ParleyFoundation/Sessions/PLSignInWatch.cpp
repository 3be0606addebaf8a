/*
 * Times each sign-in step with one single-shot precise timer. start() adds the running step's
 * elapsed time to mSpent, which resets when Dispatch begins a new sign-in. It then arms the timer
 * for whichever is shorter: the step's time-out or what is left of the overall bound. When the
 * timer fires, check() moves the step deadline forward to the latest progress the callback
 * reports. If neither deadline has passed it re-arms; otherwise it stops and reports which bound
 * ran out.
 */
#include "PLSignInWatch.h"

#include "Utils/PLEndpoints.h"

#include <algorithm>
#include <climits>

namespace parley {

namespace {

PLSignInWatch::Clock::duration fromSeconds(double seconds)
{
    return std::chrono::duration_cast<PLSignInWatch::Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace

PLSignInWatch::PLSignInWatch(std::function<void(Step, Expiry)> expired, std::function<Clock::time_point(Step)> progress,
                             QObject *parent)
    : QObject(parent), mExpired(std::move(expired)), mProgress(std::move(progress))
{
    mTimer.setSingleShot(true);
    mTimer.setTimerType(Qt::PreciseTimer);
    connect(&mTimer, &QTimer::timeout, this, &PLSignInWatch::check);
}

void PLSignInWatch::start(Step step)
{
    const Clock::time_point now = this->now();
    if (step == Step::Dispatch)
        mSpent = {};
    else if (mStep != Step::None)
        mSpent += now - mStepStart;
    mStep = step;
    mStepStart = now;
    if (step == Step::None) {
        mTimer.stop();
        return;
    }
    // Example: a 30 s step with a 60 s bound and 45 s already spent is armed for 15 s; a negative
    // remainder is clamped to zero in arm().
    arm(std::min(fromSeconds(seconds(step)), fromSeconds(overallSeconds()) - mSpent));
}

void PLSignInWatch::stop() { start(Step::None); }

void PLSignInWatch::check()
{
    const Step step = mStep;
    if (step == Step::None)
        return;
    const Clock::time_point now = this->now();
    // Progress from before this step began is ignored through the max with mStepStart.
    const Clock::time_point progressed = mProgress ? std::max(mStepStart, mProgress(step)) : mStepStart;
    const Clock::time_point stepDeadline = progressed + fromSeconds(seconds(step));
    const Clock::time_point overallDeadline = mStepStart + (fromSeconds(overallSeconds()) - mSpent);
    if (now < stepDeadline && now < overallDeadline) {
        arm(std::min(stepDeadline, overallDeadline) - now);
        return;
    }
    stop();
    if (mExpired)
        mExpired(step, now >= overallDeadline ? Expiry::Overall : Expiry::NoProgress);
}

void PLSignInWatch::arm(Clock::duration wait)
{
    // Rounded up: a timer a little early would only be armed again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, Clock::duration::zero())).count();
    // QTimer takes an int of milliseconds, so a longer wait is capped and simply re-armed later by
    // check().
    mTimer.start(int(std::min<qint64>(ms, INT_MAX)));
}

QString PLSignInWatch::name(Step step)
{
    switch (step) {
    case Step::None: break;
    case Step::Dispatch: return QStringLiteral("dispatch");
    case Step::ServerKey: return QStringLiteral("NCPT");
    case Step::SessionKey: return QStringLiteral("PRVK");
    case Step::Account: return QStringLiteral("LIN4");
    case Step::List: return QStringLiteral("list");
    }
    return QString();
}

double PLSignInWatch::seconds(Step step)
{
    const PLEndpoints endpoints = PLEndpoints::current();
    switch (step) {
    case Step::None: break;
    case Step::Dispatch: return endpoints.signinDispatchTimeout;
    case Step::ServerKey:
    case Step::SessionKey:
    case Step::Account: return endpoints.signinLoginTimeout;
    case Step::List: return endpoints.signinListTimeout;
    }
    // Step::None has no time-out and gives 0.
    return 0;
}

double PLSignInWatch::overallSeconds() { return PLEndpoints::current().signinTotalTimeout; }

} // namespace parley
