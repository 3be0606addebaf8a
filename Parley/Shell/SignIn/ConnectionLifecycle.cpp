// The connection's lifecycle: the words its table is written in, the
// table, the small interpreter that takes its rows, then the events and the
// views the shell reads.
#include "ConnectionLifecycle.h"

#include "RetrySchedule.h"

#include "Log.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace parley::shell {

using Effects = ConnectionLifecycle::Effects;

// The words of the table.

namespace {

using State = ConnectionLifecycle::State;

// The states a row is for.
struct In {
    constexpr In(std::initializer_list<State> states)
    {
        for (State state : states)
            bits |= quint32(1) << int(state);
    }
    constexpr bool has(State state) const { return (bits & (quint32(1) << int(state))) != 0; }
    quint32 bits = 0;
};

// The row's condition on the event (and on what the state remembers); all
// of the named ones hold.
enum class If : quint16 {
    Always = 0,
    RouteKnown = 1 << 0,       // SignIn: the connectivity test has its route
    TryAgain = 1 << 1,         // SignInNotStarted: an automatic sign-in's first call
    RouteUndecided = 1 << 2,   // TryAgainWaitEnded: the test has not chosen the direct route
    FirstExtraSecond = 1 << 3, // TryAgainWaitEnded: the extra second was not waited yet
    DispatchLine = 1 << 4,     // Lost: the login-dispatch server's line
    NotificationLine = 1 << 5, // Lost: the notification server's line
    SignInConnection = 1 << 6, // ConnectionFailed: a connection of the sign-in's own
    FacadeSignedIn = 1 << 7,   // WaitEnded: the facade is signed in already
    StatusFirst = 1 << 8,      // SignOut, QuitRequested: the other logins see a status first
    RestoredSignIn = 1 << 9,   // the sign-in was a retry's
    WakeSignsIn = 1 << 10,     // asleep after a completed sign-in, with auto-login on
    AlertUp = 1 << 11,         // the network alert is up
    SignInStopped = 1 << 12,   // the user stopped the sign-in or the retry under way
    AfterSignIn = 1 << 13,     // a sign-in completed and nothing signed out since (asleep: the sleep
                               // ended one, whether or not waking signs in)
};
constexpr If operator|(If a, If b) { return If(quint16(a) | quint16(b)); }
constexpr bool includes(If set, If one) { return (quint16(set) & quint16(one)) != 0; }

// What the next state remembers. Without any of these it starts afresh
// when the state changes and keeps what it had when it stays.
enum class Keep : quint16 {
    All = 1 << 0,            // everything the state left had
    SignIn = 1 << 1,         // whether a sign-in completed and nothing signed out since
    Restored = 1 << 2,       // the sign-in is a retry's
    Reestablishing = 1 << 3, // the line is being re-established after a failed connect
    Settled = 1 << 4,        // ... no longer
    ResumeOnWake = 1 << 5,   // waking signs in again (the event's auto-login)
    WaitedForRoute = 1 << 6, // the extra second was waited
    NoSignIn = 1 << 7,       // no completed sign-in any more
    Nothing = 1 << 8,        // nothing, though the state stays
    SignInStopped = 1 << 9,  // the user stopped the sign-in or the retry under way
    RetriedSignIn = 1 << 10, // the sign-in a retry was restoring counts as completed
};
struct Keeps {
    constexpr Keeps() = default;
    constexpr Keeps(std::initializer_list<Keep> keeps)
    {
        for (Keep keep : keeps)
            bits |= quint16(keep);
    }
    constexpr bool has(Keep keep) const { return (bits & quint16(keep)) != 0; }
    quint16 bits = 0;
};

// The next state: a state, or the one the row was taken in.
struct Next {
    constexpr Next(State state) : state(state) {}
    constexpr Next(bool stays) : stays(stays) {}
    State state = State::SignedOut;
    bool stays = false;
};
constexpr Next Stay{true};

// What the log tells as a row is taken.
const char *const kLost = "the connection to the server was lost";
const char *const kSilent = "the server stopped answering; signing in again now (attempt 1)";
const char *const kBack = "signed in again";
const char *const kSleeps = "the computer is going to sleep";
const char *const kWoke = "the computer woke up";
const char *const kWokeSignedOut = "the computer woke up; auto-login is off, so not signing in again";
const char *const kNoAcknowledgementSigningOut = "no acknowledgement of the status from the server; signing out";
const char *const kNoAcknowledgementQuitting = "no acknowledgement of the status from the server; quitting";

} // namespace

