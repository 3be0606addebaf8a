#pragma once

// The portal's links: the buddy view's portal buttons (mail, memo, portal,
// sister service, personal page), the Help menu's pages and the portal's
// mail, memo and read-confirmation pages, all opened through the bridge
// page, with the news marks they clear. The application controller owns it
// and keeps the operations' names; what it needs of the rest of the shell it
// asks through PortalLinks::Shell.

#include <QObject>
#include <QString>

namespace parley::shell {

class MainWindow;
class PrefsController;
class ShellWindows;

class PortalLinks final : public QObject
{
    Q_OBJECT

public:
    // What the links ask of the shell; every call is made on the main thread.
    class Shell
    {
    public:
        virtual ~Shell() = default;
        // The main window, or null once it is gone.
        virtual MainWindow *mainWindow() const = 0;
        virtual bool isSignedIn() const = 0;
        virtual QString currentUserID() const = 0;
        // Unread mail (the mail page opens on it).
        virtual int mailCount() const = 0;
        // The news marks of the portal, the sister service and the personal page.
        virtual bool isVelaNew() const = 0;
        virtual bool isOrchardNew() const = 0;
        virtual void setVelaNew(bool isNew) = 0;
        virtual void setOrchardNew(bool isNew) = 0;
        virtual void setMiniNookNew(bool isNew) = 0;
    };

    PortalLinks(ShellWindows &windows, Shell &shell);
    ~PortalLinks() override;

    // The portal buttons of `window`'s buddy view and its Help menu's pages.
    void connectControls(MainWindow *window);

    void gotoVelaAction();
    void gotoOrchardAction();
    void gotoHomeAction();
    void openParleyMininookAction();
    // The portal's mail, memo and read-confirmation pages.
    void showVelaMail();
    void showVelaMemo();
    void showConfirmMail();
    // The preferences window bound to the signed-in user, keeping what is
    // being edited in it when it is open for that user already.
    PrefsController &prefsForCurrentUser();

private:

    ShellWindows &mShellWindows;
    Shell &mShell;
};

} // namespace parley::shell
