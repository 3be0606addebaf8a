#pragma once

// The connection as the shell sees it: one state, and for every event (a
// sign-in started, the line lost, a connect that failed, the retry's wait
// over, sleep and wake, a sign-out or a quit that waits for the server's
// acknowledgement, quit) the next state and what the shell is to do about it
// (leave the server, sign out locally, wait and sign in again, show the
// network alert once, quit). It decides; the sign-in flow (SignInFlow)
// carries it out. No sockets, windows or timers here, so that every
// transition is testable on its own.
//
// The transitions are one table (ConnectionLifecycle.cpp): each row gives,
// for a state and an event (and a condition on what the event carries), the
// next state, what that state remembers and the effects. handle() takes the
// first row that fits, and an event no row fits changes nothing.
//
// The retry: a lost line after a completed sign-in (or a notification
// server that drops a first sign-in) starts a sequence of attempts, each
// after a wait that grows with the attempt's number (RetrySchedule), until
// one signs in, the user steps in or the machine sleeps. A first sign-in
// that cannot reach the server ends in the network alert instead.
//
// Sleep signs out (a signed-in line is left, a retry stops); with
// auto-login on, waking signs in again as the retry after a lost line
// does, also when the retry was running at the sleep.
//
// "Signed in" for the shell is isSignedIn(): the sign-in completed and the
// line has not been left (the account-session facade keeps its own word for
// the core and parley-headless).

#include <QtGlobal>

#include <functional>
#include <initializer_list>

namespace parley::shell {

class ConnectionLifecycle
{
public:
    enum class State {
        SignedOut,          // the form or the signed-out view
        WaitingForRoute,    // a sign-in waits for the connectivity test's answer
        SigningIn,          // a sign-in by hand or automatic is under way
        WaitingToTryAgain,  // the facade refused an automatic sign-in: it is tried again shortly
        SignedIn,
        LostWaiting,        // the line is lost: the wait before the next attempt runs
        Retrying,           // an attempt to sign in again is under way
        Asleep,             // the machine sleeps; the sleep signed out
        Waking,             // the machine woke; the network gets a moment before anything starts
        SigningOutAfterAck, // signed out here; the server signs us out once the other logins saw our status
        QuittingAfterAck,   // signed in; the program quits once the other logins saw our status
        Quitting,           // nothing starts any more
    };

    // How a line was lost (the "SessionClosed" value).
    enum class Loss {
        Dispatch,     // "DPLSessionRetry": the login-dispatch server was not reached
        Notification, // "DPSessionRetry", "DPSessionError": the notification server's line
        Other,
    };

    // What the shell does after a transition, in this order. The last two
    // open windows (the alert, the quit question): the shell runs them once
    // everything else the transition asks is done.
    enum class Effect {
        EndRetryWait,      // the wait's text goes (its timer starts nothing any more)
        StopSignIn,        // the sign-in under way (a retry's attempt) stops: the facade's stopLogin
        LeaveServer,       // keepalive off and the facade's sign-out
        SignOutLocally,    // the shell's sign-out: plug-ins, other logins, the signed-out view
                           // (with LeaveServer, the buddy list shows nobody signed in)
        FinishSignOut,     // the sign-out that waited for the acknowledgement leaves: keepalive
                           // off, the facade's sign-out, the buddy list shows nobody signed in
        SendLeavingStatus, // the status the account's other logins see first (leavingStatus); the
                           // sign-out or the quit waits for its acknowledgement (ackGeneration)
        ShowRetry,         // the spinner on the signing-in view
        RetryWait,         // a wait of retryWait seconds before the next attempt (waitGeneration)
        Attempt,           // sign in again now with the saved account
        StartSignIn,       // the sign-in that waited for a route goes now
        TryAgainWait,      // the refused automatic sign-in's next try waits a second
        TryAgain,          // the refused automatic sign-in's next try goes now
        WakeDelay,         // waking waits a moment before it acts
        LeaveLateSignIn,   // a sign-in the user stopped that the server completed all the same is
                           // left at once, without a word: the facade's sign-out, nothing kept of it
        NetworkAlert,      // the sign-in stops, the shell signs out here, and the network alert comes up
        QuitNow,           // the program quits (the quit question may still be asked)
    };
    static constexpr int kEffectCount = int(Effect::QuitNow) + 1;