// The table.

struct ConnectionLifecycle::Transition {
    In in;
    On on;
    If when;
    Next next;
    Keeps keeps = {};
    Effects effects = {};
    const char *log = nullptr;
};

using enum ConnectionLifecycle::State;
using enum ConnectionLifecycle::Effect;
using enum Keep;

namespace {

// Signed out, waiting for the connectivity test's route, signing in, and
// waiting to try a refused automatic sign-in again.
constexpr In kBeforeSignIn{SignedOut, WaitingForRoute, SigningIn, WaitingToTryAgain};
// The line lost: the wait before the next attempt, and the attempt.
constexpr In kLostLine{LostWaiting, Retrying};
// Asleep, and waking.
constexpr In kSleep{Asleep, Waking};

// The table's blocks: the states that share one. Each row is for the states
// of one block, and a block's rows sit together, so that a state's rows are
// all read in its own block.
constexpr In kBlocks[] = {{Quitting}, kBeforeSignIn, {SignedIn}, {QuittingAfterAck}, {SigningOutAfterAck},
                          kLostLine, kSleep};

template <typename Row, std::size_t N>
constexpr bool rowsSitInTheirBlocks(const Row (&rows)[N])
{
    int current = -1;
    quint32 ended = 0; // the blocks whose rows are behind
    for (const Row &row : rows) {
        int block = -1;
        for (int b = 0; b < int(std::size(kBlocks)); ++b) {
            if (row.in.bits != 0 && (row.in.bits & ~kBlocks[b].bits) == 0)
                block = b;
        }
        if (block < 0 || (ended & (quint32(1) << block)) != 0)
            return false;
        if (block != current && current >= 0)
            ended |= quint32(1) << current;
        current = block;
    }
    return true;
}

// No row sits behind one of the same state and event whose condition takes
// every case it would.
template <typename Row, std::size_t N>
constexpr bool everyRowCanBeTaken(const Row (&rows)[N])
{
    for (std::size_t later = 0; later < N; ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const Row &a = rows[earlier];
            const Row &b = rows[later];
            if (a.on == b.on && (a.in.bits & b.in.bits) != 0 && (quint16(a.when) & ~quint16(b.when)) == 0)
                return false;
        }
    }
    return true;
}

} // namespace

