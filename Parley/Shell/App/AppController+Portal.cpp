// The portal links (Shell/Web/PortalLinks) are the controller's: the
// operations keep their names here and forward to them, and the links ask
// the rest of the shell through AppControllerPortalShell.
#include "AppController.h"

#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Web/PortalLinks.h"

namespace parley::shell {

// What the portal links ask of the shell, answered by the controller.
class AppControllerPortalShell final : public PortalLinks::Shell
{
public:
    explicit AppControllerPortalShell(AppController &controller) : c(controller) {}

    MainWindow *mainWindow() const override { return c.mMainWindow; }
    bool isSignedIn() const override { return c.loginStatus(); }
    QString currentUserID() const override { return c.mCurrentUserID; }
    int mailCount() const override { return c.mMailCount; }
    bool isVelaNew() const override { return c.mVelaNew; }
    bool isOrchardNew() const override { return c.mOrchardNew; }
    void setVelaNew(bool isNew) override { c.setVelaNew(isNew); }
    void setOrchardNew(bool isNew) override { c.setOrchardNew(isNew); }
    void setMiniNookNew(bool isNew) override { c.setMiniNookNew(isNew); }

private:
    AppController &c;
};

void AppController::makePortalLinks()
{
    mPortalShell = std::make_unique<AppControllerPortalShell>(*this);
    mPortal = std::make_unique<PortalLinks>(mShellWindows, *mPortalShell);
}

void AppController::connectPortalControls() { mPortal->connectControls(mMainWindow); }

void AppController::gotoVelaAction() { mPortal->gotoVelaAction(); }
void AppController::gotoOrchardAction() { mPortal->gotoOrchardAction(); }
void AppController::gotoHomeAction() { mPortal->gotoHomeAction(); }
void AppController::openParleyMininookAction() { mPortal->openParleyMininookAction(); }
void AppController::showVelaMail() { mPortal->showVelaMail(); }
void AppController::showVelaMemo() { mPortal->showVelaMemo(); }
void AppController::showConfirmMail() { mPortal->showConfirmMail(); }
PrefsController &AppController::prefsForCurrentUser() { return mPortal->prefsForCurrentUser(); }

} // namespace parley::shell
