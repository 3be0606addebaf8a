#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QString>

#include <functional>

namespace parley::shell {

// One buddy-request window; the controller keeps it under the requester's CMN.
class BuddyRequestController
{
public:
    virtual ~BuddyRequestController() = default;
    virtual void showBuddyRequestWindow(const QString &requesterID, const QString &fromCMN,
                                        const QString &requestMessage) = 0;
    virtual void close() = 0;
    // Called once the window was closed (answered, cancelled or closed by the shell).
    virtual void setClosedHandler(std::function<void()>) {}
};

} // namespace parley::shell