// Each row: the states it is for, the event, the condition; the next state,
// what it keeps of the last, the effects (written, and run by the shell, in
// the order of Effect) and what the log tells. Rows are read from the top:
// the first whose state, event and condition fit is taken. Every row of a
// state sits in that state's block (no row is for the states of two
// blocks), and of the rows of one state and event the narrower condition
// comes first, so that none sits behind one that takes all its cases. The
// build checks both (handle()).
constexpr ConnectionLifecycle::Transition ConnectionLifecycle::kTransitions[] = {
    // Quitting: nothing leaves it and nothing starts.
    {{Quitting}, On::Quit, If::Always, Stay, {}, {EndRetryWait}},
    {{Quitting}, On::SignOut, If::Always, Stay, {}, {SignOutLocally}},
    {{Quitting}, On::QuitRequested, If::Always, Stay, {}, {QuitNow}},

    // Signed out, waiting for the connectivity test's route, signing in, and
    // waiting to try a refused automatic sign-in again.
    {kBeforeSignIn, On::SignIn, If::RouteKnown, SigningIn, {}, {EndRetryWait, StartSignIn}},
    {kBeforeSignIn, On::SignIn, If::Always, WaitingForRoute, {}, {EndRetryWait}},
    {kBeforeSignIn, On::Cancelled, If::Always, SignedOut, {SignInStopped}, {EndRetryWait}},
    // The sign-in the user stopped reached the server all the same: nobody
    // is signed in behind the user's back.
    {{SignedOut}, On::Completed, If::SignInStopped, Stay, {}, {LeaveLateSignIn}},
    {kBeforeSignIn, On::Completed, If::Always, SignedIn, {}, {EndRetryWait}},
    {kBeforeSignIn, On::RetryStart, If::Always, Stay, {}, {ShowRetry}},
    {kBeforeSignIn, On::SignOut, If::Always, SignedOut, {}, {EndRetryWait, SignOutLocally}},
    {kBeforeSignIn, On::SignedOut, If::Always, SignedOut, {}, {EndRetryWait}},
    {kBeforeSignIn, On::LogoutCompleted, If::Always, Stay, {NoSignIn}},
    // Told only while a sign-in still counts as completed (a refused retry
    // leaves it so), as the wake after it is.
    {kBeforeSignIn, On::WillSleep, If::AfterSignIn, Asleep, {SignIn, ResumeOnWake}, {EndRetryWait, SignOutLocally},
     kSleeps},
    {kBeforeSignIn, On::WillSleep, If::Always, Asleep, {SignIn, ResumeOnWake}, {EndRetryWait, SignOutLocally}},
    {kBeforeSignIn, On::QuitRequested, If::Always, Stay, {}, {QuitNow}},
    {kBeforeSignIn, On::Quit, If::Always, Quitting, {SignIn}, {EndRetryWait}},
    {{WaitingForRoute}, On::RouteAnswered, If::Always, SigningIn, {}, {StartSignIn}},
    {{WaitingForRoute}, On::SignInNotStarted, If::Always, SignedOut},
    {{WaitingForRoute, SigningIn}, On::Refused, If::Always, SignedOut, {}, {EndRetryWait}},
    {{SigningIn}, On::SignInNotStarted, If::TryAgain, WaitingToTryAgain, {}, {TryAgainWait}},
    {{SigningIn}, On::SignInNotStarted, If::Always, SignedOut},
    // A first sign-in that cannot reach the dispatch server ends there:
    // retrying it would leave the user on an endless spinner. One alert at a
    // time: whatever else fails while it is up is part of it.
    {{SigningIn}, On::Lost, If::DispatchLine | If::AlertUp, SignedOut, {}, {EndRetryWait}},
    {{SigningIn}, On::Lost, If::DispatchLine, SignedOut, {}, {EndRetryWait, NetworkAlert}},
    {{SigningIn}, On::Lost, If::NotificationLine, LostWaiting, {}, {SignOutLocally, ShowRetry, RetryWait}},
    {{SigningIn}, On::ConnectionFailed, If::SignInConnection | If::AlertUp, SignedOut, {}, {EndRetryWait}},
    {{SigningIn}, On::ConnectionFailed, If::SignInConnection, SignedOut, {}, {EndRetryWait, NetworkAlert}},
    // Once, while the connectivity test has not found the direct route yet,
    // one more second; the next end tries whatever it says.
    {{WaitingToTryAgain}, On::TryAgainWaitEnded, If::RouteUndecided | If::FirstExtraSecond, Stay, {WaitedForRoute},
     {TryAgainWait}},
    {{WaitingToTryAgain}, On::TryAgainWaitEnded, If::Always, SignedOut, {}, {TryAgain}},
    {{WaitingToTryAgain}, On::Refused, If::Always, SignedOut},

    // Signed in. A lost notification-server line is left too, so that the
    // facade does not take the dead session for a signed-in one. A silent
    // server is left and signed in to again at once, as the first attempt of
    // a sequence: should it fail, the next ones follow with their waits.
    {{SignedIn}, On::SignIn, If::RouteKnown, SigningIn, {}, {EndRetryWait, StartSignIn}},
    {{SignedIn}, On::SignIn, If::Always, WaitingForRoute, {}, {EndRetryWait}},
    {{SignedIn}, On::Cancelled, If::Always, SignedOut, {}, {EndRetryWait}},
    {{SignedIn}, On::Completed, If::Always, Stay, {}, {EndRetryWait}},
    {{SignedIn}, On::Lost, If::NotificationLine, LostWaiting, {SignIn},
     {LeaveServer, SignOutLocally, ShowRetry, RetryWait}, kLost},
    {{SignedIn}, On::Lost, If::Always, LostWaiting, {SignIn}, {ShowRetry, RetryWait}, kLost},
    {{SignedIn}, On::ConnectionFailed, If::SignInConnection, LostWaiting, {SignIn, Reestablishing},
     {LeaveServer, SignOutLocally, ShowRetry, RetryWait}, kLost},
    {{SignedIn}, On::ServerSilent, If::Always, Retrying, {SignIn}, {EndRetryWait, LeaveServer, Attempt}, kSilent},
    // Signed in by a retry, a retry is still wanted: its wait starts.
    {{SignedIn}, On::RetryStart, If::RestoredSignIn, LostWaiting, {SignIn}, {ShowRetry, RetryWait}},
    {{SignedIn}, On::RetryStart, If::Always, Stay, {}, {ShowRetry}},
    {{SignedIn}, On::SignOut, If::StatusFirst, SigningOutAfterAck, {}, {EndRetryWait, SignOutLocally, SendLeavingStatus}},
    {{SignedIn}, On::SignOut, If::Always, SignedOut, {}, {EndRetryWait, LeaveServer, SignOutLocally}},
    {{SignedIn}, On::SignedOut, If::Always, SignedOut, {}, {EndRetryWait}},
    {{SignedIn}, On::LogoutCompleted, If::Always, SignedOut},
    {{SignedIn}, On::WillSleep, If::Always, Asleep, {SignIn, ResumeOnWake}, {EndRetryWait, LeaveServer, SignOutLocally},
     kSleeps},
    {{SignedIn}, On::QuitRequested, If::StatusFirst, QuittingAfterAck, {All}, {SendLeavingStatus}},
    {{SignedIn}, On::QuitRequested, If::Always, Stay, {}, {QuitNow}},
    {{SignedIn}, On::Quit, If::Always, Quitting, {SignIn}, {EndRetryWait}},

    // Signed in, the program quitting once the server acknowledged the
    // status the other logins see, or once the wait for it ended. The line
    // lives as while signed in. Whatever else ends the wait makes the quit
    // go at once, and the log says so: the user quitting again or signing
    // out does not drop the quit, and a line that goes leaves nothing to
    // wait for (nor a retry to start).
    {{QuittingAfterAck}, On::CloseAcknowledged, If::Always, SignedIn, {All}, {QuitNow}},
    {{QuittingAfterAck}, On::AckWaitEnded, If::Always, SignedIn, {All}, {QuitNow}, kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::QuitRequested, If::Always, SignedIn, {All}, {QuitNow}, kNoAcknowledgementQuitting},
    // Signed out, the program quits without a question.
    {{QuittingAfterAck}, On::SignOut, If::Always, SignedOut, {}, {EndRetryWait, LeaveServer, SignOutLocally, QuitNow},
     kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::SignedOut, If::Always, SignedOut, {}, {EndRetryWait, QuitNow}, kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::LogoutCompleted, If::Always, SignedOut, {}, {QuitNow}, kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::Cancelled, If::Always, SignedOut, {}, {EndRetryWait, QuitNow}, kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::SignIn, If::RouteKnown, SigningIn, {}, {EndRetryWait, StartSignIn, QuitNow},
     kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::SignIn, If::Always, WaitingForRoute, {}, {EndRetryWait, QuitNow},
     kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::Lost, If::Always, SignedOut, {}, {LeaveServer, QuitNow}, kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::ConnectionFailed, If::SignInConnection, SignedOut, {}, {LeaveServer, QuitNow},
     kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::ServerSilent, If::Always, SignedOut, {}, {LeaveServer, QuitNow},
     kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::WillSleep, If::Always, SignedOut, {}, {LeaveServer, QuitNow}, kNoAcknowledgementQuitting},
    // Signed in by a retry, a retry still wanted: the quit goes instead.
    {{QuittingAfterAck}, On::RetryStart, If::RestoredSignIn, SignedIn, {All}, {QuitNow}, kNoAcknowledgementQuitting},
    {{QuittingAfterAck}, On::RetryStart, If::Always, Stay, {}, {ShowRetry}},
    {{QuittingAfterAck}, On::Completed, If::Always, Stay, {}, {EndRetryWait}},
    {{QuittingAfterAck}, On::Quit, If::Always, Quitting, {SignIn}, {EndRetryWait}, kNoAcknowledgementQuitting},

    // Signed out here; the line is left once the server acknowledged the
    // status the other logins see, or once the wait for it ended. Whatever
    // else ends the wait leaves as its end does, and the log says so.
    {{SigningOutAfterAck}, On::LogoutAcknowledged, If::Always, SignedOut, {}, {FinishSignOut}},
    {{SigningOutAfterAck}, On::AckWaitEnded, If::Always, SignedOut, {}, {FinishSignOut}, kNoAcknowledgementSigningOut},
    // Nothing will acknowledge any more; the facade drops the line.
    {{SigningOutAfterAck}, On::Lost, If::Always, SignedOut, {}, {FinishSignOut}, kNoAcknowledgementSigningOut},
    {{SigningOutAfterAck}, On::ConnectionFailed, If::SignInConnection, SignedOut, {}, {FinishSignOut},
     kNoAcknowledgementSigningOut},
    // Sign in again, another ID, a cancel.
    {{SigningOutAfterAck}, On::SignedOut, If::Always, SignedOut, {}, {EndRetryWait, FinishSignOut},
     kNoAcknowledgementSigningOut},
    {{SigningOutAfterAck}, On::Cancelled, If::Always, SignedOut, {}, {EndRetryWait, FinishSignOut},
     kNoAcknowledgementSigningOut},
    // Signing out again does not wait twice.
    {{SigningOutAfterAck}, On::SignOut, If::Always, SignedOut, {}, {EndRetryWait, LeaveServer, SignOutLocally},
     kNoAcknowledgementSigningOut},
    {{SigningOutAfterAck}, On::LogoutCompleted, If::Always, SignedOut, {}, {}, kNoAcknowledgementSigningOut},
    {{SigningOutAfterAck}, On::WillSleep, If::Always, Asleep, {SignIn, ResumeOnWake},
     {EndRetryWait, LeaveServer, SignOutLocally}, kNoAcknowledgementSigningOut},
    {{SigningOutAfterAck}, On::Quit, If::Always, Quitting, {SignIn}, {EndRetryWait}, kNoAcknowledgementSigningOut},
    // The quit leaves the line itself (and its Quit says so).
    {{SigningOutAfterAck}, On::QuitRequested, If::Always, Stay, {}, {QuitNow}},
    // A sign-in goes as in every other state (the facade's new sign-in takes the line's place).
    {{SigningOutAfterAck}, On::SignIn, If::RouteKnown, SigningIn, {}, {EndRetryWait, StartSignIn},
     kNoAcknowledgementSigningOut},
    {{SigningOutAfterAck}, On::SignIn, If::Always, WaitingForRoute, {}, {EndRetryWait}, kNoAcknowledgementSigningOut},

    // The line lost: the wait before the next attempt, and the attempt. Each
    // failed attempt waits longer than the last.
    {kLostLine, On::SignIn, If::RouteKnown, SigningIn, {}, {EndRetryWait, StartSignIn}},
    {kLostLine, On::SignIn, If::Always, WaitingForRoute, {}, {EndRetryWait}},
    {kLostLine, On::Cancelled, If::Always, SignedOut, {SignInStopped}, {EndRetryWait}},
    {kLostLine, On::Completed, If::Always, SignedIn, {Restored}, {EndRetryWait}, kBack},
    // The facade is signed in already: no sign-in over it.
    {{LostWaiting}, On::WaitEnded, If::FacadeSignedIn, SignedIn, {Restored}, {EndRetryWait}, kBack},
    {{LostWaiting}, On::WaitEnded, If::Always, Retrying, {All}, {Attempt}},
    // The wait under way stays: several reports of one failure start one wait.
    {{LostWaiting}, On::Lost, If::NotificationLine, Stay, {}, {SignOutLocally, ShowRetry}},
    {{LostWaiting}, On::Lost, If::Always, Stay, {}, {ShowRetry}},
    {{LostWaiting}, On::ConnectionFailed, If::SignInConnection, Stay, {Reestablishing}, {ShowRetry}},
    {{LostWaiting}, On::RetryStart, If::Always, Stay, {}, {ShowRetry}},
    {{Retrying}, On::Lost, If::NotificationLine, LostWaiting, {All}, {SignOutLocally, ShowRetry, RetryWait}},
    {{Retrying}, On::Lost, If::Always, LostWaiting, {All}, {ShowRetry, RetryWait}},
    {{Retrying}, On::ConnectionFailed, If::SignInConnection, LostWaiting, {All, Reestablishing},
     {ShowRetry, RetryWait}},
    {{Retrying}, On::RetryStart, If::Always, LostWaiting, {All}, {ShowRetry, RetryWait}},
    {{Retrying}, On::RetryTimer, If::Always, LostWaiting, {All}, {RetryWait}},
    // The user signs out, or moves on to another ID: the attempt under way
    // goes with the retry.
    {kLostLine, On::SignOut, If::Always, SignedOut, {SignInStopped}, {EndRetryWait, StopSignIn, SignOutLocally}},
    {kLostLine, On::SignedOut, If::Always, SignedOut, {SignInStopped}, {EndRetryWait, StopSignIn}},
    // The retries end; the sign-in they restored counts as completed still.
    {kLostLine, On::Refused, If::Always, SignedOut, {SignIn}, {EndRetryWait}},
    {kLostLine, On::LogoutCompleted, If::Always, Stay, {NoSignIn}},
    {kLostLine, On::HasPoweredOn, If::Always, Stay, {Settled}},
    {kLostLine, On::WakeDelayEnded, If::Always, Stay, {Settled}},
    // Sleep stops the retry (and the attempt under way); waking takes it
    // up again as it takes up a signed-in line.
    {kLostLine, On::WillSleep, If::Always, Asleep, {RetriedSignIn, ResumeOnWake},
     {EndRetryWait, StopSignIn, SignOutLocally}, kSleeps},
    {kLostLine, On::QuitRequested, If::Always, Stay, {}, {QuitNow}},
    {kLostLine, On::Quit, If::Always, Quitting, {SignIn}, {EndRetryWait, StopSignIn}},

    // Asleep, and waking: nothing is lost, failed, retried or waited for. The
    // network needs a moment after waking: the delay's end wakes.
    {kSleep, On::SignIn, If::RouteKnown, SigningIn, {}, {EndRetryWait, StartSignIn}},
    {kSleep, On::SignIn, If::Always, WaitingForRoute, {}, {EndRetryWait}},
    {kSleep, On::Cancelled, If::Always, SignedOut, {}, {EndRetryWait}},
    {{Asleep}, On::WillPowerOn, If::Always, Waking, {All}, {WakeDelay}},
    {{Asleep}, On::HasPoweredOn, If::WakeSignsIn, LostWaiting, {SignIn}, {ShowRetry, RetryWait}, kWoke},
    {{Asleep}, On::HasPoweredOn, If::AfterSignIn, SignedOut, {}, {}, kWokeSignedOut},
    {{Asleep}, On::HasPoweredOn, If::Always, SignedOut},
    {kSleep, On::WakeDelayEnded, If::WakeSignsIn, LostWaiting, {SignIn}, {ShowRetry, RetryWait}, kWoke},
    {kSleep, On::WakeDelayEnded, If::AfterSignIn, SignedOut, {}, {}, kWokeSignedOut},
    {kSleep, On::WakeDelayEnded, If::Always, SignedOut},
    {kSleep, On::Completed, If::Always, SignedIn, {}, {EndRetryWait}},
    {kSleep, On::RetryStart, If::Always, Stay, {}, {ShowRetry}},
    // Asleep still, and waking signs nobody in.
    {kSleep, On::SignOut, If::Always, Stay, {Nothing}, {EndRetryWait, SignOutLocally}},
    {kSleep, On::SignedOut, If::Always, Stay, {Nothing}, {EndRetryWait}},
    {kSleep, On::WillSleep, If::Always, Asleep, {SignIn, ResumeOnWake}, {EndRetryWait, SignOutLocally}},
    {kSleep, On::QuitRequested, If::Always, Stay, {}, {QuitNow}},
    {kSleep, On::Quit, If::Always, Quitting, {SignIn}, {EndRetryWait}},
};

