// The connection's state as the shell keeps it: every transition from each
// state, what it asks of the shell (leave, sign out, wait and sign in again,
// the network alert, wait for the server's acknowledgement, quit) and the
// flags read from it afterwards.
#include "Shell/SignIn/ConnectionLifecycle.h"

#include "../../transport/LogCapture.h"

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>

using namespace parley::shell;

using S = ConnectionLifecycle::State;
using L = ConnectionLifecycle::Loss;
using Effects = ConnectionLifecycle::Effects;

namespace parley::shell {

// The effects by the names the table below writes them with.
const std::pair<const char *, ConnectionLifecycle::Effect> kEffectNames[] = {
    {"endRetryWait", ConnectionLifecycle::Effect::EndRetryWait},
    {"stopSignIn", ConnectionLifecycle::Effect::StopSignIn},
    {"leaveServer", ConnectionLifecycle::Effect::LeaveServer},
    {"signOutLocally", ConnectionLifecycle::Effect::SignOutLocally},
    {"finishSignOut", ConnectionLifecycle::Effect::FinishSignOut},
    {"leavingStatus", ConnectionLifecycle::Effect::SendLeavingStatus},
    {"showRetry", ConnectionLifecycle::Effect::ShowRetry},
    {"retryWait", ConnectionLifecycle::Effect::RetryWait},
    {"attempt", ConnectionLifecycle::Effect::Attempt},
    {"startSignIn", ConnectionLifecycle::Effect::StartSignIn},
    {"tryAgainWait", ConnectionLifecycle::Effect::TryAgainWait},
    {"tryAgain", ConnectionLifecycle::Effect::TryAgain},
    {"wakeDelay", ConnectionLifecycle::Effect::WakeDelay},
    {"leaveLateSignIn", ConnectionLifecycle::Effect::LeaveLateSignIn},
    {"networkAlert", ConnectionLifecycle::Effect::NetworkAlert},
    {"quitNow", ConnectionLifecycle::Effect::QuitNow},
};

// gtest finds this overload by argument lookup in parley::shell, so failed comparisons list the
// effects by their table names. It prints retryWait and leavingStatus only when their own effect
// is set.
void PrintTo(const ConnectionLifecycle::Effects &e, std::ostream *os)
{
    *os << "{";
    for (const auto &[name, effect] : kEffectNames) {
        if (!e.has(effect))
            continue;
        *os << " " << name;
        if (effect == ConnectionLifecycle::Effect::RetryWait)
            *os << "=" << e.retryWait;
        if (effect == ConnectionLifecycle::Effect::SendLeavingStatus)
            *os << "=" << e.leavingStatus;
    }
    *os << " }";
}

// States are printed by the lifecycle's own names.
void PrintTo(ConnectionLifecycle::State state, std::ostream *os) { *os << ConnectionLifecycle::name(state); }

} // namespace parley::shell

namespace {

// The states a transition starts from, each reached through the lifecycle's
// own events (the random source makes every wait the shortest: 2 s for the
// first three attempts, then 6 s).
enum class From {
    // A fresh lifecycle, no event yet.
    SignedOut,
    // signIn(false): a sign-in whose route test has not yet answered.
    WaitingForRoute,
    // signIn(true): a sign-in under way, not yet completed.
    SigningIn,
    // signIn(true), then completed().
    SignedIn,
    // Signed in; the notification line lost; the first wait's end starting an attempt; that
    // attempt completing.
    SignedInByRetry,
    LostWaiting, // after a lost line; the first wait runs
    Retrying,    // its first attempt
    Asleep,      // signed in, then asleep with auto-login on
    AsleepWithoutAutoLogin,
    Waking,      // asleep with auto-login on, then the power is back; the delay runs
    WaitingToTryAgain,   // the facade refused the auto-login's first call
    SigningOutAfterAck,  // signed in with other logins; the sign-out waits for the status's acknowledgement
    QuittingAfterAck,    // signed in with other logins; the quit waits for it
    SigningOutAfterAckByRetry, // the same two after a sign-in that a retry restored
    QuittingAfterAckByRetry,
    Quitting,
};

// A lifecycle in that state, and the generations of the last wait and the
// last acknowledgement wait it asked for (what the shell's timers carry).
struct Start {
    // Every lifecycle in these tables draws 0 from its random source, so the expected wait seconds
    // are fixed.
    ConnectionLifecycle c{[] { return 0; }};
    // The generation of the last retry wait; lost() hands it back, and 0 means no wait was
    // started.
    quint64 wait = 0;
    // The generation of the last acknowledgement wait, from signOut or quitRequested with a
    // status; 0 when none.
    quint64 ack = 0;
};

// Drives a fresh lifecycle to the state through its public events, so each row starts from a state
// the lifecycle reached itself. The result is handed over on the heap, so the lifecycle is never
// moved or copied after those events.
std::unique_ptr<Start> at(From from)
{
    auto start = std::make_unique<Start>();
    ConnectionLifecycle &c = start->c;
    // A sign-in with a route that completes.
    const auto signedIn = [&] {
        c.signIn(true);
        c.completed();
    };
    // The wait generation is kept so that the row's waitEnded can name the current wait, or the
    // one before it.
    const auto lose = [&] { start->wait = c.lost(L::Notification).waitGeneration; };
    switch (from) {
    case From::SignedOut: break;
    case From::WaitingForRoute: c.signIn(false); break;
    case From::SigningIn: c.signIn(true); break;
    case From::SignedIn: signedIn(); break;
    // These three share one path: signed in, line lost, the wait's end starting the attempt, and
    // its completion restoring the sign-in. Two of them then start an acknowledgement wait.
    case From::SignedInByRetry:
    case From::SigningOutAfterAckByRetry:
    case From::QuittingAfterAckByRetry:
        signedIn();
        lose();
        c.waitEnded(start->wait, false);
        c.completed();
        if (from == From::SigningOutAfterAckByRetry)
            start->ack = c.signOut(3).ackGeneration;
        if (from == From::QuittingAfterAckByRetry)
            start->ack = c.quitRequested(2).ackGeneration;
        break;
    case From::LostWaiting:
        signedIn();
        lose();
        break;
    case From::Retrying:
        signedIn();
        lose();
        // The wait's end with the facade not signed in starts the attempt (Retrying).
        c.waitEnded(start->wait, false);
        break;
    case From::Asleep:
    case From::AsleepWithoutAutoLogin:
        signedIn();
        c.willSleep(from == From::Asleep);
        c.logoutCompleted(); // the sleep's sign-out completes
        break;
    case From::Waking:
        signedIn();
        c.willSleep(true);
        // willPowerOn starts the wake's delay, leaving the lifecycle in Waking.
        c.willPowerOn();
        break;
    case From::WaitingToTryAgain:
        c.signIn(true);
        // The automatic sign-in that the facade would not start waits a second to try again.
        c.signInNotStarted(true);
        break;
    case From::SigningOutAfterAck:
        signedIn();
        start->ack = c.signOut(3).ackGeneration;
        break;
    case From::QuittingAfterAck:
        signedIn();
        start->ack = c.quitRequested(2).ackGeneration;
        break;
    case From::Quitting:
        signedIn();
        // quit() goes straight to Quitting, with no acknowledgement wait.
        c.quit();
        break;
    }
    return start;
}

// The flags the shell reads, in the order of ConnectionLifecycle's views.
struct Views {
    // While a lost line's wait or its attempt runs, the retry is on.
    bool retrying = false;
    // Only while a wait is actually running; a sleep keeps retrying set but clears this.
    bool retryRunning = false;
    int retryCount = 0;
    // Stays set after a refused retry and through sleep, and is cleared by the user's sign-out.
    bool completedLogin = false;
    bool restored = false;
    bool sleeping = false;
    // Defaulted equality lets EXPECT_EQ compare all six flags at once.
    bool operator==(const Views &) const = default;
};

Views viewsOf(const ConnectionLifecycle &c)
{
    // The order must match the fields of Views, since the result is built by aggregate
    // initialisation.
    return {c.isRetrying(), c.isRetryRunning(), c.retryCount(), c.isCompletedLogin(), c.isRestored(), c.isSleeping()};
}

// Prints all six flags, so a failed row shows which view differs.
void PrintTo(const Views &v, std::ostream *os)
{
    *os << "{retrying " << v.retrying << ", running " << v.retryRunning << ", count " << v.retryCount
        << ", completed " << v.completedLogin << ", restored " << v.restored << ", sleeping " << v.sleeping << "}";
}

// Effects as the table writes them: their names, a wait's seconds, and
// the status the other logins see first.
Effects fx(std::initializer_list<const char *> names = {}, int wait = 0, int leavingStatus = -1)
{
    // An unknown name fails the test but keeps building the rest, so one misspelt row does not
    // hide others.
    Effects e;
    // The name is copied into a std::string, so == compares text and not pointers.
    for (const std::string name : names) {
        const auto *found = std::find_if(std::begin(kEffectNames), std::end(kEffectNames),
                                         [&](const auto &entry) { return name == entry.first; });
        if (found == std::end(kEffectNames))
            ADD_FAILURE() << "no effect " << name;
        else
            e.add(found->second);
    }
    // A positive wait adds RetryWait by itself, so rows give the seconds alone. For example,
    // fx({"showRetry"}, 2) holds ShowRetry and RetryWait with retryWait 2.
    if (wait > 0)
        e.add(ConnectionLifecycle::Effect::RetryWait);
    // Likewise a status of 0 or more adds SendLeavingStatus. For example, fx({}, 0, 2) holds that
    // one effect with leavingStatus 2.
    if (leavingStatus >= 0)
        e.add(ConnectionLifecycle::Effect::SendLeavingStatus);
    // Both values are stored even when unused, so equality with the lifecycle's answer compares
    // them too.
    e.retryWait = wait;
    e.leavingStatus = leavingStatus;
    return e;
}

using Event = std::function<Effects(ConnectionLifecycle &, const Start &start)>;

// One transition: its description, the starting state, the event, and the state, effects and views
// expected after it.
struct Row {
    const char *what;
    From from;
    Event event;
    S state;
    Effects effects;
    Views views;
};

// Adapts a lambda that takes only the lifecycle into an Event, for rows that need no generation
// from the start.
template <typename Fn>
Event on(Fn fn)
{
    return [fn](ConnectionLifecycle &c, const Start &) { return fn(c); };
}

} // namespace

