/*
 * Carries out the idle state machine described in its header. startChain admits one chain of
 * checks at a time, and checkIdle advances idleType on each reading of t and picks the next delay.
 * goIdleFromServer folds in an Away the server declared. The idle flag follows every GoIdle or
 * StopIdle that a check returns.
 */
#include "IdleDetector.h"

namespace parley::shell {

bool IdleDetector::startChain(bool checkAway, bool signedIn, int myStatus)
{
    if (mChecking)
        return false;
    // The idle flag is cleared whenever no chain is running, even when none then starts.
    mIdle = false;
    if (!checkAway || !signedIn || myStatus != 1)
        return false;
    mChecking = true;
    return true;
}

IdleDetector::Step IdleDetector::checkIdle(bool signedIn, double t, double awayInterval)
{
    Step step;
    if (!signedIn) {
        mChecking = false;
        step.continues = false;
        return step;
    }
    const double T = awayInterval;
    switch (mIdleType) {
    case 0:
        // For example, with T 300, a t of 301 moves 0 to 1 with GoIdle, and the next check comes
        // kIdleDelay later.
        if (t > T) {
            mIdleType = 1;
            step.action = Action::GoIdle;
        }
        break;
    case 1:
        if (t <= T) {
            mIdleType = 0;
            step.action = Action::StopIdle;
        } else if (mIsNotiOnline) {
            // The server said Online while the input is still idle. Away is dropped, and this t is
            // remembered so that Away returns only after another full interval.
            mIdleType = 3;
            mIsNotiOnline = false;
            mFakeIdleTime = t;
            step.action = Action::StopIdle;
        }
        break;
    case 2:
        // A t below the server's recorded idle time means input arrived after that Away.
        if (t < mFakeIdleTime && t <= T) {
            // Input since the server's idle.
            mIdleType = 0;
            step.action = Action::StopIdle;
        } else if (mIsNotiOnline) {
            mIdleType = 3;
            mIsNotiOnline = false;
            mFakeIdleTime = t;
            step.action = Action::StopIdle;
        }
        break;
    case 3:
        if (t <= T)
            mIdleType = 0;
        else if (t - mFakeIdleTime > T) {
            mIdleType = 2;
            step.action = Action::GoIdle;
        }
        break;
    default:
        // An unknown idleType ends the chain.
        mChecking = false;
        step.continues = false;
        return step;
    }
    if (step.action == Action::GoIdle)
        mIdle = true;
    else if (step.action == Action::StopIdle)
        mIdle = false;
    step.nextDelay = mIdle ? kIdleDelay : kActiveDelay;
    return step;
}

void IdleDetector::goIdleFromServer(double t)
{
    mIdle = true;
    // An idle of this detector's own making (1) or one already from the server (2) keeps its type.
    // Only 0 or 3 records the server's idle with its t.
    if (mIdleType == 0 || mIdleType == 3) {
        mIdleType = 2;
        mFakeIdleTime = t;
    }
}

} // namespace parley::shell