// The interpreter.

Effects ConnectionLifecycle::handle(const Event &event)
{
    static_assert(rowsSitInTheirBlocks(kTransitions), "a row is for the states of two blocks, or away from its block");
    static_assert(everyRowCanBeTaken(kTransitions), "a row sits behind one that takes every case it would");
    // The timer of a wait that has ended since (signed in, cancelled, asleep) starts nothing.
    if ((event.on == On::WaitEnded && event.generation != mWaitGeneration)
        || (event.on == On::AckWaitEnded && event.generation != mAckGeneration))
        return {};
    for (const Transition &row : kTransitions) {
        if (row.in.has(mState) && row.on == event.on && fits(row, event))
            return take(row, event);
    }
    return {};
}

bool ConnectionLifecycle::fits(const Transition &row, const Event &event) const
{
    const If when = row.when;
    if ((includes(when, If::RouteKnown) || includes(when, If::TryAgain) || includes(when, If::SignInConnection)
         || includes(when, If::FacadeSignedIn))
        && !event.flag)
        return false;
    if (includes(when, If::RouteUndecided) && event.flag)
        return false;
    if (includes(when, If::FirstExtraSecond) && mData.waitedForRoute)
        return false;
    if (includes(when, If::DispatchLine) && event.loss != Loss::Dispatch)
        return false;
    if (includes(when, If::NotificationLine) && event.loss != Loss::Notification)
        return false;
    if (includes(when, If::StatusFirst) && event.status < 0)
        return false;
    if (includes(when, If::RestoredSignIn) && !mData.restored)
        return false;
    if (includes(when, If::WakeSignsIn) && !(mData.resumeOnWake && mData.afterSignIn))
        return false;
    if (includes(when, If::AlertUp) && !mNetworkAlertUp)
        return false;
    if (includes(when, If::SignInStopped) && !mData.signInStopped)
        return false;
    if (includes(when, If::AfterSignIn) && !mData.afterSignIn)
        return false;
    return true;
}

