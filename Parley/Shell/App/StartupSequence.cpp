/*
 * Runs the messenger's start-up once on the main thread, driving the sign-in flow, session,
 * connectivity test, plug-in host and notice hub given as Parts, and asking the Shell for the main
 * window and for termination. run() stops early when the system check fails or when preparing the
 * folder has forced a quit. The application folder is prepared before the login view is filled.
 * When emoticons or the message box must be copied, that work runs as a BackgroundJob and the
 * plug-in list is read only in its completion callback; otherwise it is read at once. The
 * destructor waits on that job.
 */
#include "StartupSequence.h"

#include "ApplicationFolders.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/KCStatusView.h"
#include "Shell/Windows/MessageWindowManager.h"
#include "Shell/Windows/PlugInManager.h"
#include "Shell/Windows/TransferController.h"
#include "Shell/Windows/UpdateManager.h"

#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Notices/NoticeHub.h"
#include "Shell/PlugIns/PlugInHost.h"
#include "Shell/SignIn/AccountSession.h"
#include "Shell/SignIn/ConnectivityTest.h"
#include "Shell/SignIn/DomainSheet.h"
#include "Shell/SignIn/LoginView.h"
#include "Shell/SignIn/SignInFlow.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "FileTransfer/PLP2PSessionManager.h"
#include "KCAlertPresenter.h"
#include "KCMenuButton.h"
#include "KCResourceDirectory.h"
#include "Log.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLUtils.h"
#include "Utils/PrefsManager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <memory>

