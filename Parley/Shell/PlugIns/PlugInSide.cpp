/*
 * Owns the real plug-in objects and registers them with the shell windows, the chat-session
 * manager and the preferences. The destructor unregisters them before the members are destroyed.
 */
#include "PlugInSide.h"

#include "ChatManagement/PLChatSessionManager.h"
#include "PLSessionManager.h"
#include "PLUpdateManager.h"
#include "PlugInManager.h"
#include "PlugInPrefsHost.h"
#include "Preferences/PrefsServices.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/PlugInManager.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Web/BridgePage.h"

namespace parley::shell {

// Members are built in declaration order, so mPlugIns exists before mUpdates and mPrefsHost
// dereference it. Reordering the fields would break this.
PlugInSide::PlugInSide(ShellWindows &windows, UrlOpener *opener, Scheduler *scheduler)
    : mShellWindows(windows), mBridgePage(std::make_unique<parley::BridgePage>(windows, opener, scheduler)),
      mPlugIns(std::make_unique<parley::PlugInManager>(scheduler)),
      mUpdates(std::make_unique<parley::PLUpdateManager>(*mPlugIns, scheduler)),
      mSessionList(std::make_unique<parley::SessionManagerWindowHost>()),
      mPrefsHost(std::make_unique<parley::PlugInPrefsHost>(*mPlugIns, *mUpdates))
{
    mShellWindows.setBridgePage(mBridgePage.get());
    mShellWindows.setPlugInManager(mPlugIns.get());
    mShellWindows.setUpdateManager(mUpdates.get());
    mShellWindows.setSessionManagerWindow(mSessionList.get());
    PLChatSessionManager::sharedManager().setBridgePage(mBridgePage.get());
    PrefsServices::setPlugInHost(mPrefsHost.get());
}

PlugInSide::~PlugInSide()
{
    // Registrations are cleared first, so no registry holds a pointer while the members are
    // destroyed. That happens in reverse declaration order, with mPrefsHost going before the
    // managers it refers to.
    PrefsServices::setPlugInHost(nullptr);
    PLChatSessionManager::sharedManager().setBridgePage(nullptr);
    mShellWindows.setSessionManagerWindow(nullptr);
    mShellWindows.setUpdateManager(nullptr);
    mShellWindows.setPlugInManager(nullptr);
    mShellWindows.setBridgePage(nullptr);
    // mBridgePage is still alive here, because members are destroyed only after this body.
    mBridgePage->removeBridgeFile();
}

} // namespace parley::shell