// Each row gets a lifecycle of its own, from at(), so no row depends on another.
TEST(ConnectionLifecycle, EveryTransitionFromEveryState)
{
    // Views: retrying, retry running, count, completed sign-in, restored, sleeping.
    const Views none;
    // Signed in by the user's own sign-in.
    const Views signedIn{false, false, 0, true, false, false};
    // Signed in again by a retry: the retrying and restored flags stay set.
    const Views restored{true, false, 0, true, true, false};
    // The views while a wait runs after a completed sign-in. Both waitEnded and wakeDelayEnded
    // rows land on them.
    const Views waitingAfterSignIn{true, true, 2, true, false, false};
    const Row rows[] = {
        // Signing in.
        {"a sign-in with a route goes", From::SignedOut, on([](auto &c) { return c.signIn(true); }), S::SigningIn,
         fx({"endRetryWait", "startSignIn"}), none},
        {"a sign-in before the test's answer waits", From::SignedOut, on([](auto &c) { return c.signIn(false); }),
         S::WaitingForRoute, fx({"endRetryWait"}), none},
        {"the route's answer lets it go", From::WaitingForRoute, on([](auto &c) { return c.routeAnswered(); }),
         S::SigningIn, fx({"startSignIn"}), none},
        {"a cancelled wait for the route starts nothing", From::WaitingForRoute,
         on([](auto &c) {
             // The cancel comes before the route's answer, so that answer starts nothing and the
             // lifecycle is back to SignedOut.
             c.cancelled();
             return c.routeAnswered();
         }),
         S::SignedOut, fx(), none},
        {"nothing is lost while waiting for the route", From::WaitingForRoute,
         on([](auto &c) { return c.lost(L::Dispatch); }), S::WaitingForRoute, fx(), none},
        {"a first sign-in that cannot reach the dispatch server: the alert", From::SigningIn,
         on([](auto &c) { return c.lost(L::Dispatch); }), S::SignedOut, fx({"endRetryWait", "networkAlert"}), none},
        {"a first sign-in whose connect failed: the alert", From::SigningIn,
         on([](auto &c) { return c.connectionFailed(true); }), S::SignedOut, fx({"endRetryWait", "networkAlert"}),
         none},
        {"no second alert while one is up", From::SigningIn,
         on([](auto &c) {
             // The shell reports that its network alert is already up, so the dispatch loss ends
             // the sign-in without asking for another.
             c.setNetworkAlertUp(true);
             return c.lost(L::Dispatch);
         }),
         S::SignedOut, fx({"endRetryWait"}), none},
        {"a chat room's failed connect is not the sign-in's", From::SigningIn,
         on([](auto &c) { return c.connectionFailed(false); }), S::SigningIn, fx(), none},
        {"a first sign-in dropped by the notification server is retried", From::SigningIn,
         on([](auto &c) { return c.lost(L::Notification); }), S::LostWaiting,
         fx({"signOutLocally", "showRetry"}, 2), {true, true, 2, false, false, false}},
        {"another line's end changes nothing while signing in", From::SigningIn,
         on([](auto &c) { return c.lost(L::Other); }), S::SigningIn, fx(), none},
        {"completed", From::SigningIn, on([](auto &c) { return c.completed(); }), S::SignedIn, fx({"endRetryWait"}),
         signedIn},
        {"the facade refused to start", From::SigningIn, on([](auto &c) { return c.signInNotStarted(); }),
         S::SignedOut, fx(), none},
        {"the server refused the sign-in", From::SigningIn, on([](auto &c) { return c.refused(); }), S::SignedOut,
         fx({"endRetryWait"}), none},

        // Signed in.
        {"the notification server's line is lost: leave, sign out, wait, retry", From::SignedIn,
         on([](auto &c) { return c.lost(L::Notification); }), S::LostWaiting,
         fx({"leaveServer", "signOutLocally", "showRetry"}, 2), waitingAfterSignIn},
        {"another line of the sign-in is lost: wait, retry", From::SignedIn,
         on([](auto &c) { return c.lost(L::Other); }), S::LostWaiting, fx({"showRetry"}, 2), waitingAfterSignIn},
        {"a failed exchange of the signed-in line is a lost line", From::SignedIn,
         on([](auto &c) { return c.connectionFailed(true); }), S::LostWaiting,
         fx({"leaveServer", "signOutLocally", "showRetry"}, 2), {true, true, 2, true, false, true}},
        {"a chat room's failed connect changes nothing", From::SignedIn,
         on([](auto &c) { return c.connectionFailed(false); }), S::SignedIn, fx(), signedIn},
        {"nor after a sign-in that a retry restored", From::SignedInByRetry,
         on([](auto &c) { return c.connectionFailed(false); }), S::SignedIn, fx(), restored},
        {"a silent server: leave and sign in again at once", From::SignedIn,
         on([](auto &c) { return c.serverSilent(); }), S::Retrying, fx({"endRetryWait", "leaveServer", "attempt"}),
         {true, true, 1, true, false, false}},
        {"the user signs out", From::SignedIn, on([](auto &c) { return c.signedOut(); }), S::SignedOut,
         fx({"endRetryWait"}), none},
        {"the sign-out completes", From::SignedIn, on([](auto &c) { return c.logoutCompleted(); }), S::SignedOut,
         fx(), none},
        {"a refusal of something else changes nothing", From::SignedIn, on([](auto &c) { return c.refused(); }),
         S::SignedIn, fx(), signedIn},
        {"waking without a sleep changes nothing", From::SignedIn, on([](auto &c) { return c.hasPoweredOn(); }),
         S::SignedIn, fx(), signedIn},

        // The wait.
        {"several reports of one loss start one wait", From::LostWaiting,
         on([](auto &c) { return c.lost(L::Dispatch); }), S::LostWaiting, fx({"showRetry"}), waitingAfterSignIn},
        {"a lost notification line during the wait is signed out", From::LostWaiting,
         on([](auto &c) { return c.lost(L::Notification); }), S::LostWaiting, fx({"signOutLocally", "showRetry"}),
         waitingAfterSignIn},
        {"the wait's end: the attempt", From::LostWaiting,
         [](ConnectionLifecycle &c, const Start &s) { return c.waitEnded(s.wait, false); }, S::Retrying, fx({"attempt"}),
         waitingAfterSignIn},
        {"an ended wait's timer starts nothing", From::LostWaiting,
         [](ConnectionLifecycle &c, const Start &s) { return c.waitEnded(s.wait - 1, false); }, S::LostWaiting, fx(),
         waitingAfterSignIn},
        {"the wait's end finds the facade signed in: no sign-in over it", From::LostWaiting,
         [](ConnectionLifecycle &c, const Start &s) { return c.waitEnded(s.wait, true); }, S::SignedIn,
         fx({"endRetryWait"}), restored},
        {"the user cancels the wait", From::LostWaiting, on([](auto &c) { return c.cancelled(); }), S::SignedOut,
         fx({"endRetryWait"}), none},
        {"a retry start while waiting shows the wait", From::LostWaiting,
         on([](auto &c) { return c.retryStart(); }), S::LostWaiting, fx({"showRetry"}), waitingAfterSignIn},
        {"no second timer while one waits", From::LostWaiting, on([](auto &c) { return c.retryTimer(); }),
         S::LostWaiting, fx(), waitingAfterSignIn},

        // The attempt.
        {"the attempt fails: the next wait, counted on", From::Retrying,
         on([](auto &c) { return c.lost(L::Dispatch); }), S::LostWaiting, fx({"showRetry"}, 2),
         {true, true, 3, true, false, false}},
        {"its connect fails: the next wait, the line being re-established", From::Retrying,
         on([](auto &c) { return c.connectionFailed(true); }), S::LostWaiting, fx({"showRetry"}, 2),
         {true, true, 3, true, false, true}},
        {"it signs in: restored", From::Retrying, on([](auto &c) { return c.completed(); }), S::SignedIn,
         fx({"endRetryWait"}), restored},
        {"the server refuses it: the retries end", From::Retrying, on([](auto &c) { return c.refused(); }),
         S::SignedOut, fx({"endRetryWait"}), {false, false, 0, true, false, false}},
        {"a certificate refused, or another ID, ends it", From::Retrying, on([](auto &c) { return c.signedOut(); }),
         S::SignedOut, fx({"endRetryWait", "stopSignIn"}), none},

        // The user leaves during the retry: the attempt under way goes with
        // it, and a sign-in the server completes all the same is left.
        {"the user signs out during the wait", From::LostWaiting, on([](auto &c) { return c.signOut(-1); }),
         S::SignedOut, fx({"endRetryWait", "stopSignIn", "signOutLocally"}), none},
        {"the user signs out during the attempt", From::Retrying, on([](auto &c) { return c.signOut(3); }),
         S::SignedOut, fx({"endRetryWait", "stopSignIn", "signOutLocally"}), none},
        {"the attempt the user's sign-out stopped completes all the same", From::Retrying,
         on([](auto &c) {
             // The user's sign-out stops the attempt. When the server completes it anyway, the
             // lifecycle stays signed out and asks only that the late sign-in be left.
             c.signOut(-1);
             return c.completed();
         }),
         S::SignedOut, fx({"leaveLateSignIn"}), none},
        {"... and once more", From::Retrying,
         on([](auto &c) {
             // Every late completion after the stop is left, not only the first.
             c.signOut(-1);
             c.completed();
             return c.completed();
         }),
         S::SignedOut, fx({"leaveLateSignIn"}), none},
        {"the attempt the retry's cancel stopped completes all the same", From::Retrying,
         on([](auto &c) {
             // The retry's cancel stops the attempt in the same way.
             c.cancelled();
             return c.completed();
         }),
         S::SignedOut, fx({"leaveLateSignIn"}), none},
        {"the attempt another ID stopped completes all the same", From::Retrying,
         on([](auto &c) {
             // signedOut() (another ID, or a refused certificate) stops the attempt too, so its
             // late completion is also left.
             c.signedOut();
             return c.completed();
         }),
         S::SignedOut, fx({"leaveLateSignIn"}), none},
        {"a first sign-in cancelled that completes all the same", From::SigningIn,
         on([](auto &c) {
             // A first sign-in, not a retry, that is cancelled: its completion is left as well.
             c.cancelled();
             return c.completed();
         }),
         S::SignedOut, fx({"leaveLateSignIn"}), none},
        {"a sign-in the user starts afterwards completes", From::Retrying,
         on([](auto &c) {
             // A new signIn(true) after the stop clears it, so that sign-in's completion counts as
             // signed in and not as late.
             c.signOut(-1);
             c.signIn(true);
             return c.completed();
         }),
         S::SignedIn, fx({"endRetryWait"}), signedIn},
        {"a refused attempt is no stopped one", From::Retrying,
         on([](auto &c) {
             // A refusal ends the retries but stops nothing, so a completion afterwards is a plain
             // sign-in: completed, not restored.
             c.refused();
             return c.completed();
         }),
         S::SignedIn, fx({"endRetryWait"}), signedIn},
        {"a quit during the attempt stops it", From::Retrying, on([](auto &c) { return c.quit(); }), S::Quitting,
         fx({"endRetryWait", "stopSignIn"}), {false, false, 0, true, false, false}},

        // Sleep and wake.
        {"sleep leaves, signs out and keeps the sign-in for the wake", From::SignedIn,
         on([](auto &c) { return c.willSleep(true); }), S::Asleep,
         fx({"endRetryWait", "leaveServer", "signOutLocally"}), {true, false, 0, true, false, true}},
        {"sleep ends a retry's wait", From::LostWaiting, on([](auto &c) { return c.willSleep(false); }),
         S::Asleep, fx({"endRetryWait", "stopSignIn", "signOutLocally"}), {false, false, 0, true, false, true}},
        {"and stops its attempt", From::Retrying, on([](auto &c) { return c.willSleep(true); }), S::Asleep,
         fx({"endRetryWait", "stopSignIn", "signOutLocally"}), {true, false, 0, true, false, true}},
        // The lost line's sign-out has completed: the retry still restores
        // the sign-in, and waking takes it up again.
        {"a sleep during the retry's wait wakes into the retry", From::LostWaiting,
         on([](auto &c) {
             // The lost line's local sign-out has completed; then the machine sleeps with
             // auto-login on. willPowerOn starts the delay, and its end starts a new 2 s wait.
             c.logoutCompleted();
             c.willSleep(true);
             c.willPowerOn();
             return c.wakeDelayEnded();
         }),
         S::LostWaiting, fx({"showRetry"}, 2), waitingAfterSignIn},
        {"so does one during its attempt", From::Retrying,
         on([](auto &c) {
             // Without willPowerOn, hasPoweredOn acts at once and starts the next wait.
             c.logoutCompleted();
             c.willSleep(true);
             return c.hasPoweredOn();
         }),
         S::LostWaiting, fx({"showRetry"}, 2), waitingAfterSignIn},
        {"without auto-login it wakes signed out, as every sleep does", From::LostWaiting,
         on([](auto &c) {
             // Auto-login off: the retry is dropped on waking, and every view is back to none.
             c.logoutCompleted();
             c.willSleep(false);
             return c.hasPoweredOn();
         }),
         S::SignedOut, fx(), none},
        {"nothing is retried while asleep", From::Asleep, on([](auto &c) { return c.lost(L::Notification); }),
         S::Asleep, fx(), {true, false, 0, true, false, true}},
        {"waking waits a moment", From::Asleep,
         on([](auto &c) {
             // hasPoweredOn while the delay runs adds nothing; the delay's end is what acts.
             c.willPowerOn();
             return c.hasPoweredOn();
         }),
         S::Waking, fx(), {true, false, 0, true, false, true}},
        {"then signs in again with auto-login", From::Asleep,
         on([](auto &c) {
             // The same path to its end: the delay's end starts a wait of the shortest 2 s.
             c.willPowerOn();
             c.hasPoweredOn();
             return c.wakeDelayEnded();
         }),
         S::LostWaiting, fx({"showRetry"}, 2), waitingAfterSignIn},
        {"waking without auto-login stays signed out", From::AsleepWithoutAutoLogin,
         on([](auto &c) { return c.hasPoweredOn(); }), S::SignedOut, fx(), none},

        // Signed out and quitting.
        {"a loss while signed out changes nothing", From::SignedOut,
         on([](auto &c) { return c.lost(L::Notification); }), S::SignedOut, fx(), none},
        {"a failed connect while signed out changes nothing", From::SignedOut,
         on([](auto &c) { return c.connectionFailed(true); }), S::SignedOut, fx(), none},
        {"quitting ends the wait", From::LostWaiting, on([](auto &c) { return c.quit(); }), S::Quitting,
         fx({"endRetryWait", "stopSignIn"}), {false, false, 0, true, false, false}},

        // Sleep and wake, further.
        {"the power's first word starts the wake's delay", From::Asleep, on([](auto &c) { return c.willPowerOn(); }),
         S::Waking, fx({"wakeDelay"}), {true, false, 0, true, false, true}},
        {"without it, waking acts at once", From::Asleep, on([](auto &c) { return c.hasPoweredOn(); }),
         S::LostWaiting, fx({"showRetry"}, 2), waitingAfterSignIn},
        {"a sign-in that never completed is not resumed", From::SigningIn,
         on([](auto &c) {
             // A sign-in that never completed set no completed sign-in to resume, so waking leaves
             // the lifecycle signed out.
             c.willSleep(true);
             return c.hasPoweredOn();
         }),
         S::SignedOut, fx(), none},
        {"sleeping again while waking", From::Waking, on([](auto &c) { return c.willSleep(true); }), S::Asleep,
         fx({"endRetryWait", "signOutLocally"}), {true, false, 0, true, false, true}},
        {"the sleep's sign-out completing keeps the sign-in", From::Asleep,
         on([](auto &c) { return c.logoutCompleted(); }), S::Asleep, fx(), {true, false, 0, true, false, true}},
        {"a sign-out while asleep: waking signs nobody in", From::Asleep, on([](auto &c) { return c.signOut(-1); }),
         S::Asleep, fx({"endRetryWait", "signOutLocally"}), {false, false, 0, false, false, true}},
        {"a silent server while asleep is no line of ours", From::Asleep,
         on([](auto &c) { return c.serverSilent(); }), S::Asleep, fx(), {true, false, 0, true, false, true}},
        {"a sign-in by hand while asleep goes", From::Asleep, on([](auto &c) { return c.signIn(true); }),
         S::SigningIn, fx({"endRetryWait", "startSignIn"}), none},
        {"a sign-in that completes as the machine sleeps", From::Waking,
         on([](auto &c) { return c.completed(); }), S::SignedIn, fx({"endRetryWait"}), signedIn},
        {"no wake delay without a sleep", From::SignedIn, on([](auto &c) { return c.willPowerOn(); }),
         S::SignedIn, fx(), signedIn},

        // The auto-login the facade refused: tried once more.
        {"the facade refused the auto-login: a second's wait", From::SigningIn,
         on([](auto &c) { return c.signInNotStarted(true); }), S::WaitingToTryAgain, fx({"tryAgainWait"}), none},
        {"undecided route: one second more", From::WaitingToTryAgain,
         on([](auto &c) { return c.tryAgainWaitEnded(false); }), S::WaitingToTryAgain, fx({"tryAgainWait"}), none},
        {"then it tries whatever the test says", From::WaitingToTryAgain,
         on([](auto &c) {
             // The first end without a route asks for one more second. The second tries anyway,
             // answering tryAgain and leaving SignedOut so that the try is a fresh sign-in.
             c.tryAgainWaitEnded(false);
             return c.tryAgainWaitEnded(false);
         }),
         S::SignedOut, fx({"tryAgain"}), none},
        {"the direct route: it tries at once", From::WaitingToTryAgain,
         on([](auto &c) { return c.tryAgainWaitEnded(true); }), S::SignedOut, fx({"tryAgain"}), none},
        {"cancelled, the wait's end tries nothing", From::WaitingToTryAgain,
         on([](auto &c) {
             // After a cancel, the wait's end, even with the direct route, asks for nothing.
             c.cancelled();
             return c.tryAgainWaitEnded(true);
         }),
         S::SignedOut, fx(), none},
        {"a sign-in by hand meanwhile is not tried over", From::WaitingToTryAgain,
         on([](auto &c) {
             // The user's own sign-in already runs, so the wait's end does not start another over
             // it.
             c.signIn(true);
             return c.tryAgainWaitEnded(true);
         }),
         S::SigningIn, fx(), none},

        // Leaving: the user's sign-out, and the quit, after the server's acknowledgement.
        {"signing out alone leaves at once", From::SignedIn, on([](auto &c) { return c.signOut(-1); }),
         S::SignedOut, fx({"endRetryWait", "leaveServer", "signOutLocally"}), none},
        {"with other logins the status goes first", From::SignedIn, on([](auto &c) { return c.signOut(3); }),
         S::SigningOutAfterAck, fx({"endRetryWait", "signOutLocally"}, 0, 3), none},
        {"signed out, there is no line to leave", From::SignedOut, on([](auto &c) { return c.signOut(3); }),
         S::SignedOut, fx({"endRetryWait", "signOutLocally"}), none},
        {"the acknowledgement: the line is left", From::SigningOutAfterAck,
         on([](auto &c) { return c.logoutAcknowledged(); }), S::SignedOut, fx({"finishSignOut"}), none},
        {"the wait's end without one: the line is left", From::SigningOutAfterAck,
         [](ConnectionLifecycle &c, const Start &s) { return c.acknowledgementWaitEnded(s.ack); }, S::SignedOut,
         fx({"finishSignOut"}), none},
        {"an earlier wait's end changes nothing", From::SigningOutAfterAck,
         [](ConnectionLifecycle &c, const Start &s) { return c.acknowledgementWaitEnded(s.ack - 1); },
         S::SigningOutAfterAck, fx(), none},
        {"the quit's acknowledgement is not the sign-out's", From::SigningOutAfterAck,
         on([](auto &c) { return c.closeAcknowledged(); }), S::SigningOutAfterAck, fx(), none},
        {"the line lost meanwhile: nothing will acknowledge", From::SigningOutAfterAck,
         on([](auto &c) { return c.lost(L::Notification); }), S::SignedOut, fx({"finishSignOut"}), none},
        {"signing out again does not wait twice", From::SigningOutAfterAck,
         on([](auto &c) { return c.signOut(3); }), S::SignedOut,
         fx({"endRetryWait", "leaveServer", "signOutLocally"}), none},
        {"another ID meanwhile: the line is left", From::SigningOutAfterAck,
         on([](auto &c) { return c.signedOut(); }), S::SignedOut, fx({"endRetryWait", "finishSignOut"}), none},
        {"sleep does not wait for it", From::SigningOutAfterAck, on([](auto &c) { return c.willSleep(true); }),
         S::Asleep, fx({"endRetryWait", "leaveServer", "signOutLocally"}), {true, false, 0, false, false, true}},
        {"a quit meanwhile leaves by itself", From::SigningOutAfterAck,
         on([](auto &c) { return c.quitRequested(-1); }), S::SigningOutAfterAck, fx({"quitNow"}), none},
        {"quitting alone quits at once", From::SignedIn, on([](auto &c) { return c.quitRequested(-1); }),
         S::SignedIn, fx({"quitNow"}), signedIn},
        {"with other logins the quit waits", From::SignedIn, on([](auto &c) { return c.quitRequested(2); }),
         S::QuittingAfterAck, fx({}, 0, 2), signedIn},
        {"signed out, the quit does not wait", From::SignedOut, on([](auto &c) { return c.quitRequested(2); }),
         S::SignedOut, fx({"quitNow"}), none},
        {"the acknowledgement: the quit goes", From::QuittingAfterAck,
         on([](auto &c) { return c.closeAcknowledged(); }), S::SignedIn, fx({"quitNow"}), signedIn},
        {"the wait's end without one: the quit goes", From::QuittingAfterAck,
         [](ConnectionLifecycle &c, const Start &s) { return c.acknowledgementWaitEnded(s.ack); }, S::SignedIn,
         fx({"quitNow"}), signedIn},
        {"an earlier quit wait's end changes nothing", From::QuittingAfterAck,
         [](ConnectionLifecycle &c, const Start &s) { return c.acknowledgementWaitEnded(s.ack - 1); },
         S::QuittingAfterAck, fx(), signedIn},
        {"the sign-out's acknowledgement is not the quit's", From::QuittingAfterAck,
         on([](auto &c) { return c.logoutAcknowledged(); }), S::QuittingAfterAck, fx(), signedIn},
        {"while the quit waits the line lives as signed in", From::QuittingAfterAck,
         on([](auto &c) { return c.completed(); }), S::QuittingAfterAck, fx({"endRetryWait"}), signedIn},
        {"the line lost meanwhile: the quit goes, no retry starts", From::QuittingAfterAck,
         on([](auto &c) { return c.lost(L::Notification); }), S::SignedOut, fx({"leaveServer", "quitNow"}), none},
        {"a silent server meanwhile: the quit goes, no attempt starts", From::QuittingAfterAck,
         on([](auto &c) { return c.serverSilent(); }), S::SignedOut, fx({"leaveServer", "quitNow"}), none},
        {"a second quit goes at once", From::QuittingAfterAck, on([](auto &c) { return c.quitRequested(2); }),
         S::SignedIn, fx({"quitNow"}), signedIn},
        {"signing out meanwhile: the line is left and the quit goes", From::QuittingAfterAck,
         on([](auto &c) { return c.signOut(2); }), S::SignedOut,
         fx({"endRetryWait", "leaveServer", "signOutLocally", "quitNow"}), none},
        {"the quit itself", From::QuittingAfterAck, on([](auto &c) { return c.quit(); }), S::Quitting,
         fx({"endRetryWait"}), {false, false, 0, true, false, false}},
        {"quitting: a sign-out is only local", From::Quitting, on([](auto &c) { return c.signOut(3); }),
         S::Quitting, fx({"signOutLocally"}), {false, false, 0, true, false, false}},
        {"quitting: an acknowledgement changes nothing", From::Quitting,
         on([](auto &c) { return c.closeAcknowledged(); }), S::Quitting, fx(), {false, false, 0, true, false, false}},
    };
    // Rows run in table order, each under its description, so a failure names its row.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<Start> start = at(row.from);
        // The event gets the start too, for rows that name a wait's or an acknowledgement's
        // generation.
        Effects effects = row.event(start->c, *start);
        // Which wait it is, is checked below; the table says only whether one starts.
        EXPECT_EQ(effects.waitGeneration != 0, effects.retryWait > 0);
        EXPECT_EQ(effects.ackGeneration != 0, effects.leavingStatus >= 0);
        effects.waitGeneration = 0;
        effects.ackGeneration = 0;
        EXPECT_EQ(start->c.state(), row.state);
        EXPECT_EQ(effects, row.effects);
        // The views are read after the event, from the same lifecycle.
        EXPECT_EQ(viewsOf(start->c), row.views);
    }
}

