/*
 * Reports idle seconds from the kit's idle timer. The timer calls back once the application's own
 * input has paused for kGranularitySeconds, and again when input resumes. Between those two calls,
 * mIdleSince runs.
 */
#include "ApplicationIdleSource.h"

namespace parley::shell {

ApplicationIdleSource::ApplicationIdleSource() : mTimer(KCIdleTimer::create(kGranularitySeconds))
{
    if (mTimer)
        mTimer->setDelegate(this);
}

ApplicationIdleSource::~ApplicationIdleSource()
{
    if (mTimer)
        mTimer->setDelegate(nullptr);
}

void ApplicationIdleSource::timerBeginsIdling(KCIdleTimer *) { mIdleSince.start(); }

void ApplicationIdleSource::timerFinishedIdling(KCIdleTimer *) { mIdleSince.invalidate(); }

void ApplicationIdleSource::requestIdleTime(Answer answer)
{
    // A null timer from create() leaves nothing to ask, so this source never answers with seconds.
    if (!mTimer) {
        answer(std::nullopt);
        return;
    }
    // Adds the minute already waited to the time since the timer began idling. For example, 30 s
    // after timerBeginsIdling the answer is 60 + 30000 / 1000 = 90 s.
    answer(mIdleSince.isValid() ? kGranularitySeconds + double(mIdleSince.elapsed()) / 1000.0 : 0.0);
}

} // namespace parley::shell