    // The effects of one transition, with what the waits and the status carry.
    struct Effects {
        constexpr Effects() = default;
        constexpr Effects(std::initializer_list<Effect> effects)
        {
            for (Effect effect : effects)
                add(effect);
        }
        constexpr bool has(Effect effect) const { return (set & bit(effect)) != 0; }
        constexpr void add(Effect effect) { set |= bit(effect); }
        constexpr bool isEmpty() const { return set == 0; }

        quint32 set = 0;
        int leavingStatus = -1;     // SendLeavingStatus: the status (0..5)
        quint64 ackGeneration = 0;  // SendLeavingStatus: which wait that is (see acknowledgementWaitEnded())
        int retryWait = 0;          // RetryWait: seconds
        quint64 waitGeneration = 0; // RetryWait: which wait that is (see waitEnded())
        bool operator==(const Effects &) const = default;

    private:
        static constexpr quint32 bit(Effect effect) { return quint32(1) << int(effect); }
    };

    using Random = std::function<int()>;
    explicit ConnectionLifecycle(Random random);

    State state() const { return mState; }
    static const char *name(State state);

    // The flags the rest of the shell reads, as views of the state.
    // Signed in: the line is ours to use or to leave (also while a sign-out
    // or a quit waits for the server's acknowledgement).
    bool isSignedIn() const;
    // A sign-out, or a quit, waits for the server's acknowledgement of the status.
    bool isLogoutApplication() const { return mState == State::SigningOutAfterAck; }
    bool isCloseApplication() const { return mState == State::QuittingAfterAck; }
    // An automatic sign-in is wanted: a retry runs, the line came back by
    // one, or waking is to sign in again.
    bool isRetrying() const;
    // A retry sequence runs (a wait or an attempt).
    bool isRetryRunning() const { return mState == State::LostWaiting || mState == State::Retrying; }
    // The number of the next attempt's wait (1 at a sequence's start); 0 outside one.
    int retryCount() const { return mData.retryCount; }
    // The last sign-in completed and nothing signed out since (a lost line
    // and sleep keep it).
    bool isCompletedLogin() const;
    // The sign-in was a retry's.
    bool isRestored() const { return hasSignedInLine() && mData.restored; }
    // Asleep or waking, or the line is being re-established after a failed connect.
    bool isSleeping() const;
    // Asleep or waking, and the sleep ended a sign-in nothing signed out
    // of: a signed-in line, or a retry restoring one (auto-login on or off).
    bool sleptSignedIn() const
    {
        return (mState == State::Asleep || mState == State::Waking) && mData.afterSignIn;
    }
    bool isNetworkAlertUp() const { return mNetworkAlertUp; }
    // The program quits: nothing leaves this state.
    bool isQuitting() const { return mState == State::Quitting; }

    // A sign-in by hand or automatic starts; `routeKnown` false when the
    // connectivity test has found no route yet (it then waits).
    Effects signIn(bool routeKnown);
    // The connectivity test found a route or tried every one.
    Effects routeAnswered();
    // The facade refused to start the sign-in; `tryAgain` for an automatic
    // sign-in's first call (it is tried once more).
    Effects signInNotStarted(bool tryAgain = false);
    // The second's wait before the refused automatic sign-in's next try
    // ended; `directRoute` when the connectivity test has chosen the direct
    // route (else it waits one second more, once).
    Effects tryAgainWaitEnded(bool directRoute);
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
    // The sign-in is given up or ended elsewhere (another ID, a certificate
    // refused, the account signed in elsewhere): the caller does the rest.
    Effects signedOut();
    // The shell signs out (the user, or the way back from a failed
    // sign-in); with `statusFirst` (0..5, else -1) the account's other
    // logins see that status first and the server's sign-out waits for its
    // acknowledgement.
    Effects signOut(int statusFirst);
    // The server refused the sign-in (wrong password, unknown ID, ...).
    Effects refused();
    // "ParleyLogoutCompleted".
    Effects logoutCompleted();
    // The Quit command; `statusFirst` as for signOut().
    Effects quitRequested(int statusFirst);
    // The server acknowledged the status: "ParleyLogout" and "ParleyClose".
    Effects logoutAcknowledged();
    Effects closeAcknowledged();
    // The wait for an acknowledgement ended without one.
    Effects acknowledgementWaitEnded(quint64 generation);
    // `autoLogin`: waking signs in again.
    Effects willSleep(bool autoLogin);
    Effects willPowerOn();
    Effects hasPoweredOn();
    Effects wakeDelayEnded();
    Effects quit();

