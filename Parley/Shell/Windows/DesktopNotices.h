#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QString>
#include <QVariantList>

namespace parley::shell {

// One desktop notice (its click comes back as the context through
// AppController::growlNotificationWasClicked()).
struct DesktopNotice {
    QString title;
    QString description;
    QString notificationName; // one of AppController::growlNotificationNames()
    QString iconName;         // an image of the ImageRegistry
    int priority = 0;
    bool sticky = false;
    QVariantList clickContext;
};

// The desktop-notice backend.
class DesktopNotices
{
public:
    virtual ~DesktopNotices() = default;
    virtual void notify(const DesktopNotice &notice) = 0;
};

} // namespace parley::shell
