#include "ConnectivityTest.h"

#include "Utils/PLNetManager.h"

namespace parley::shell {

void ConnectivityTest::notifyWhenAnswered(QObject *context, std::function<void()> answered)
{
    if (context && answered)
        answered();
}

void NetManagerConnectivity::checkNetworkStatus() { PLNetManager::sharedManager().checkNetworkStatus(); }

bool NetManagerConnectivity::isDPLMode() const { return PLNetManager::sharedManager().isDPLMode(); }

} // namespace parley::shell
