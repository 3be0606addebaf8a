/*
 * Two services register themselves in ShellWindows when built and unregister when destroyed. The
 * animicon service forwards its refresh to the program-wide animicon manager. The notice service
 * unpacks each notice's fields into the desktop notice bridge.
 */
#include "ProgramServices.h"

#include "Conversation/AnimiconManager.h"
#include "Shell/Notices/DesktopNoticeBridge.h"
#include "Shell/Windows/AnimiconManager.h"
#include "Shell/Windows/DesktopNotices.h"
#include "Shell/Windows/ShellWindows.h"

namespace parley {

AnimiconCatalogueService::AnimiconCatalogueService(shell::ShellWindows &windows) : mShellWindows(windows)
{
    mShellWindows.setAnimiconManager(this);
}

AnimiconCatalogueService::~AnimiconCatalogueService()
{
    // The slot is cleared only while it still points here, so a service installed in its place
    // later is not removed by this one's destruction.
    if (&mShellWindows.animiconManager() == this)
        mShellWindows.setAnimiconManager(nullptr);
}

void AnimiconCatalogueService::updateAnimicon() { ::AnimiconManager::sharedManager().updateAnimicon(); }

DesktopNoticeService::DesktopNoticeService(shell::ShellWindows &windows) : mShellWindows(windows)
{
    mShellWindows.setDesktopNotices(this);
}

DesktopNoticeService::~DesktopNoticeService()
{
    if (&mShellWindows.desktopNotices() == this)
        mShellWindows.setDesktopNotices(nullptr);
}

void DesktopNoticeService::notify(const shell::DesktopNotice &notice)
{
    // Every field of the notice is passed on as is, including its click context.
    shell::DesktopNoticeBridge::notifyWithTitle(notice.title, notice.description, notice.notificationName,
                                                notice.iconName, notice.priority, notice.sticky,
                                                notice.clickContext);
}

} // namespace parley