namespace parley::shell {

namespace {

using parley::localized::text;

using parley::userdefaults::defaults;

} // namespace

// Keeps references to windows, shell and the Parts' members, so all of them must outlive the
// sequence.
StartupSequence::StartupSequence(ShellWindows &windows, Shell &shell, Parts parts,
                                 const QString &resourceDirectory, bool installsCoreServices)
    : mShellWindows(windows), mShell(shell), mParts(parts), mResourceDirectory(resourceDirectory),
      mInstallsCoreServices(installsCoreServices)
{
}

StartupSequence::~StartupSequence() { mFolderWork.wait(); }

void StartupSequence::run()
{
    // Plug-ins left from an earlier run quit.
    mParts.plugIns.postQuitPlugInProcess();
    // Both start before the system check, so they are begun even when that check fails and the
    // program quits.
    mParts.connectivity.checkNetworkStatus();
    mShellWindows.updateManager().checkVersion();

    // On failure the sign-in flow is marked force-quit before the shell terminates, and nothing of
    // the login view is set up.
    if (!KCCheckSystemVersion()) {
        KCAlertRequest request;
        request.key = QStringLiteral("InvalidOSVersion");
        request.title = text("Alert");
        request.message = text("InvalidOSVersion");
        request.buttons = {text("Quit")};
        request.style = KCAlertRequest::Style::Critical;
        KCAlerts().ask(request);
        mParts.signIn.forceQuit();
        mShell.terminate();
        return;
    }

    // This can end in terminateForComponents(); the isQuitForced() check keeps run() from filling
    // the login view of a quitting program.
    initializeApplicationFolder();
    if (mParts.signIn.isQuitForced())
        return;

    MainWindow *window = mShell.mainWindow();
    LoginView *login = window->loginView();
    window->setWindowTitle(text("ParleyTitle"));
    const QByteArray frame = defaults().dataForKey(QLatin1String(kWindowFrameKey));
    // An empty stored frame leaves the window's default geometry.
    if (!frame.isEmpty())
        window->restoreGeometry(frame);
    // Only a non-null status menu is attached to the my-status button.
    if (QMenu *statusMenu = mShellWindows.statusView().menu())
        window->buddyView()->myStatusButton->setPopupMenu(statusMenu);

    window->showLoginView();
    mParts.signIn.buildDomainMenuItem();
    mParts.signIn.buildLocalizedString();
    login->selectTab(LoginView::FormTab);
    mParts.signIn.domainSheet()->resetDataAction();

    login->loginButton->setEnabled(false);
    window->buddyView()->sessionMgrButton->hide();

    // The transfer window and the memo windows' manager exist from now on.
    mShellWindows.transferController();
    mShellWindows.messageWindowManager();

    removePreLoginStore();

    const QVariant viewSessionManager = defaults().objectForKey(QStringLiteral("viewSessionManager"));
    // Unset means a first run: true is stored and both receive true; otherwise both receive the
    // stored value, so a stored false gives false to each.
    if (!viewSessionManager.isValid()) {
        defaults().setBool(true, QStringLiteral("viewSessionManager"));
        PLMyInfoManager::sharedManager().setIsAutoViewSessionManager(true);
        mShell.setSessionManagerFirstLogin(true);
    } else {
        PLMyInfoManager::sharedManager().setIsAutoViewSessionManager(viewSessionManager.toBool());
        mShell.setSessionManagerFirstLogin(viewSessionManager.toBool());
    }

    const QString accountName = defaults().stringForKey(QStringLiteral("accountname"));
    const QString accountDomain = defaults().stringForKey(QStringLiteral("accountDomain"));
    // The domain is restored only together with a non-empty account name.
    if (!accountName.isEmpty()) {
        login->idField->setText(accountName);
        if (!accountDomain.isEmpty()) {
            if (login->usesDomainMenu()) {
                QComboBox *combo = login->domainComboButton;
                // An unknown saved domain goes before the last menu item, so that item stays last;
                // qMax gives index 0 for an empty menu. With 3 items it is inserted at index 2.
                if (combo->findText(accountDomain) < 0)
                    combo->insertItem(qMax(0, combo->count() - 1), accountDomain);
                combo->setCurrentIndex(combo->findText(accountDomain));
            } else {
                login->domainNameField->setText(accountDomain);
            }
        }
    }

    // Tests built without core services skip setting the P2P port.
    if (mInstallsCoreServices)
        PLP2PSessionManager::sharedManager().setP2pPortNo(PrefsManager::firewall_P2PPort());

    mParts.notices.resetOTPPrompt();
    // The same preference decides at the end whether auto-login starts.
    login->autoLoginButton->setChecked(PrefsManager::pref_IsAutoLogin());

    // A proxy is set only when enabled and a server is named; the port is looked up for the chosen
    // mode.
    if (PrefsManager::firewall_IsUseProxy() && !PrefsManager::firewall_ProxyServer().isEmpty()) {
        const int mode = PrefsManager::firewall_ProxyMode();
        mParts.session.setProxyMode(mode, PrefsManager::firewall_ProxyServer(), PrefsManager::firewall_ProxyPort(mode),
                               PrefsManager::firewall_ProxyUser(), PrefsManager::firewall_ProxyPass());
    }

    // The window is shown before any auto-login starts.
    window->show();
    if (PrefsManager::pref_IsAutoLogin())
        mParts.signIn.autoLoginAction();
}

void StartupSequence::initializeApplicationFolder()
{
    // Only a null directory falls back to KCResourceDirectory(); an empty non-null one is used as
    // given.
    const QString resources = mResourceDirectory.isNull() ? KCResourceDirectory() : mResourceDirectory;
    // Shared so the background work and its callback keep the folders alive after this method
    // returns.
    auto folders = std::make_shared<ApplicationFolders>(PLAppSupportPath(), resources);
    const ApplicationFolders::Plan plan = folders->prepare();
    // Missing components end the program before any plug-in is loaded.
    if (plan.result == ApplicationFolders::Result::ComponentsMissing) {
        terminateForComponents();
        return;
    }
    // Nothing to copy: the plug-in list is read right away.
    if (!plan.install && !folders->emoticonsMissing()) {
        mShellWindows.plugInManager().loadPlugInFromLocal(folders->plugInListPath());
        mParts.plugIns.plugInListLoaded();
        return;
    }
    // The copies can be tens of megabytes: they run beside the event loop,
    // and the plug-in list is read once they are done (a quick sign-in on a
    // busy machine can complete before that).
    // Waited for by the destructor: the copies go into the support folder.
    mFolderWork = BackgroundJob::run(
        this,
        [folders, plan] {
            // Emoticons are copied whichever condition led here; the result is true only when an
            // install was planned and succeeded.
            folders->copyEmoticons();
            return plan.install && folders->installMessageBox();
        },
        [this, folders, plan](bool installed) {
            // The version is recorded only after a successful install; the plug-in list is then
            // read as on the quick path.
            if (installed)
                folders->recordMessageBox(plan.version);
            mShellWindows.plugInManager().loadPlugInFromLocal(folders->plugInListPath());
            mParts.plugIns.plugInListLoaded();
        });
}

void StartupSequence::removePreLoginStore()
{
    // Built with a null resource directory; only the support path is passed.
    ApplicationFolders folders(PLAppSupportPath(), QString());
    // A failed removal is only logged, and the caller carries on.
    if (!folders.removePreLoginStore())
        plLog(QStringLiteral("can not delete the message box's pre-login store"));
}

void StartupSequence::terminateForComponents()
{
    KCAlertRequest request;
    request.key = QStringLiteral("ComponentsIsNotExist");
    request.title = text("ExecuteError");
    request.message = text("ComponentsIsNotExist");
    request.style = KCAlertRequest::Style::Critical;
    KCAlerts().ask(request);
    // As in run()'s system check, forceQuit() comes first so run() sees isQuitForced() and stops,
    // then the shell terminates.
    mParts.signIn.forceQuit();
    mShell.terminate();
}

} // namespace parley::shell
