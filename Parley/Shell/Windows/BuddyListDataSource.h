#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

namespace parley::shell {

// The buddy outline's data source. When the buddy list has arrived after a
// sign-in it tells the messenger (MessengerHost::buddyDataReceived()).
class BuddyListDataSource
{
public:
    virtual ~BuddyListDataSource() = default;
    // Reloads the outline; with `rebuild` the rows are built anew.
    virtual void reloadBuddyData(bool rebuild) = 0;
    virtual void setIsLoginCompleted(bool completed) = 0;
    virtual void expandAllItems(bool expand) = 0;
};

} // namespace parley::shell