Effects ConnectionLifecycle::take(const Transition &row, const Event &event)
{
    if (row.log)
        plLog(QLatin1String(row.log));

    // What the next state remembers.
    const Keeps keeps = row.keeps;
    const bool completedSignIn = isCompletedLogin();
    Data data = row.next.stays || keeps.has(All) ? mData : Data{};
    if (keeps.has(SignIn))
        data.afterSignIn = completedSignIn;
    if (keeps.has(RetriedSignIn))
        data.afterSignIn = true;
    if (keeps.has(NoSignIn))
        data.afterSignIn = false;
    if (keeps.has(Restored))
        data.restored = true;
    if (keeps.has(Reestablishing))
        data.reestablishing = true;
    if (keeps.has(Settled))
        data.reestablishing = false;
    if (keeps.has(ResumeOnWake))
        data.resumeOnWake = event.flag;
    if (keeps.has(WaitedForRoute))
        data.waitedForRoute = true;
    if (keeps.has(SignInStopped))
        data.signInStopped = true;
    if (keeps.has(Nothing))
        data = Data{};
    if (!row.next.stays)
        mState = row.next.state;
    mData = data;

    // What the effects carry, and what they end.
    Effects effects = row.effects;
    if (effects.has(EndRetryWait)) {
        ++mWaitGeneration;
        mData.retryCount = 0;
    }
    // A sequence of attempts counts from 1.
    if ((effects.has(RetryWait) || effects.has(Attempt)) && mData.retryCount == 0)
        mData.retryCount = 1;
    if (effects.has(RetryWait)) {
        effects.retryWait = RetrySchedule::delaySeconds(mData.retryCount, mRandom);
        plLog(QStringLiteral("signing in again in %1 s (attempt %2)").arg(effects.retryWait).arg(mData.retryCount));
        ++mData.retryCount;
        effects.waitGeneration = ++mWaitGeneration;
    }
    if (effects.has(SendLeavingStatus)) {
        effects.leavingStatus = event.status;
        effects.ackGeneration = ++mAckGeneration;
    }
    return effects;
}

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

