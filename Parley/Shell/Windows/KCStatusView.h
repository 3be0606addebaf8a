#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QString>

class QMenu;

namespace parley::shell {

// The own-status view of the buddy view. Both setters post "KCChangeStatus"
// with the new title as the notification's "title".
class KCStatusView
{
public:
    virtual ~KCStatusView() = default;
    virtual QString title() = 0;
    virtual void setTitle(const QString &title) = 0;
    virtual void setTitle(const QString &title, bool isSelected) = 0;
    // The shown title was picked by the user (not set by the program).
    virtual bool isUserSelected() = 0;
    virtual QMenu *menu() = 0;
};

} // namespace parley::shell
