#include "ConnectionLifecycle.h"

#include "RetrySchedule.h"

#include "Log.h"

#include <utility>

namespace parley::shell {

using Effects = ConnectionLifecycle::Effects;

ConnectionLifecycle::ConnectionLifecycle(Random random) : mRandom(std::move(random)) {}

const char *ConnectionLifecycle::name(State state)
{
    switch (state) {
    case State::SignedOut: return "signed out";
    case State::WaitingForRoute: return "waiting for a route";
    case State::SigningIn: return "signing in";
    case State::WaitingToTryAgain: return "waiting to try again";
    case State::SignedIn: return "signed in";
    case State::LostWaiting: return "connection lost, waiting";
    case State::Retrying: return "retrying";
    case State::Asleep: return "asleep";
    case State::Waking: return "waking";
    case State::SigningOutAfterAck: return "signing out after the acknowledgement";
    case State::QuittingAfterAck: return "quitting after the acknowledgement";
    case State::Quitting: return "quitting";
    }
    return "?";
}

// Views.

bool ConnectionLifecycle::isSignedIn() const { return hasSignedInLine() || mState == State::SigningOutAfterAck; }

bool ConnectionLifecycle::isRetrying() const
{
    switch (mState) {
    case State::LostWaiting:
    case State::Retrying: return true;
    case State::SignedIn:
    case State::QuittingAfterAck: return mData.restored;
    case State::Asleep:
    case State::Waking: return mData.resumeOnWake;
    default: return false;
    }
}

bool ConnectionLifecycle::isCompletedLogin() const { return hasSignedInLine() || mData.afterSignIn; }

bool ConnectionLifecycle::isSleeping() const
{
    return mState == State::Asleep || mState == State::Waking || (isRetryRunning() && mData.reestablishing);
}

// Events.

Effects ConnectionLifecycle::signIn(bool routeKnown) { return handle({Event::SignIn, routeKnown}); }
Effects ConnectionLifecycle::routeAnswered() { return handle({Event::RouteAnswered}); }
Effects ConnectionLifecycle::signInNotStarted(bool tryAgain) { return handle({Event::SignInNotStarted, tryAgain}); }
Effects ConnectionLifecycle::tryAgainWaitEnded(bool directRoute)
{
    return handle({Event::TryAgainWaitEnded, directRoute});
}
Effects ConnectionLifecycle::completed() { return handle({Event::Completed}); }
Effects ConnectionLifecycle::lost(Loss how) { return handle({Event::Lost, false, how}); }
Effects ConnectionLifecycle::connectionFailed(bool signInConnection)
{
    return handle({Event::ConnectionFailed, signInConnection});
}
Effects ConnectionLifecycle::serverSilent() { return handle({Event::ServerSilent}); }
Effects ConnectionLifecycle::retryStart() { return handle({Event::RetryStart}); }
Effects ConnectionLifecycle::retryTimer() { return handle({Event::RetryTimer}); }
Effects ConnectionLifecycle::waitEnded(quint64 generation, bool signedIn)
{
    return handle({Event::WaitEnded, signedIn, Loss::Other, generation});
}
Effects ConnectionLifecycle::cancelled() { return handle({Event::Cancelled}); }
Effects ConnectionLifecycle::signedOut() { return handle({Event::SignedOut}); }
Effects ConnectionLifecycle::signOut(int statusFirst)
{
    return handle({Event::SignOut, false, Loss::Other, 0, statusFirst});
}
Effects ConnectionLifecycle::refused() { return handle({Event::Refused}); }
Effects ConnectionLifecycle::logoutCompleted() { return handle({Event::LogoutCompleted}); }
Effects ConnectionLifecycle::quitRequested(int statusFirst)
{
    return handle({Event::QuitRequested, false, Loss::Other, 0, statusFirst});
}
Effects ConnectionLifecycle::logoutAcknowledged() { return handle({Event::LogoutAcknowledged}); }
Effects ConnectionLifecycle::closeAcknowledged() { return handle({Event::CloseAcknowledged}); }
Effects ConnectionLifecycle::acknowledgementWaitEnded(quint64 generation)
{
    return handle({Event::AcknowledgementWaitEnded, false, Loss::Other, generation});
}
Effects ConnectionLifecycle::willSleep(bool autoLogin) { return handle({Event::WillSleep, autoLogin}); }
Effects ConnectionLifecycle::willPowerOn() { return handle({Event::WillPowerOn}); }
Effects ConnectionLifecycle::hasPoweredOn() { return handle({Event::HasPoweredOn}); }
Effects ConnectionLifecycle::wakeDelayEnded() { return handle({Event::WakeDelayEnded}); }
Effects ConnectionLifecycle::quit() { return handle({Event::Quit}); }

// The quit question.

bool ConnectionLifecycle::beginQuitQuestion()
{
    if (mQuitQuestionUp)
        return false;
    mQuitQuestionUp = true;
    return true;
}

bool ConnectionLifecycle::forceQuit()
{
    mQuitForced = true;
    return mQuitQuestionUp;
}

// The transitions: one handler per state.

Effects ConnectionLifecycle::handle(const Event &event)
{
    switch (mState) {
    case State::Quitting: return inQuitting(event);
    case State::SigningOutAfterAck: return inSigningOutAfterAck(event);
    case State::QuittingAfterAck: return inQuittingAfterAck(event);
    default: return inAnyOtherState(event);
    }
}

Effects ConnectionLifecycle::inQuitting(const Event &event)
{
    // Nothing leaves this state and nothing starts.
    switch (event.kind) {
    case Event::Quit: {
        Effects effects;
        endWait(effects);
        return effects;
    }
    case Event::SignOut: {
        Effects effects;
        effects.signOutLocally = true;
        return effects;
    }
    case Event::QuitRequested: {
        Effects effects;
        effects.quitNow = true;
        return effects;
    }
    default: return {};
    }
}

Effects ConnectionLifecycle::inSigningOutAfterAck(const Event &event)
{
    // Signed out here; the line is left once the server acknowledged the
    // status, or the wait for it ended, or at once when anything else comes.
    switch (event.kind) {
    case Event::LogoutAcknowledged:
    case Event::SignedOut: {
        Effects effects;
        if (event.kind == Event::SignedOut)
            endWait(effects);
        enter(State::SignedOut);
        effects.finishSignOut = true;
        return effects;
    }
    case Event::AcknowledgementWaitEnded: {
        if (event.generation != mAckGeneration)
            return {};
        plLog(QStringLiteral("no acknowledgement of the status from the server; signing out"));
        enter(State::SignedOut);
        Effects effects;
        effects.finishSignOut = true;
        return effects;
    }
    case Event::SignOut: {
        // Signing out again does not wait twice.
        Effects effects = leaveNow();
        effects.signOutLocally = true;
        return effects;
    }
    case Event::Lost:
    case Event::ConnectionFailed: {
        if (event.kind == Event::ConnectionFailed && !event.flag)
            return {};
        // Nothing will acknowledge any more; the facade drops the line.
        enter(State::SignedOut);
        Effects effects;
        effects.finishSignOut = true;
        return effects;
    }
    case Event::LogoutCompleted:
        enter(State::SignedOut);
        return {};
    case Event::QuitRequested: {
        // The quit leaves the line itself.
        Effects effects;
        effects.quitNow = true;
        return effects;
    }
    case Event::SignIn:
    case Event::Cancelled:
    case Event::WillSleep:
    case Event::Quit: return inAnyOtherState(event);
    default: return {};
    }
}

Effects ConnectionLifecycle::inQuittingAfterAck(const Event &event)
{
    // Signed in until the program quits: the line lives as while signed in.
    switch (event.kind) {
    case Event::CloseAcknowledged: {
        enter(State::SignedIn, mData);
        Effects effects;
        effects.quitNow = true;
        return effects;
    }
    case Event::AcknowledgementWaitEnded: {
        if (event.generation != mAckGeneration)
            return {};
        plLog(QStringLiteral("no acknowledgement of the status from the server; quitting"));
        enter(State::SignedIn, mData);
        Effects effects;
        effects.quitNow = true;
        return effects;
    }
    case Event::QuitRequested:
    case Event::SignOut:
        // Asked again, or signing out instead: as from signed in.
        enter(State::SignedIn, mData);
        return inSignedIn(event);
    default: break;
    }
    enter(State::SignedIn, mData);
    Effects effects = inAnyOtherState(event);
    if (mState == State::SignedIn) {
        mState = State::QuittingAfterAck; // the wait goes on
    } else if (mState != State::Quitting) {
        // The line is no longer ours: nothing will acknowledge. The user asked to quit.
        effects.quitNow = true;
    }
    return effects;
}

Effects ConnectionLifecycle::inAnyOtherState(const Event &event)
{
    // Alike in every state but quitting.
    switch (event.kind) {
    case Event::SignIn: return startSignIn(event.flag);
    case Event::Cancelled: return cancel();
    case Event::WillSleep: return sleep(event.flag);
    case Event::Quit: return enterQuitting();
    default: break;
    }
    switch (mState) {
    case State::SignedOut: return inSignedOut(event);
    case State::WaitingForRoute: return inWaitingForRoute(event);
    case State::SigningIn: return inSigningIn(event);
    case State::WaitingToTryAgain: return inWaitingToTryAgain(event);
    case State::SignedIn: return inSignedIn(event);
    case State::LostWaiting: return inLostWaiting(event);
    case State::Retrying: return inRetrying(event);
    case State::Asleep: return inAsleep(event);
    case State::Waking: return inWaking(event);
    case State::SigningOutAfterAck: return inSigningOutAfterAck(event);
    case State::QuittingAfterAck: return inQuittingAfterAck(event);
    case State::Quitting: return inQuitting(event);
    }
    return {};
}

Effects ConnectionLifecycle::inSignedOut(const Event &event)
{
    switch (event.kind) {
    case Event::Completed: return completeSignIn();
    case Event::RetryStart: {
        Effects effects;
        effects.showRetry = true;
        return effects;
    }
    case Event::SignOut: return signOutWithoutLine();
    case Event::SignedOut: {
        Effects effects;
        endWait(effects);
        enter(State::SignedOut);
        return effects;
    }
    case Event::LogoutCompleted: mData.afterSignIn = false; return {};
    case Event::QuitRequested: {
        Effects effects;
        effects.quitNow = true;
        return effects;
    }
    default: return {}; // nothing of ours is lost, failed or waited for
    }
}

Effects ConnectionLifecycle::inWaitingForRoute(const Event &event)
{
    switch (event.kind) {
    case Event::RouteAnswered: {
        enter(State::SigningIn);
        Effects effects;
        effects.startSignIn = true;
        return effects;
    }
    case Event::SignInNotStarted: enter(State::SignedOut); return {};
    case Event::Refused: {
        Effects effects;
        endWait(effects);
        enter(State::SignedOut);
        return effects;
    }
    default: return inSignedOut(event); // nothing is on the line yet
    }
}

Effects ConnectionLifecycle::inSigningIn(const Event &event)
{
    switch (event.kind) {
    case Event::SignInNotStarted: {
        if (!event.flag) {
            enter(State::SignedOut);
            return {};
        }
        enter(State::WaitingToTryAgain);
        Effects effects;
        effects.tryAgainWait = true;
        return effects;
    }
    case Event::Lost: {
        // A first sign-in that cannot reach the dispatch server ends there:
        // retrying it would leave the user on an endless spinner.
        if (event.loss == Loss::Dispatch)
            return failSignIn();
        if (event.loss != Loss::Notification)
            return {};
        Effects effects;
        effects.signOutLocally = true;
        beginRetry(effects, Data{});
        return effects;
    }
    case Event::ConnectionFailed: return event.flag ? failSignIn() : Effects{};
    case Event::Refused: {
        Effects effects;
        endWait(effects);
        enter(State::SignedOut);
        return effects;
    }
    default: return inSignedOut(event);
    }
}

Effects ConnectionLifecycle::inWaitingToTryAgain(const Event &event)
{
    switch (event.kind) {
    case Event::TryAgainWaitEnded: {
        Effects effects;
        // Once, while the connectivity test has not found the direct route
        // yet, one more second; the next end tries whatever it says.
        if (!mData.waitedForRoute && !event.flag) {
            mData.waitedForRoute = true;
            effects.tryAgainWait = true;
            return effects;
        }
        enter(State::SignedOut);
        effects.tryAgain = true;
        return effects;
    }
    case Event::Refused: enter(State::SignedOut); return {};
    default: return inSignedOut(event);
    }
}

Effects ConnectionLifecycle::inSignedIn(const Event &event)
{
    Effects effects;
    switch (event.kind) {
    case Event::Completed: endWait(effects); return effects;
    case Event::Lost: {
        plLog(QStringLiteral("the connection to the server was lost"));
        // A lost notification-server line is left here too, so that the
        // facade does not take the dead session for a signed-in one.
        effects.leaveServer = effects.signOutLocally = event.loss == Loss::Notification;
        beginRetry(effects, {.afterSignIn = true});
        return effects;
    }
    case Event::ConnectionFailed: {
        if (!event.flag)
            return effects;
        // The signed-in line failed (a tunnel exchange): a lost line.
        plLog(QStringLiteral("the connection to the server was lost"));
        effects.leaveServer = effects.signOutLocally = true;
        beginRetry(effects, {.afterSignIn = true, .reestablishing = true});
        return effects;
    }
    case Event::ServerSilent: {
        // At once, as the first attempt of a sequence: should it fail, the
        // next ones follow with their waits.
        plLog(QStringLiteral("the server stopped answering; signing in again now (attempt 1)"));
        endWait(effects);
        effects.leaveServer = true;
        enter(State::Retrying, {.retryCount = 1, .afterSignIn = true});
        effects.attempt = true;
        return effects;
    }
    case Event::RetryStart:
        effects.showRetry = true;
        // Signed in by a retry, a retry is still wanted: its wait starts.
        if (mData.restored)
            beginRetry(effects, {.afterSignIn = true});
        return effects;
    case Event::SignOut:
        if (event.status < 0) {
            effects = leaveNow();
            effects.signOutLocally = true;
            return effects;
        }
        effects = waitForAcknowledgement(State::SigningOutAfterAck, event.status);
        effects.signOutLocally = true;
        return effects;
    case Event::SignedOut:
        endWait(effects);
        enter(State::SignedOut);
        return effects;
    case Event::LogoutCompleted: enter(State::SignedOut); return effects;
    case Event::QuitRequested:
        if (event.status < 0) {
            effects.quitNow = true;
            return effects;
        }
        return waitForAcknowledgement(State::QuittingAfterAck, event.status);
    default: return effects; // a refusal of something else, waking without a sleep, ...
    }
}

Effects ConnectionLifecycle::inLostWaiting(const Event &event)
{
    Effects effects;
    switch (event.kind) {
    case Event::Completed: return completeSignIn();
    case Event::Lost:
        // The wait under way stays: several reports of one failure start one wait.
        effects.signOutLocally = event.loss == Loss::Notification;
        effects.showRetry = true;
        return effects;
    case Event::ConnectionFailed:
        if (!event.flag)
            return effects;
        mData.reestablishing = true;
        effects.showRetry = true;
        return effects;
    case Event::WaitEnded:
        // A wait that was ended (signed in, cancelled, asleep) starts nothing.
        if (event.generation != mWaitGeneration)
            return effects;
        if (event.flag) {
            // The facade is signed in already: no sign-in over it.
            plLog(QStringLiteral("signed in again"));
            enter(State::SignedIn, {.restored = true});
            effects.endRetryWait = true;
            return effects;
        }
        mState = State::Retrying;
        effects.attempt = true;
        return effects;
    case Event::RetryStart: effects.showRetry = true; return effects;
    case Event::SignOut: return signOutWithoutLine();
    case Event::SignedOut:
        endWait(effects);
        enter(State::SignedOut);
        return effects;
    case Event::Refused:
        // The retries end; the sign-in they restored counts as completed still.
        endWait(effects);
        enter(State::SignedOut, {.afterSignIn = mData.afterSignIn});
        return effects;
    case Event::LogoutCompleted: mData.afterSignIn = false; return effects;
    case Event::WillPowerOn: return effects;
    case Event::HasPoweredOn:
    case Event::WakeDelayEnded: mData.reestablishing = false; return effects;
    case Event::QuitRequested: effects.quitNow = true; return effects;
    default: return effects;
    }
}

Effects ConnectionLifecycle::inRetrying(const Event &event)
{
    Effects effects;
    switch (event.kind) {
    case Event::Lost:
        // The attempt failed: the next, after a longer wait.
        effects.signOutLocally = event.loss == Loss::Notification;
        effects.showRetry = true;
        nextWait(effects);
        return effects;
    case Event::ConnectionFailed:
        if (!event.flag)
            return effects;
        mData.reestablishing = true;
        effects.showRetry = true;
        nextWait(effects);
        return effects;
    case Event::RetryStart:
        // A failed attempt of a sequence goes on counting, so that the waits grow.
        effects.showRetry = true;
        nextWait(effects);
        return effects;
    case Event::RetryTimer: nextWait(effects); return effects;
    case Event::WaitEnded: return effects;
    default: return inLostWaiting(event);
    }
}

Effects ConnectionLifecycle::inAsleep(const Event &event)
{
    // Nothing is lost, failed, retried or waited for while asleep.
    Effects effects;
    switch (event.kind) {
    case Event::WillPowerOn:
        // The network needs a moment after waking: the delay's end does it.
        mState = State::Waking;
        effects.wakeDelay = true;
        return effects;
    case Event::HasPoweredOn:
    case Event::WakeDelayEnded: return wake();
    case Event::Completed: return completeSignIn();
    case Event::RetryStart: effects.showRetry = true; return effects;
    case Event::SignOut:
    case Event::SignedOut:
        // Asleep still, and waking signs nobody in.
        endWait(effects);
        effects.signOutLocally = event.kind == Event::SignOut;
        mData = {};
        return effects;
    case Event::QuitRequested: effects.quitNow = true; return effects;
    default: return effects; // the sleep's own sign-out completes, too
    }
}

Effects ConnectionLifecycle::inWaking(const Event &event)
{
    switch (event.kind) {
    case Event::WillPowerOn:
    case Event::HasPoweredOn: return {}; // the delay's end wakes
    default: return inAsleep(event);
    }
}

// Shared transitions.

void ConnectionLifecycle::enter(State state) { enter(state, Data{}); }

void ConnectionLifecycle::enter(State state, Data data)
{
    mState = state;
    mData = data;
}

void ConnectionLifecycle::endWait(Effects &effects)
{
    ++mWaitGeneration;
    mData.retryCount = 0;
    effects.endRetryWait = true;
}

void ConnectionLifecycle::nextWait(Effects &effects)
{
    effects.retryWait = RetrySchedule::delaySeconds(mData.retryCount, mRandom);
    plLog(QStringLiteral("signing in again in %1 s (attempt %2)").arg(effects.retryWait).arg(mData.retryCount));
    ++mData.retryCount;
    effects.waitGeneration = ++mWaitGeneration;
    mState = State::LostWaiting;
}

void ConnectionLifecycle::beginRetry(Effects &effects, Data data)
{
    effects.showRetry = true;
    data.retryCount = 1;
    enter(State::LostWaiting, data);
    nextWait(effects);
}

Effects ConnectionLifecycle::startSignIn(bool routeKnown)
{
    Effects effects;
    endWait(effects);
    enter(routeKnown ? State::SigningIn : State::WaitingForRoute);
    effects.startSignIn = routeKnown;
    return effects;
}

Effects ConnectionLifecycle::cancel()
{
    Effects effects;
    endWait(effects);
    const bool leave = mState == State::SigningOutAfterAck;
    enter(State::SignedOut);
    effects.finishSignOut = leave;
    return effects;
}

Effects ConnectionLifecycle::failSignIn()
{
    // Ended as a cancel ends it, and told.
    Effects effects = cancel();
    // One alert at a time: whatever else fails while it is up is part of it.
    effects.networkAlert = !mNetworkAlertUp;
    return effects;
}

Effects ConnectionLifecycle::sleep(bool autoLogin)
{
    Effects effects;
    endWait(effects);
    effects.leaveServer = isSignedIn();
    effects.signOutLocally = true;
    enter(State::Asleep, {.afterSignIn = isCompletedLogin(), .resumeOnWake = autoLogin});
    return effects;
}

Effects ConnectionLifecycle::enterQuitting()
{
    Effects effects;
    endWait(effects);
    // What the last sign-in left is kept; no retry runs any more.
    enter(State::Quitting, {.afterSignIn = isCompletedLogin()});
    return effects;
}

Effects ConnectionLifecycle::completeSignIn()
{
    Effects effects;
    const bool restored = isRetryRunning();
    if (restored)
        plLog(QStringLiteral("signed in again"));
    endWait(effects);
    enter(State::SignedIn, {.restored = restored});
    return effects;
}

Effects ConnectionLifecycle::signOutWithoutLine()
{
    Effects effects;
    endWait(effects);
    enter(State::SignedOut);
    effects.signOutLocally = true;
    return effects;
}

Effects ConnectionLifecycle::leaveNow()
{
    Effects effects;
    endWait(effects);
    enter(State::SignedOut);
    effects.leaveServer = true;
    return effects;
}

Effects ConnectionLifecycle::waitForAcknowledgement(State state, int status)
{
    Effects effects;
    if (state == State::SigningOutAfterAck) {
        endWait(effects);
        enter(state);
    } else {
        mState = state;
    }
    effects.leavingStatus = status;
    effects.ackGeneration = ++mAckGeneration;
    return effects;
}

Effects ConnectionLifecycle::wake()
{
    Effects effects;
    if (mData.resumeOnWake && mData.afterSignIn)
        beginRetry(effects, {.afterSignIn = true});
    else
        enter(State::SignedOut);
    return effects;
}

} // namespace parley::shell