Effects ConnectionLifecycle::signIn(bool routeKnown) { return handle({On::SignIn, routeKnown}); }
Effects ConnectionLifecycle::routeAnswered() { return handle({On::RouteAnswered}); }
Effects ConnectionLifecycle::signInNotStarted(bool tryAgain) { return handle({On::SignInNotStarted, tryAgain}); }
Effects ConnectionLifecycle::tryAgainWaitEnded(bool directRoute)
{
    return handle({On::TryAgainWaitEnded, directRoute});
}
Effects ConnectionLifecycle::completed() { return handle({On::Completed}); }
Effects ConnectionLifecycle::lost(Loss how) { return handle({On::Lost, false, how}); }
Effects ConnectionLifecycle::connectionFailed(bool signInConnection)
{
    return handle({On::ConnectionFailed, signInConnection});
}
Effects ConnectionLifecycle::serverSilent() { return handle({On::ServerSilent}); }
Effects ConnectionLifecycle::retryStart() { return handle({On::RetryStart}); }
Effects ConnectionLifecycle::retryTimer() { return handle({On::RetryTimer}); }
Effects ConnectionLifecycle::waitEnded(quint64 generation, bool signedIn)
{
    return handle({On::WaitEnded, signedIn, Loss::Other, generation});
}
Effects ConnectionLifecycle::cancelled() { return handle({On::Cancelled}); }
Effects ConnectionLifecycle::signedOut() { return handle({On::SignedOut}); }
Effects ConnectionLifecycle::signOut(int statusFirst)
{
    return handle({On::SignOut, false, Loss::Other, 0, statusFirst});
}
Effects ConnectionLifecycle::refused() { return handle({On::Refused}); }
Effects ConnectionLifecycle::logoutCompleted() { return handle({On::LogoutCompleted}); }
Effects ConnectionLifecycle::quitRequested(int statusFirst)
{
    return handle({On::QuitRequested, false, Loss::Other, 0, statusFirst});
}
Effects ConnectionLifecycle::logoutAcknowledged() { return handle({On::LogoutAcknowledged}); }
Effects ConnectionLifecycle::closeAcknowledged() { return handle({On::CloseAcknowledged}); }
Effects ConnectionLifecycle::acknowledgementWaitEnded(quint64 generation)
{
    return handle({On::AckWaitEnded, false, Loss::Other, generation});
}
Effects ConnectionLifecycle::willSleep(bool autoLogin) { return handle({On::WillSleep, autoLogin}); }
Effects ConnectionLifecycle::willPowerOn() { return handle({On::WillPowerOn}); }
Effects ConnectionLifecycle::hasPoweredOn() { return handle({On::HasPoweredOn}); }
Effects ConnectionLifecycle::wakeDelayEnded() { return handle({On::WakeDelayEnded}); }
Effects ConnectionLifecycle::quit() { return handle({On::Quit}); }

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

} // namespace parley::shell
