#include "PLShellServices.h"

#include "PLSilentShell.h"

#include <atomic>

namespace parley {

namespace {
std::atomic<PLShellServices *> gInstalledShell{nullptr};
}

PLShellServices::~PLShellServices() = default;

PLShellServices &PLShellServices::standIn()
{
    // Never destroyed: a call made while statics are torn down still finds it.
    static PLSilentShell *const shell = new PLSilentShell;
    return *shell;
}

PLShellServices &PLShellServices::shared()
{
    PLShellServices *installed = gInstalledShell.load(std::memory_order_acquire);
    return installed ? *installed : standIn();
}

void PLShellServices::setShared(PLShellServices *shell) { gInstalledShell.store(shell, std::memory_order_release); }

} // namespace parley
