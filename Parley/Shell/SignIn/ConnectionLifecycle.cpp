#include "ConnectionLifecycle.h"

#include "RetrySchedule.h"

#include "Log.h"

#include <utility>

namespace parley::shell {

ConnectionLifecycle::ConnectionLifecycle(Random random) : mRandom(std::move(random)) {}

const char *ConnectionLifecycle::name(State state)
{
    switch (state) {
    case State::SignedOut: return "signed out";
    case State::WaitingForRoute: return "waiting for a route";
    case State::SigningIn: return "signing in";
    case State::SignedIn: return "signed in";
    case State::LostWaiting: return "connection lost, waiting";
    case State::Retrying: return "retrying";
    case State::Quitting: return "quitting";
    }
    return "?";
}

bool ConnectionLifecycle::isRetrying() const
{
    return isRetryRunning() || (mState == State::SignedIn && mRestored) || (mAsleep && mResumeOnWake);
}

void ConnectionLifecycle::endWait(Effects &effects)
{
    ++mWaitGeneration;
    mRetryCount = 0;
    effects.endRetryWait = true;
}

void ConnectionLifecycle::nextWait(Effects &effects)
{
    effects.retryWait = RetrySchedule::delaySeconds(mRetryCount, mRandom);
    plLog(QStringLiteral("signing in again in %1 s (attempt %2)").arg(effects.retryWait).arg(mRetryCount));
    ++mRetryCount;
    effects.waitGeneration = ++mWaitGeneration;
    mState = State::LostWaiting;
}

void ConnectionLifecycle::beginRetry(Effects &effects)
{
    effects.showRetry = true;
    mRetryCount = 1;
    nextWait(effects);
}

ConnectionLifecycle::Effects ConnectionLifecycle::failSignIn()
{
    // Ended as a cancel ends it, and told.
    Effects effects = cancelled();
    // One alert at a time: whatever else fails while it is up is part of it.
    effects.networkAlert = !mNetworkAlertUp;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::signIn(bool routeKnown)
{
    Effects effects;
    if (mState == State::Quitting)
        return effects;
    endWait(effects);
    mRestored = mCompleted = false;
    mAsleep = mResumeOnWake = mReestablishing = false;
    mState = routeKnown ? State::SigningIn : State::WaitingForRoute;
    effects.startSignIn = routeKnown;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::routeAnswered()
{
    Effects effects;
    if (mState != State::WaitingForRoute)
        return effects;
    mState = State::SigningIn;
    effects.startSignIn = true;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::signInNotStarted()
{
    if (mState == State::SigningIn || mState == State::WaitingForRoute)
        mState = State::SignedOut;
    return {};
}

ConnectionLifecycle::Effects ConnectionLifecycle::completed()
{
    Effects effects;
    if (mState == State::Quitting)
        return effects;
    if (mState != State::SignedIn) {
        mRestored = isRetryRunning();
        if (mRestored)
            plLog(QStringLiteral("signed in again"));
    }
    endWait(effects);
    mState = State::SignedIn;
    mCompleted = true;
    mAsleep = mResumeOnWake = mReestablishing = false;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::lost(Loss how)
{
    Effects effects;
    // A lost notification-server line is signed out here too, so that the
    // facade does not take the dead session for a signed-in one.
    const bool signOut = how == Loss::Notification;
    switch (mState) {
    case State::Quitting:
    case State::SignedOut: // asleep, the sleep's own sign-out; else nothing of ours
    case State::WaitingForRoute:
        break;
    case State::SigningIn:
        // A first sign-in that cannot reach the dispatch server ends there:
        // retrying it would leave the user on an endless spinner.
        if (how == Loss::Dispatch)
            return failSignIn();
        if (signOut) {
            effects.signOutLocally = true;
            beginRetry(effects);
        }
        break;
    case State::SignedIn:
        plLog(QStringLiteral("the connection to the server was lost"));
        effects.signOutLocally = signOut;
        beginRetry(effects);
        break;
    case State::LostWaiting:
        // The wait under way stays: several reports of one failure start one wait.
        effects.signOutLocally = signOut;
        effects.showRetry = true;
        break;
    case State::Retrying:
        // The attempt failed: the next, after a longer wait.
        effects.signOutLocally = signOut;
        effects.showRetry = true;
        nextWait(effects);
        break;
    }
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::connectionFailed(bool signInConnection)
{
    Effects effects;
    if (!signInConnection)
        return effects;
    switch (mState) {
    case State::Quitting:
    case State::SignedOut:
    case State::WaitingForRoute:
        break;
    case State::SigningIn:
        return failSignIn();
    case State::SignedIn:
        // The signed-in line failed (a tunnel exchange): a lost line.
        plLog(QStringLiteral("the connection to the server was lost"));
        mRestored = false;
        mReestablishing = true;
        effects.signOutLocally = true;
        beginRetry(effects);
        break;
    case State::LostWaiting:
        mRestored = false;
        mReestablishing = true;
        effects.showRetry = true;
        break;
    case State::Retrying:
        mRestored = false;
        mReestablishing = true;
        effects.showRetry = true;
        nextWait(effects);
        break;
    }
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::serverSilent()
{
    Effects effects;
    if (mState != State::SignedIn)
        return effects;
    // At once, as the first attempt of a sequence: should it fail, the next
    // ones follow with their waits.
    plLog(QStringLiteral("the server stopped answering; signing in again now (attempt 1)"));
    endWait(effects);
    effects.leaveServer = true;
    mRetryCount = 1;
    mState = State::Retrying;
    effects.attempt = true;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::retryStart()
{
    Effects effects;
    if (mState == State::Quitting)
        return effects;
    effects.showRetry = true;
    if (!isRetrying() || mState == State::LostWaiting)
        return effects;
    // A failed attempt of a sequence goes on counting, so that the waits grow.
    if (mState != State::Retrying)
        mRetryCount = 1;
    nextWait(effects);
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::retryTimer()
{
    Effects effects;
    if (mState == State::Quitting || mState == State::LostWaiting || !isRetrying() || mRetryCount == 0)
        return effects;
    nextWait(effects);
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::waitEnded(quint64 generation, bool signedIn)
{
    Effects effects;
    // A wait that was ended (signed in, cancelled, asleep) starts nothing.
    if (generation != mWaitGeneration || mState != State::LostWaiting)
        return effects;
    if (signedIn) {
        // The facade is signed in already: no sign-in over it.
        plLog(QStringLiteral("signed in again"));
        mState = State::SignedIn;
        mRestored = mCompleted = true;
        mRetryCount = 0;
        effects.endRetryWait = true;
        return effects;
    }
    mState = State::Retrying;
    effects.attempt = true;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::cancelled()
{
    Effects effects;
    if (mState == State::Quitting)
        return effects;
    endWait(effects);
    mState = State::SignedOut;
    mCompleted = false;
    mAsleep = mResumeOnWake = mReestablishing = false;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::signedOut()
{
    Effects effects;
    if (mState == State::Quitting)
        return effects;
    endWait(effects);
    mState = State::SignedOut;
    mCompleted = mResumeOnWake = false;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::refused()
{
    Effects effects;
    if (mState == State::Quitting || mState == State::SignedOut || mState == State::SignedIn)
        return effects;
    endWait(effects);
    mState = State::SignedOut;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::logoutCompleted()
{
    // Asleep, the sign-in counts as completed, so that waking signs in again.
    if (mAsleep)
        return {};
    mCompleted = false;
    if (mState == State::SignedIn)
        mState = State::SignedOut;
    return {};
}

ConnectionLifecycle::Effects ConnectionLifecycle::willSleep(bool autoLogin)
{
    Effects effects;
    if (mState == State::Quitting)
        return effects;
    endWait(effects);
    mAsleep = true;
    mResumeOnWake = autoLogin;
    mState = State::SignedOut;
    effects.signOutLocally = true;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::willPowerOn()
{
    Effects effects;
    mWakePending = true;
    effects.wakeDelay = true;
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::hasPoweredOn()
{
    Effects effects;
    // The network needs a moment after waking: the delay's end does it.
    if (!mWakePending)
        poweredOn(effects);
    return effects;
}

ConnectionLifecycle::Effects ConnectionLifecycle::wakeDelayEnded()
{
    Effects effects;
    mWakePending = false;
    poweredOn(effects);
    return effects;
}

void ConnectionLifecycle::poweredOn(Effects &effects)
{
    mReestablishing = false;
    if (!mAsleep)
        return;
    mAsleep = false;
    const bool resume = mResumeOnWake && mCompleted && mState == State::SignedOut;
    mResumeOnWake = false;
    if (resume)
        beginRetry(effects);
    else
        mCompleted = false;
}

ConnectionLifecycle::Effects ConnectionLifecycle::quit()
{
    Effects effects;
    endWait(effects);
    mState = State::Quitting;
    return effects;
}

} // namespace parley::shell