// Once quitting, a sign-in, a loss, a retry, a completion or a sleep must ask nothing of the
// shell, or the quit could be held up.
TEST(ConnectionLifecycle, NothingStartsOnceQuitting)
{
    std::unique_ptr<Start> start = at(From::Quitting);
    ConnectionLifecycle &c = start->c;
    const std::pair<const char *, std::function<Effects()>> events[] = {
        {"sign-in", [&] { return c.signIn(true); }},
        {"lost line", [&] { return c.lost(L::Notification); }},
        {"failed connect", [&] { return c.connectionFailed(true); }},
        {"silent server", [&] { return c.serverSilent(); }},
        {"retry start", [&] { return c.retryStart(); }},
        {"completed", [&] { return c.completed(); }},
        {"sleep", [&] { return c.willSleep(true); }},
    };
    for (const auto &[what, event] : events) {
        SCOPED_TRACE(what);
        // Every event on the list answers no effects, and the state stays Quitting each time.
        EXPECT_EQ(event(), Effects{});
        EXPECT_EQ(c.state(), S::Quitting);
    }
}

TEST(ConnectionLifecycle, EachFailedAttemptWaitsLongerAndOnlyTheLastWaitCounts)
{
    int random = 3; // waits of 5, 9 and 13 s, then a minute
    ConnectionLifecycle c([&] { return random; });
    c.signIn(true);
    c.completed();
    // The first loss of the signed-in line starts the first wait.
    Effects wait = c.lost(L::Other);
    QList<int> waits;
    for (int attempt = 0; attempt < 10; ++attempt) {
        waits << wait.retryWait;
        // This wait's generation is kept to show that it is stale once the next wait starts.
        const quint64 stale = wait.waitGeneration;
        // The current wait's end starts exactly one attempt each time.
        ASSERT_EQ(c.waitEnded(wait.waitGeneration, false), fx({"attempt"}));
        // The failure is reported twice: one wait.
        wait = c.lost(L::Dispatch);
        EXPECT_EQ(c.lost(L::Dispatch).retryWait, 0);
        // The earlier wait's timer, should it fire again, starts nothing.
        EXPECT_EQ(c.waitEnded(stale, false), Effects{});
    }
    // Ten waits: three of 5 s, two of 9 s, three of 13 s, then the minute cap.
    EXPECT_EQ(waits, (QList<int>{5, 5, 5, 9, 9, 13, 13, 13, 60, 60}));
    // A cancel ends the wait; a later firing of its timer then signs nobody in.
    EXPECT_EQ(c.cancelled(), fx({"endRetryWait"}));
    EXPECT_EQ(c.waitEnded(wait.waitGeneration, false), Effects{}) << "a cancelled wait signs nobody in";
}

