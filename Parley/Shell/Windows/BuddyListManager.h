#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include "BuddyManagement/PLBuddy.h"

#include <QVariantMap>

namespace parley::shell {

// The buddy-list view model.
class BuddyListManager
{
public:
    virtual ~BuddyListManager() = default;
    // The buddy record of a row's entry, or null.
    virtual PLBuddyPtr buddyForBuddyDict(const QVariantMap &entry) = 0;
    // The list's display type; 0 is the plain list.
    virtual int buddyListType() = 0;
    // The buddy statuses sent to plug-ins: login ID -> status number.
    virtual QVariantMap allBuddyList() = 0;
    // Forgets the remembered position of the sister-service button.
    virtual void clearOrButtonX() = 0;
};

} // namespace parley::shell
