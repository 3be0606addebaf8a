/*
 * Connects the main window's portal buttons and menu actions to the bridge page and clears the
 * shell's "new" marks for the pages opened. The Vela and Orchard actions read their mark before
 * clearing it, because the mark chooses the page. The home action first checks whether the account
 * can have a personal page; if it cannot, the action offers the preferences' Orchard pane instead.
 * Every action asks ShellWindows for the bridge page at the moment it fires.
 */
#include "PortalLinks.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "KCAlertPresenter.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/PrefsController.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QAction>
#include <QPointer>
#include <QToolButton>

namespace parley::shell {

namespace {

using parley::localized::text;

} // namespace

PortalLinks::PortalLinks(ShellWindows &windows, Shell &shell) : mShellWindows(windows), mShell(shell) {}

PortalLinks::~PortalLinks() = default;

void PortalLinks::connectControls(MainWindow *w)
{
    BuddyView *view = w->buddyView();
    connect(view->mailButton, &QToolButton::clicked, this, &PortalLinks::showVelaMail);
    connect(view->memoButton, &QToolButton::clicked, this, &PortalLinks::showVelaMemo);
    connect(view->velaButton, &QToolButton::clicked, this, &PortalLinks::gotoVelaAction);
    connect(view->orchardButton, &QToolButton::clicked, this, &PortalLinks::gotoOrchardAction);
    connect(view->homeButton, &QToolButton::clicked, this, &PortalLinks::gotoHomeAction);

    // Binds a BridgePage member function to an action; the bridge page is looked up when the
    // action fires, not when it is connected.
    const auto page = [this](QAction *action, void (BridgePage::*show)()) {
        connect(action, &QAction::triggered, this, [this, show] { (mShellWindows.bridgePage().*show)(); });
    };
    page(w->parleyHomeAction, &BridgePage::showParleyHome);
    page(w->parleyFAQAction, &BridgePage::showParleyFAQ);
    page(w->parleyHottipAction, &BridgePage::showParleyHottip);
    page(w->parleyHelpAction, &BridgePage::showParleyHelp);
    page(w->velaComHomeAction, &BridgePage::showVelaVelaComHome);
    page(w->orchardHomeAction, &BridgePage::showVelaOrchardHome);
    connect(w->parleyMininookAction, &QAction::triggered, this, &PortalLinks::openParleyMininookAction);
}

void PortalLinks::gotoVelaAction()
{
    // The mark tells the portal to open on its news.
    mShellWindows.bridgePage().showVelaMainHomepage(mShell.isVelaNew());
    // The mark is cleared only after the call, since the call reads it to pick G104 or G094.
    mShell.setVelaNew(false);
}

// As for Vela: the mark picks D008 or D007 and is cleared afterwards.
void PortalLinks::gotoOrchardAction()
{
    mShellWindows.bridgePage().showOrchardMainHomepage(mShell.isOrchardNew());
    mShell.setOrchardNew(false);
}

void PortalLinks::gotoHomeAction()
{
    // An account of login type "N" has a personal page only through a linked
    // sister-service account.
    if (!PLMyInfoManager::sharedManager().loginType() && !PrefsManager::orchard_Islinked()) {
        KCAlertRequest request;
        request.key = QStringLiteral("ParleyMiniNookAlert");
        request.title = text("ParleyMiniNook");
        request.message = text("ParleyMiniNookAlert");
        request.buttons = {text("OK"), text("Cancel")};
        request.cancelButton = 1;
        request.parent = mShell.mainWindow();
        // The alert answers later, so a QPointer guards against PortalLinks being destroyed first;
        // only the first button (OK) opens the preferences on the Orchard pane.
        QPointer<PortalLinks> self(this);
        KCAlerts().show(request, [self](const KCAlertAnswer &answer) {
            if (!self || answer.button != 0)
                return;
            PrefsController &prefs = self->prefsForCurrentUser();
            prefs.showOrchardPane();
            prefs.showWindow();
        });
        return;
    }
    // Otherwise the user's own home opens and the mininook mark is cleared.
    mShellWindows.bridgePage().showMyMininook();
    mShell.setMiniNookNew(false);
}

void PortalLinks::openParleyMininookAction()
{
    // The same mininook mark as the home button's is cleared here.
    mShellWindows.bridgePage().showParleyMininook();
    mShell.setMiniNookNew(false);
}

PrefsController &PortalLinks::prefsForCurrentUser()
{
    PrefsController &prefs = mShellWindows.prefsController();
    // The user ID is set only when signed in; otherwise the controller keeps whatever user it
    // already had.
    if (mShell.isSignedIn())
        prefs.setUserID(mShell.currentUserID());
    return prefs;
}

// Any unread mail (a count above zero) passes true, which picks the G125 mail code.
void PortalLinks::showVelaMail() { mShellWindows.bridgePage().showVelaMail(mShell.mailCount() > 0); }

void PortalLinks::showVelaMemo() { mShellWindows.bridgePage().showVelaMemo(); }

void PortalLinks::showConfirmMail() { mShellWindows.bridgePage().showConfirmMail(); }

} // namespace parley::shell
