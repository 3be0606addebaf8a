#pragma once

// The connection as the shell sees it: one state, and for every event (a
// sign-in started, the line lost, a connect that failed, the retry's wait
// over, sleep and wake, quit) the next state and what the shell is to do
// about it (sign out locally, wait and sign in again, show the network
// alert once). It decides; the application controller carries it out. No
// sockets, windows or timers here, so that every transition is testable on
// its own.
//
// The retry: a lost line after a completed sign-in (or a notification
// server that drops a first sign-in) starts a sequence of attempts, each
// after a wait that grows with the attempt's number (RetrySchedule), until
// one signs in, the user steps in or the machine sleeps. A first sign-in
// that cannot reach the server ends in the network alert instead.

#include <QtGlobal>

#include <functional>

namespace parley::shell {

class ConnectionLifecycle
{
public:
    enum class State {
        SignedOut,       // the form or the signed-out view; asleep, the sleep's sign-out
        WaitingForRoute, // a sign-in waits for the connectivity test's answer
        SigningIn,       // a sign-in by hand or automatic is under way
        SignedIn,
        LostWaiting,     // the line is lost: the wait before the next attempt runs
        Retrying,        // an attempt to sign in again is under way
        Quitting,        // nothing starts any more
    };

    // How a line was lost (the "SessionClosed" value).
    enum class Loss {
        Dispatch,     // "DPLSessionRetry": the login-dispatch server was not reached
        Notification, // "DPSessionRetry", "DPSessionError": the notification server's line
        Other,
    };

    // What the shell does after a transition, in the order of the fields.
    struct Effects {
        bool endRetryWait = false;   // the wait's text goes (its timer starts nothing any more)
        bool leaveServer = false;    // keepalive off and the facade's sign-out, without the view
        bool signOutLocally = false; // the shell's sign-out (logoutProcessing)
        bool networkAlert = false;   // the sign-in stops and the network alert comes up
        bool showRetry = false;      // the spinner on the signing-in view
        int retryWait = 0;           // seconds of a wait to start, 0 for none
        quint64 waitGeneration = 0;  // which wait that is (see waitEnded())
        bool attempt = false;        // sign in again now with the saved account
        bool startSignIn = false;    // the sign-in that waited for a route goes now
        bool wakeDelay = false;      // waking waits a moment before it acts
        bool operator==(const Effects &) const = default;
    };

    using Random = std::function<int()>;
    explicit ConnectionLifecycle(Random random);

    State state() const { return mState; }
    static const char *name(State state);

    // The flags the rest of the shell reads, as views of the state.
    // An automatic sign-in is wanted: a retry runs, the line came back by
    // one, or waking is to sign in again.
    bool isRetrying() const;
    // A retry sequence runs (a wait or an attempt).
    bool isRetryRunning() const { return mState == State::LostWaiting || mState == State::Retrying; }
    // The number of the next attempt's wait (1 at a sequence's start); 0 outside one.
    int retryCount() const { return mRetryCount; }
    // The last sign-in completed and nothing signed out since (a lost line
    // and sleep keep it).
    bool isCompletedLogin() const { return mCompleted; }
    // The last completed sign-in was a retry's.
    bool isRestored() const { return mRestored; }
    // Asleep, or the line is being re-established after a failed connect.
    bool isSleeping() const { return mAsleep || mReestablishing; }
    bool isNetworkAlertUp() const { return mNetworkAlertUp; }
    // The program quits: nothing leaves this state.
    bool isQuitting() const { return mState == State::Quitting; }

    // A sign-in by hand or automatic starts; `routeKnown` false when the
    // connectivity test has found no route yet (it then waits).
    Effects signIn(bool routeKnown);
    // The connectivity test found a route or tried every one.
    Effects routeAnswered();
    // The facade refused to start the sign-in.
    Effects signInNotStarted();
    Effects completed();
    Effects lost(Loss how);
    // A connect of a session failed; `signInConnection` when it is one of
    // the sign-in's own (a chat room's is the chat window's business).
    Effects connectionFailed(bool signInConnection);
    // The keepalive got no answer: leave and sign in again at once.
    Effects serverSilent();
    // The retry's start and its next wait (the shell's retryLoginStart and retryTimer).
    Effects retryStart();
    Effects retryTimer();
    // A wait ended; `signedIn` is the facade's word on it.
    Effects waitEnded(quint64 generation, bool signedIn);
    // The user cancels a sign-in or a retry.
    Effects cancelled();
    // The user signs out, or the account is signed out elsewhere, or the
    // sign-in is given up (another ID, a certificate refused).
    Effects signedOut();
    // The server refused the sign-in (wrong password, unknown ID, ...).
    Effects refused();
    // "ParleyLogoutCompleted".
    Effects logoutCompleted();
    // `autoLogin`: waking signs in again.
    Effects willSleep(bool autoLogin);
    Effects willPowerOn();
    Effects hasPoweredOn();
    Effects wakeDelayEnded();
    Effects quit();
    // The network alert is up (while its question waits).
    void setNetworkAlertUp(bool up) { mNetworkAlertUp = up; }

private:
    Effects failSignIn();
    // A sequence starts: its first wait.
    void beginRetry(Effects &effects);
    // The wait before attempt mRetryCount.
    void nextWait(Effects &effects);
    void endWait(Effects &effects);
    void poweredOn(Effects &effects);

    Random mRandom;
    State mState = State::SignedOut;
    int mRetryCount = 0;
    quint64 mWaitGeneration = 0;
    bool mCompleted = false;
    bool mRestored = false;
    bool mAsleep = false;
    bool mResumeOnWake = false;
    bool mWakePending = false;
    bool mReestablishing = false;
    bool mNetworkAlertUp = false;
};

} // namespace parley::shell
