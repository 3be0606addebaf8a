#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QString>

namespace parley::shell {

// The preferences window.
class PrefsController
{
public:
    virtual ~PrefsController() = default;
    virtual void showWindow() = 0;
    // The window is open now.
    virtual bool isWindowVisible() = 0;
    virtual void close() = 0;
    // Closes it as the program quits (saving while the line is still
    // there); what it could not save is told in an alert waited for when
    // `mayWait`, else in the log.
    virtual void closeAtQuit(bool mayWait)
    {
        Q_UNUSED(mayWait);
        close();
    }
    // The full ID of the account whose settings the window shows.
    virtual void setUserID(const QString &userID) = 0;
    // Reloads every pane from the stored settings.
    virtual void readPreferences() = 0;
    // Brings the message pane or the notification pane forward.
    virtual void showMessagePane() {}
    virtual void showNotificationPane() {}
    // Brings forward the pane that links the portal ID.
    virtual void showVelaComPane() {}
    // Brings forward the general pane (the nickname) or the sister service's pane.
    virtual void showGeneralPane() {}
    virtual void showOrchardPane() {}
};

} // namespace parley::shell
