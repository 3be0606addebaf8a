#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QString>

namespace parley::shell {

// The list of the account's other logins.
class SessionManagerWindow
{
public:
    virtual ~SessionManagerWindow() = default;
    // The window exists (it is made by showWindow() and gone once closed).
    virtual bool isAvailable() = 0;
    virtual void showWindow() = 0;
    virtual void closeWindow() {}
    // Reads the status choice and the show-again box from the settings.
    virtual void loadSetting() = 0;
    virtual void removeAllList() = 0;
    // One other login; `typeName` is the localized "TypePC", "TypeMobile" or "TypeWeb".
    virtual void addList(const QString &sessionKey, const QString &mediaType, const QString &equipType,
                         const QString &langOS, const QString &displayName, const QString &typeName) = 0;
    virtual void reloadSessionList() = 0;
};

} // namespace parley::shell