    // The network alert is up (while its question waits). Not a state: the
    // line lives on under the alert, and a sign-in may start there.
    void setNetworkAlertUp(bool up) { mNetworkAlertUp = up; }

    // The quit question (asked before quitting with windows open). Not a
    // state either: the line lives on while it waits.
    // False when the question is up already.
    bool beginQuitQuestion();
    // The question is answered and what it decided done.
    void endQuitQuestion() { mQuitQuestionUp = false; }
    // The quit needs no question any more (the desktop session ends, a
    // component is missing). True when a question is up: it is to be closed.
    bool forceQuit();
    bool isQuitForced() const { return mQuitForced; }
    // The user answered the quit question before anything of the quit was
    // done (the status the other logins see goes after it): the quit asks
    // no more.
    void agreeToQuit() { mQuitAgreed = true; }
    bool isQuitAgreed() const { return mQuitAgreed; }

private:
    // The events, as the table names them.
    enum class On {
        SignIn,
        RouteAnswered,
        SignInNotStarted,
        TryAgainWaitEnded,
        Completed,
        Lost,
        ConnectionFailed,
        ServerSilent,
        RetryStart,
        RetryTimer,
        WaitEnded,
        Cancelled,
        SignedOut,
        SignOut,
        Refused,
        LogoutCompleted,
        QuitRequested,
        LogoutAcknowledged,
        CloseAcknowledged,
        AckWaitEnded,
        WillSleep,
        WillPowerOn,
        HasPoweredOn,
        WakeDelayEnded,
        Quit,
    };
    struct Event {
        On on;
        // SignIn: the route is known; SignInNotStarted: try again;
        // TryAgainWaitEnded: the direct route; ConnectionFailed: the
        // sign-in's connection; WaitEnded: the facade is signed in;
        // WillSleep: auto-login.
        bool flag = false;
        Loss loss = Loss::Other;
        quint64 generation = 0;
        int status = -1;
    };

    // What a state carries beside its name; each transition makes it anew
    // unless its row keeps it.
    struct Data {
        int retryCount = 0;          // LostWaiting, Retrying: the number of the next attempt's wait
        bool afterSignIn = false;    // a sign-in completed and nothing signed out since (Asleep, Waking:
                                     // also the one a retry running at the sleep was restoring)
        bool restored = false;       // SignedIn, QuittingAfterAck: the sign-in was a retry's
        bool reestablishing = false; // LostWaiting, Retrying: after a failed connect
        bool resumeOnWake = false;   // Asleep, Waking: waking signs in again
        bool waitedForRoute = false; // WaitingToTryAgain: the extra second was waited
        bool signInStopped = false;  // SignedOut: the user stopped a sign-in or a retry under way
    };

    // A row of the table, and the table (ConnectionLifecycle.cpp).
    struct Transition;
    static const Transition kTransitions[];

    // Finds the row for the event and takes it.
    Effects handle(const Event &event);
    bool fits(const Transition &row, const Event &event) const;
    Effects take(const Transition &row, const Event &event);
    bool hasSignedInLine() const { return mState == State::SignedIn || mState == State::QuittingAfterAck; }

    Random mRandom;
    State mState = State::SignedOut;
    Data mData;
    quint64 mWaitGeneration = 0;
    quint64 mAckGeneration = 0;
    bool mNetworkAlertUp = false;
    bool mQuitQuestionUp = false;
    bool mQuitForced = false;
    bool mQuitAgreed = false;
};

} // namespace parley::shell
