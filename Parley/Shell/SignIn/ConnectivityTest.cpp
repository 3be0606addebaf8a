/*
 * Tells whether the network manager's connectivity test is still looking for a route, and runs
 * callbacks once it stops. Callbacks queue while the test runs, and one observer of the
 * network-status notification runs and clears them when it no longer awaits a route.
 */
#include "ConnectivityTest.h"

#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Utils/PLNetManager.h"

namespace parley::shell {

NetManagerConnectivity::~NetManagerConnectivity()
{
    if (mObserver)
        NotificationCenter::defaultCenter().removeObserver(mObserver);
}

void NetManagerConnectivity::checkNetworkStatus() { PLNetManager::sharedManager().checkNetworkStatus(); }

bool NetManagerConnectivity::isDPLMode() const { return PLNetManager::sharedManager().isDPLMode(); }

// Awaiting means testing with neither DPL nor PRS mode chosen yet.
bool NetManagerConnectivity::isAwaitingRoute() const
{
    const PLNetManager &net = PLNetManager::sharedManager();
    return net.isTesting() && !net.isDPLMode() && !net.isPRSMode();
}

void NetManagerConnectivity::notifyWhenAnswered(QObject *context, std::function<void()> answered)
{
    if (!context || !answered)
        return;
    // With no test running, the callback runs at once, before this returns.
    if (!isAwaitingRoute()) {
        answered();
        return;
    }
    mWaiters.append({context, std::move(answered)});
    // Every route's end posts the status; the last one comes within the
    // test's time-out.
    if (!mObserver)
        mObserver = NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(notifications::kNetworkStatus), nullptr,
            [this](const Notification &) { statusPosted(); });
}

void NetManagerConnectivity::statusPosted()
{
    // A status posted while routes remain keeps every waiter queued.
    if (isAwaitingRoute())
        return;
    // Emptied before the calls, so a callback that queues again lands in a fresh list.
    const QList<Waiter> waiters = std::exchange(mWaiters, {});
    for (const Waiter &waiter : waiters)
        if (waiter.context)
            waiter.answered();
}

} // namespace parley::shell