// The log tells the loss of a signed-in line once, each attempt to sign in
// again with its wait, and the return; a sign-in of the user's own, or the
// same failure reported twice, adds nothing. A sign-out that waited for the
// server's acknowledgement of the status and went without it says so once.
// A sleep that ends a sign-in (or a retry), and the wake after it, are told
// once each.
TEST(ConnectionLifecycle, TheLogTellsTheLossEachAttemptAndTheReturnOnce)
{
    struct Case {
        const char *what;
        std::function<void(ConnectionLifecycle &)> run;
        QStringList lines;
    };
    // A sign-in with a route that completes; on its own it logs nothing.
    const auto signedIn = [](ConnectionLifecycle &c) {
        c.signIn(true);
        c.completed();
    };
    // The line logged when a sign-out's wait for the acknowledgement ends without one.
    const QString kNoAcknowledgement = QStringLiteral("no acknowledgement of the status from the server; signing out");
    const QString kSleeps = QStringLiteral("the computer is going to sleep");
    const QString kWoke = QStringLiteral("the computer woke up");
    const QList<Case> cases{
        {"a sign-in", signedIn, {}},
        {"a lost line, a failed attempt, the return",
         [&](ConnectionLifecycle &c) {
             signedIn(c);
             // Only the first report of the loss logs it. lost(Other) right after falls in the
             // same wait, and each wait's start logs its seconds and attempt number.
             const quint64 first = c.lost(L::Notification).waitGeneration;
             c.lost(L::Other); // the same failure, reported again
             c.waitEnded(first, false);
             const quint64 second = c.lost(L::Dispatch).waitGeneration;
             c.waitEnded(second, false);
             c.completed();
         },
         {QStringLiteral("the connection to the server was lost"), QStringLiteral("signing in again in 2 s (attempt 1)"),
          QStringLiteral("signing in again in 2 s (attempt 2)"), QStringLiteral("signed in again")}},
        {"a signed-in line whose connect failed",
         [&](ConnectionLifecycle &c) {
             // A failed connect of the signed-in line logs as a lost line, with its first wait.
             signedIn(c);
             c.connectionFailed(true);
         },
         {QStringLiteral("the connection to the server was lost"), QStringLiteral("signing in again in 2 s (attempt 1)")}},
        {"a silent server",
         [&](ConnectionLifecycle &c) {
             // A silent server logs its own line, with attempt 1 starting at once, and no wait
             // line.
             signedIn(c);
             c.serverSilent();
             c.completed();
         },
         {QStringLiteral("the server stopped answering; signing in again now (attempt 1)"),
          QStringLiteral("signed in again")}},
        {"a wait that finds the program signed in already",
         [&](ConnectionLifecycle &c) {
             signedIn(c);
             // The wait's end with the facade already signed in logs the return without an
             // attempt.
             c.waitEnded(c.lost(L::Notification).waitGeneration, true);
         },
         {QStringLiteral("the connection to the server was lost"), QStringLiteral("signing in again in 2 s (attempt 1)"),
          QStringLiteral("signed in again")}},
        {"a status-first sign-out the server acknowledges",
         [&](ConnectionLifecycle &c) {
             // An acknowledged sign-out logs nothing.
             signedIn(c);
             c.signOut(3);
             c.logoutAcknowledged();
         },
         {}},
        {"a status-first sign-out whose wait ends",
         [&](ConnectionLifecycle &c) {
             signedIn(c);
             // The sign-out's own wait generation ends it without an acknowledgement: one line.
             c.acknowledgementWaitEnded(c.signOut(3).ackGeneration);
         },
         {kNoAcknowledgement}},
        // Whatever ends the wait before its end says so, once.
        {"another ID while the sign-out waits",
         [&](ConnectionLifecycle &c) {
             signedIn(c);
             const quint64 wait = c.signOut(3).ackGeneration;
             // signedOut ends the wait and logs it; the stale end after that adds nothing.
             c.signedOut();
             c.acknowledgementWaitEnded(wait);
         },
         {kNoAcknowledgement}},
        {"the line lost while the sign-out waits",
         [&](ConnectionLifecycle &c) {
             signedIn(c);
             // The loss ends the sign-out's wait, which logs the same line, and no retry is
             // logged.
             c.signOut(3);
             c.lost(L::Notification);
         },
         {kNoAcknowledgement}},
        {"sleep while the sign-out waits",
         [&](ConnectionLifecycle &c) {
             signedIn(c);
             // Sleep does not wait for the acknowledgement, so it ends the wait, logs that, and
             // logs nothing for the sleep itself.
             c.signOut(3);
             c.willSleep(true);
         },
         {kNoAcknowledgement}},
        // Sleep and wake: one line each, as a lost line and its return
        // have, then the retry's own.
        {"sleep and wake, auto-login on",
         [&](ConnectionLifecycle &c) {
             // Sleep, the sign-out completing, the power's word, the wake, the delay's end and the
             // completion log four lines: the sleep, the wake, attempt 1, and the return.
             signedIn(c);
             c.willSleep(true);
             c.logoutCompleted();
             c.willPowerOn();
             c.hasPoweredOn();
             c.wakeDelayEnded();
             c.completed();
         },
         {kSleeps, kWoke, QStringLiteral("signing in again in 2 s (attempt 1)"), QStringLiteral("signed in again")}},
        {"sleep and wake, auto-login off",
         [&](ConnectionLifecycle &c) {
             // Auto-login off: the wake's line says it will not sign in, and no attempt follows.
             signedIn(c);
             c.willSleep(false);
             c.logoutCompleted();
             c.hasPoweredOn();
         },
         {kSleeps, QStringLiteral("the computer woke up; auto-login is off, so not signing in again")}},
        {"a sleep during the retry",
         [&](ConnectionLifecycle &c) {
             // The retry's lines come first. Sleep and wake then log theirs, and the retry starts
             // over at attempt 1.
             signedIn(c);
             c.lost(L::Notification);
             c.logoutCompleted();
             c.willSleep(true);
             c.hasPoweredOn();
             c.completed();
         },
         {QStringLiteral("the connection to the server was lost"), QStringLiteral("signing in again in 2 s (attempt 1)"),
          kSleeps, kWoke, QStringLiteral("signing in again in 2 s (attempt 1)"), QStringLiteral("signed in again")}},
        {"sleep and wake signed out",
         [&](ConnectionLifecycle &c) {
             // Never signed in: the sleep ends nothing, so neither it nor the wake is logged.
             c.willSleep(true);
             c.hasPoweredOn();
         },
         {}},
        {"sleep and wake after a refused retry, the sign-in counting still",
         [&](ConnectionLifecycle &c) {
             // The refusal ends the retry, but the earlier completed sign-in still counts, so the
             // sleep and the wake are logged.
             signedIn(c);
             c.lost(L::Other);
             c.refused();
             c.willSleep(false);
             c.hasPoweredOn();
         },
         {QStringLiteral("the connection to the server was lost"), QStringLiteral("signing in again in 2 s (attempt 1)"),
          kSleeps, QStringLiteral("the computer woke up; auto-login is off, so not signing in again")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh lifecycle and a fresh capture for each case, so no case's lines reach another.
        ConnectionLifecycle lifecycle([] { return 0; });
        parley::test::LogCapture log;
        c.run(lifecycle);
        EXPECT_EQ(log.captured(), c.lines) << log.captured().join(QLatin1Char('\n')).toStdString();
    }
}

// The two waits for the server's acknowledgement of the status the other
// logins see first, the quit's and the sign-out's, and every event in each
// of its conditions. The quit the user asked for goes, at once, whatever
// else ends its wait (the second quit, a sign-out, a sign-in, the line
// lost, ...); the sign-out's wait leaves the line. Every way out but the
// acknowledgement itself says so in the log, once (a quit that ends the
// sign-out's wait says so as the program quits); the wait's own end, later,
// adds nothing.
TEST(ConnectionLifecycle, EveryWayOutOfTheAcknowledgementWaitsQuitsOrLeavesAndSaysSoOnce)
{
    // What an event does to the acknowledgement wait, as the log and the state show it.
    enum class Then {
        Waits,        // the wait goes on
        Quits,        // the program quits, without a word (the acknowledgement)
        SaysAndQuits, // the program quits, the line telling why
        Ends,         // the wait ends (signed out), without a word
        SaysAndEnds,  // the wait ends, the line telling why
    };
    using enum Then;
    // One event, with its outcome in each of the two waits.
    struct Way {
        const char *what;
        std::function<Effects(ConnectionLifecycle &, const Start &)> event;
        Then quitting;   // in the quit's wait
        Then signingOut; // in the sign-out's wait
        // Only the retry-start row uses this: the sign-in before its wait came from a retry.
        bool byRetry = false; // the sign-in before the wait was a retry's
    };
    // Turns each generic lambda into the std::function type the aggregate needs.
    const auto ev = [](auto fn) -> std::function<Effects(ConnectionLifecycle &, const Start &)> { return fn; };
    const Way ways[] = {
        {"the quit's acknowledgement", ev([](auto &c, auto &) { return c.closeAcknowledged(); }), Quits, Waits},
        {"the sign-out's acknowledgement", ev([](auto &c, auto &) { return c.logoutAcknowledged(); }), Waits, Ends},
        {"the wait's end", ev([](auto &c, auto &s) { return c.acknowledgementWaitEnded(s.ack); }), SaysAndQuits,
         SaysAndEnds},
        {"an earlier wait's end", ev([](auto &c, auto &s) { return c.acknowledgementWaitEnded(s.ack - 1); }), Waits,
         Waits},
        {"quit, the other logins to see a status", ev([](auto &c, auto &) { return c.quitRequested(2); }),
         SaysAndQuits, SaysAndQuits},
        {"quit, no status first", ev([](auto &c, auto &) { return c.quitRequested(-1); }), SaysAndQuits,
         SaysAndQuits},
        {"sign out, the other logins to see a status", ev([](auto &c, auto &) { return c.signOut(3); }), SaysAndQuits,
         SaysAndEnds},
        {"sign out, no status first", ev([](auto &c, auto &) { return c.signOut(-1); }), SaysAndQuits, SaysAndEnds},
        {"another ID, sign in again, signed in elsewhere", ev([](auto &c, auto &) { return c.signedOut(); }),
         SaysAndQuits, SaysAndEnds},
        {"cancel", ev([](auto &c, auto &) { return c.cancelled(); }), SaysAndQuits, SaysAndEnds},
        {"a sign-in", ev([](auto &c, auto &) { return c.signIn(true); }), SaysAndQuits, SaysAndEnds},
        {"a sign-in waiting for its route", ev([](auto &c, auto &) { return c.signIn(false); }), SaysAndQuits,
         SaysAndEnds},
        {"the route's answer", ev([](auto &c, auto &) { return c.routeAnswered(); }), Waits, Waits},
        {"the facade would not start a sign-in", ev([](auto &c, auto &) { return c.signInNotStarted(false); }), Waits,
         Waits},
        {"... an automatic one", ev([](auto &c, auto &) { return c.signInNotStarted(true); }), Waits, Waits},
        {"the second's wait ends, no route", ev([](auto &c, auto &) { return c.tryAgainWaitEnded(false); }), Waits,
         Waits},
        {"the second's wait ends, the direct route", ev([](auto &c, auto &) { return c.tryAgainWaitEnded(true); }),
         Waits, Waits},
        {"a sign-in completes", ev([](auto &c, auto &) { return c.completed(); }), Waits, Waits},
        {"the notification server's line is lost", ev([](auto &c, auto &) { return c.lost(L::Notification); }),
         SaysAndQuits, SaysAndEnds},
        {"the dispatch server's line is lost", ev([](auto &c, auto &) { return c.lost(L::Dispatch); }), SaysAndQuits,
         SaysAndEnds},
        {"another line is lost", ev([](auto &c, auto &) { return c.lost(L::Other); }), SaysAndQuits, SaysAndEnds},
        {"the line's connect failed", ev([](auto &c, auto &) { return c.connectionFailed(true); }), SaysAndQuits,
         SaysAndEnds},
        {"a chat room's connect failed", ev([](auto &c, auto &) { return c.connectionFailed(false); }), Waits, Waits},
        {"the server went silent", ev([](auto &c, auto &) { return c.serverSilent(); }), SaysAndQuits, Waits},
        {"a retry start", ev([](auto &c, auto &) { return c.retryStart(); }), Waits, Waits},
        {"a retry start after a retry's sign-in", ev([](auto &c, auto &) { return c.retryStart(); }), SaysAndQuits,
         Waits, true},
        {"a retry's timer", ev([](auto &c, auto &) { return c.retryTimer(); }), Waits, Waits},
        {"a retry's wait ends", ev([](auto &c, auto &s) { return c.waitEnded(s.wait, false); }), Waits, Waits},
        {"... the facade signed in", ev([](auto &c, auto &s) { return c.waitEnded(s.wait, true); }), Waits, Waits},
        {"a refusal", ev([](auto &c, auto &) { return c.refused(); }), Waits, Waits},
        {"the facade's sign-out completed", ev([](auto &c, auto &) { return c.logoutCompleted(); }), SaysAndQuits,
         SaysAndEnds},
        {"sleep, auto-login on", ev([](auto &c, auto &) { return c.willSleep(true); }), SaysAndQuits, SaysAndEnds},
        {"sleep, auto-login off", ev([](auto &c, auto &) { return c.willSleep(false); }), SaysAndQuits, SaysAndEnds},
        {"the power comes back", ev([](auto &c, auto &) { return c.willPowerOn(); }), Waits, Waits},
        {"powered on", ev([](auto &c, auto &) { return c.hasPoweredOn(); }), Waits, Waits},
        {"the wake's delay ends", ev([](auto &c, auto &) { return c.wakeDelayEnded(); }), Waits, Waits},
        {"the program quits (SIGTERM)", ev([](auto &c, auto &) { return c.quit(); }), SaysAndQuits, SaysAndQuits},
    };
    const QString quittingLine = QStringLiteral("no acknowledgement of the status from the server; quitting");
    const QString signingOutLine = QStringLiteral("no acknowledgement of the status from the server; signing out");
    for (const Way &way : ways) {
        // Each event is tried in both waits, each from a fresh start.
        for (const bool quitWait : {true, false}) {
            SCOPED_TRACE(std::string(way.what) + (quitWait ? ", the quit waiting" : ", the sign-out waiting"));
            const S waiting = quitWait ? S::QuittingAfterAck : S::SigningOutAfterAck;
            // The start matching the wait, reached through a retry when the row asks for it.
            const From from = quitWait ? (way.byRetry ? From::QuittingAfterAckByRetry : From::QuittingAfterAck)
                                       : (way.byRetry ? From::SigningOutAfterAckByRetry : From::SigningOutAfterAck);
            std::unique_ptr<Start> start = at(from);
            ConnectionLifecycle &c = start->c;
            // The starting state must be the wait itself, or the row's outcome would mean nothing.
            ASSERT_EQ(c.state(), waiting);
            // The capture begins only after the start is built, so the setup's own lines are not
            // counted.
            parley::test::LogCapture log;
            const Effects effects = way.event(c, *start);
            // The wait goes on only if the event left the lifecycle in that same state.
            const bool goesOn = c.state() == waiting;
            // A quit is either asked for through QuitNow or taken up as the Quitting state.
            const bool quits = effects.has(ConnectionLifecycle::Effect::QuitNow) || c.state() == S::Quitting;
            // The program quits as the shell quits it.
            if (quits)
                c.quit();
            const Then expected = quitWait ? way.quitting : way.signingOut;
            const QString line = quitWait ? quittingLine : signingOutLine;
            switch (expected) {
            // A wait that goes on skips the later checks; its own end, called there, would end it.
            case Waits:
                EXPECT_TRUE(goesOn && !quits) << ConnectionLifecycle::name(c.state());
                EXPECT_EQ(log.captured(), QStringList());
                continue;
            case Quits:
            // Whether a line is logged is checked below, for quits and ends alike.
            case SaysAndQuits: EXPECT_TRUE(quits) << "the quit is dropped"; break;
            case Ends:
            // The wait ended without a quit, so the line is left and the lifecycle is out of the
            // waiting state.
            case SaysAndEnds:
                EXPECT_FALSE(quits);
                EXPECT_FALSE(goesOn);
                break;
            }
            // Only the two Says outcomes log, one line each, naming quitting or signing out by the
            // wait.
            const bool says = expected == SaysAndQuits || expected == SaysAndEnds;
            EXPECT_EQ(log.captured(), says ? QStringList{line} : QStringList())
                << log.captured().join(QLatin1Char('\n')).toStdString();
            // The wait's own end, later, changes nothing more.
            EXPECT_EQ(c.acknowledgementWaitEnded(start->ack), Effects{});
            // The wait's own end, called afterwards, adds no line.
            EXPECT_EQ(log.captured().size(), says ? 1 : 0);
        }
    }
}

// The shell's own "signed in", and the flags the core asks on the status's
// acknowledgement, are views of the state.
TEST(ConnectionLifecycle, SignedInAndTheAcknowledgementWaitsAreViewsOfTheState)
{
    struct Case {
        From from;
        S state;
        bool signedIn;
        bool logoutApplication;
        bool closeApplication;
    };
    // Signed in holds in both acknowledgement waits, where the line is still up. Each wait raises
    // only its own flag: the sign-out's raises logoutApplication, the quit's raises
    // closeApplication.
    const Case cases[] = {
        {From::SignedOut, S::SignedOut, false, false, false},
        {From::WaitingForRoute, S::WaitingForRoute, false, false, false},
        {From::SigningIn, S::SigningIn, false, false, false},
        {From::WaitingToTryAgain, S::WaitingToTryAgain, false, false, false},
        {From::SignedIn, S::SignedIn, true, false, false},
        {From::SignedInByRetry, S::SignedIn, true, false, false},
        {From::LostWaiting, S::LostWaiting, false, false, false},
        {From::Retrying, S::Retrying, false, false, false},
        {From::Asleep, S::Asleep, false, false, false},
        {From::Waking, S::Waking, false, false, false},
        {From::SigningOutAfterAck, S::SigningOutAfterAck, true, true, false},
        {From::QuittingAfterAck, S::QuittingAfterAck, true, false, true},
        {From::Quitting, S::Quitting, false, false, false},
    };
    // Each case starts from at(), traced by the state's name.
    for (const Case &c : cases) {
        std::unique_ptr<Start> start = at(c.from);
        SCOPED_TRACE(ConnectionLifecycle::name(start->c.state()));
        EXPECT_EQ(start->c.state(), c.state);
        // isSignedIn is false while waiting, retrying, asleep or quitting, though the
        // completed-sign-in view stays set.
        EXPECT_EQ(start->c.isSignedIn(), c.signedIn);
        EXPECT_EQ(start->c.isLogoutApplication(), c.logoutApplication);
        EXPECT_EQ(start->c.isCloseApplication(), c.closeApplication);
    }
}

// The quit question is asked once at a time; a quit forced while it is up
// ends the program whatever its answer.
TEST(ConnectionLifecycle, OneQuitQuestionAtATimeAndAForcedQuitNeedsNone)
{
    // A fresh lifecycle: no question up, and no quit forced.
    ConnectionLifecycle c([] { return 0; });
    EXPECT_FALSE(c.isQuitForced());
    // The first question may begin; a second is refused while it is up.
    ASSERT_TRUE(c.beginQuitQuestion());
    EXPECT_FALSE(c.beginQuitQuestion()) << "a second question while one is up";
    // forceQuit answers true when a question is up, telling the shell to close it; the quit is
    // then forced.
    EXPECT_TRUE(c.forceQuit()) << "the question up is to be closed";
    EXPECT_TRUE(c.isQuitForced());
    // Ending the question lets a new one begin.
    c.endQuitQuestion();
    EXPECT_TRUE(c.beginQuitQuestion());
    c.endQuitQuestion();
    // With no question up, forceQuit has nothing to close and answers false.
    EXPECT_FALSE(c.forceQuit()) << "no question is up";
}
