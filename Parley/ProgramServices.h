#pragma once

// The shell services that live outside the shell's own folder and have no
// window of their own to register them: the animicon catalogue and the
// desktop's notices. Each installs itself in the registry it is given for
// its lifetime.

#include "Shell/Windows/AnimiconManager.h"
#include "Shell/Windows/DesktopNotices.h"
#include "Shell/Windows/ShellWindows.h"

namespace parley {

// The animicon catalogue of the whole program, read at sign-in.
class AnimiconCatalogueService final : public shell::AnimiconManager
{
public:
    // `windows` outlives this object.
    explicit AnimiconCatalogueService(shell::ShellWindows &windows);
    ~AnimiconCatalogueService() override;
    AnimiconCatalogueService(const AnimiconCatalogueService &) = delete;
    AnimiconCatalogueService &operator=(const AnimiconCatalogueService &) = delete;

    void updateAnimicon() override;

private:
    shell::ShellWindows &mShellWindows;
};

// Notices handed to the desktop's notification service through the bridge
// the application controller installs.
class DesktopNoticeService final : public shell::DesktopNotices
{
public:
    // `windows` outlives this object.
    explicit DesktopNoticeService(shell::ShellWindows &windows);
    ~DesktopNoticeService() override;
    DesktopNoticeService(const DesktopNoticeService &) = delete;
    DesktopNoticeService &operator=(const DesktopNoticeService &) = delete;

    void notify(const shell::DesktopNotice &notice) override;

private:
    shell::ShellWindows &mShellWindows;
};

} // namespace parley
