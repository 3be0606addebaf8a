// The main window and the core's managers, quit and the child windows.
#include "AppController.h"
#include "StartupSequence.h"
#include "LastWindowFrame.h"

#include "Shell/MainWindow/AboutBox.h"
#include "Shell/Web/PortalLinks.h"
#include "Shell/MainWindow/BuddyView.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "Shell/SignIn/ConnectivityTest.h"
#include "FileTransfer/PLCookieManager.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "FileTransfer/PLMailTransferManager.h"
#include "FileTransfer/PLP2PSessionManager.h"
#include "DistributedNotificationCenter.h"
#include "KCAlertPresenter.h"
#include "KCDialogAlertPresenter.h"
#include "KCWindowFront.h"
#include "Shell/SignIn/LoginView.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/MessageWindowManager.h"
#include "Shell/Windows/TransferController.h"
#include "Shell/Notices/TrayDockManager.h"
#include "MessengerInstance.h"
#include "Log.h"
#include "Shell/MainWindow/MainWindow.h"
#include "NotificationCenter.h"
#include "Sessions/PLEncrypUtil.h"
#include "Sessions/PLManagerRegistry.h"
#include "Sessions/PLParleySession.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLUtils.h"
#include "Utils/PrefsManager.h"

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QDialog>
#include <QEventLoop>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace parley::shell {

namespace {

using parley::localized::text;

using parley::userdefaults::defaults;

} // namespace

void AppController::buildMainWindow()
{
    mMainWindow = new MainWindow(mShellWindows);
    mMainWindowFrame = std::make_unique<LastWindowFrame>(mMainWindow);
    mSignIn->connectLoginView(mMainWindow);

    connect(mMainWindow->aboutAction, &QAction::triggered, this, &AppController::openAboutBox);
    connect(mMainWindow->quitAction, &QAction::triggered, mSignIn.get(), &SignInFlow::closeAction);
    connect(mMainWindow->logoutAction, &QAction::triggered, mSignIn.get(), &SignInFlow::logoutAction);
    connect(mMainWindow->transferAction, &QAction::triggered, this, &AppController::openTransfer);
    connect(mMainWindow->mainWindowAction, &QAction::triggered, this, &AppController::applicationShouldHandleReopen);
    connect(mMainWindow->preferencesAction, &QAction::triggered, this, [this] {
        PrefsController &prefs = mShellWindows.prefsController();
        if (loginStatus())
            prefs.setUserID(mSignIn->fullUserID());
        prefs.showWindow();
    });

    connectPlugInControls();
    mPortal->connectControls(mMainWindow);
}

void AppController::awakeFromNib() { mStartup->run(); }

void AppController::installCoreServices()
{
    // The crypto glue and the managers the sessions reach through the registry.
    PLEncrypUtil::install();
    // The peer-to-peer listener opens once, on the port of the settings.
    const int p2pPort = PrefsManager::firewall_P2PPort();
    if (p2pPort > 0 && p2pPort <= 0xFFFF)
        PLP2PSessionManager::setDefaultListenPort(quint16(p2pPort));
    PLChatSessionManager &chat = PLChatSessionManager::sharedManager();
    PLFileTransferManager &files = PLFileTransferManager::sharedManager();
    files.setChatSessionManager(&chat);
    chat.setFileTransferManager(&files);
    PLManagerRegistry::setChatSessionManager(&chat);
    PLManagerRegistry::setCookieManager(&PLCookieManager::sharedManager());
    PLManagerRegistry::setP2PSessionManager(&PLP2PSessionManager::sharedManager());
    PLManagerRegistry::setFileTransferManager(&files);
    PLManagerRegistry::setMailTransferManager(&PLMailTransferManager::sharedManager());
    if (mSession->facade())
        files.setSession(mSession->facade());
}

void AppController::uninstallCoreServices()
{
    PLFileTransferManager::sharedManager().setSession(static_cast<PLParleySession *>(nullptr));
    PLManagerRegistry::setChatSessionManager(nullptr);
    PLManagerRegistry::setCookieManager(nullptr);
    PLManagerRegistry::setP2PSessionManager(nullptr);
    PLManagerRegistry::setFileTransferManager(nullptr);
    PLManagerRegistry::setMailTransferManager(nullptr);
}

// Quit.

void AppController::terminate()
{
    // One question at a time; a SIGTERM that came while it was up ends the
    // program whatever its answer.
    if (!mSignIn->beginQuitQuestion())
        return;
    const bool agreed = applicationShouldTerminate() || mSignIn->isQuitForced();
    if (agreed) {
        applicationWillTerminate();
        if (mOptions.quitApplication)
            mOptions.quitApplication();
        else
            // exit(), not quit(): quit() first asks every window to close
            // and gives up when one refuses, as the main window does (it
            // hides). Queued: at start-up the event loop is not running yet.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
                                      Qt::QueuedConnection);
    }
    mSignIn->endQuitQuestion();
}

bool AppController::askToQuit()
{
    // One question at a time: the quit asked for while one is up waits for its answer.
    if (!mSignIn->beginQuitQuestion())
        return false;
    const bool agreed = applicationShouldTerminate();
    if (agreed)
        mSignIn->agreeToQuit();
    mSignIn->endQuitQuestion();
    if (mSignIn->isQuitForced()) {
        // The desktop session ended while it was up: the program ends now,
        // without waiting for the server.
        terminate();
        return false;
    }
    return agreed;
}

void AppController::terminateWithoutAsking()
{
    // The desktop session is ending: no dialog waits for an answer. The
    // ones up are ended (their questions answer Cancel); the quit question,
    // when it is one of them, then finds the quit forced.
    if (mSignIn->forceQuit()) {
        closeModalDialogs();
        return;
    }
    terminate();
    closeModalDialogs();
}

void AppController::closeModalDialogs()
{
    // Innermost first; bounded, in case a dialog will not end.
    for (int pass = 0; pass < 16; ++pass) {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        dialog->reject();
        dialog->hide();
    }
}

bool AppController::applicationShouldTerminate()
{
    // The program's own alerts and questions are no windows the user would
    // lose: the quit asks only over windows the user works in, signed in or
    // not (a lost line leaves a memo being written open).
    if (mSignIn->isQuitForced() || mSignIn->isQuitAgreed() || !hasChildWindows(false))
        return true;
    KCAlertRequest request;
    request.key = QStringLiteral("AlertQuitMessage");
    request.title = text("Parley");
    request.message = text("AlertQuitMessage");
    request.buttons = {text("OK"), text("Cancel")};
    request.cancelButton = 1;
    mQuitQuestionUp = true;
    const bool agreed = KCAlerts().ask(request).button == 0;
    mQuitQuestionUp = false;
    return agreed;
}

void AppController::applicationWillTerminate()
{
    if (lifecycle().isQuitting())
        return;
    // The preferences window saves while the line is still there; signed
    // out, what it could not save is told while the program still shows it.
    mShellWindows.prefsController().closeAtQuit(!mSignIn->isQuitForced());
    const bool signedIn = loginStatus();
    // Nothing signs in or alerts any more (and this runs once).
    mSignIn->quit();
    // Nothing that completes during the quit (a sign-in, say) starts a plug-in.
    mShellWindows.plugInManager().stopLaunching();
    if (mMainWindow)
        defaults().setData(mMainWindow->saveGeometry(), QLatin1String(StartupSequence::kWindowFrameKey));
    mShellWindows.bridgePage().removeBridgeFile();
    quitPlugIns();
    if (signedIn)
        mSignIn->leaveAtQuit();
    leaveTheDesktop();
    // Also the LOUT of a sign-out just before (one during the quit's wait
    // for the server's acknowledgement quits at once).
    waitForSignOutWritten();
    // The settings are on disk when the program ends, however it ends.
    defaults().synchronize();
}

void AppController::writeAtExitWithoutQuit()
{
    const QByteArray frame = mMainWindowFrame ? mMainWindowFrame->frame() : QByteArray();
    if (!frame.isEmpty())
        defaults().setData(frame, QLatin1String(StartupSequence::kWindowFrameKey));
    mPlugIns->finishRecordsOnDisk();
    defaults().synchronize();
}

void AppController::leaveTheDesktop()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->hide();
    if (mDockManager && mDockManager->trayIcon())
        mDockManager->trayIcon()->hide();
    // A launch from now on starts a messenger of its own, which waits for
    // this process to end before it uses the home (MessengerHomeLock): what
    // is written from here on (the settings, the records the box has not
    // filed) is this process's alone. Quitting is said on the home first,
    // so that a launch that finds the bus name gone also finds it there
    // (one on another desktop session waits as well).
    if (mOptions.leavingHome)
        mOptions.leavingHome();
    plugInCenter().unregisterServiceName(QLatin1String(MessengerInstance::kBusName));
}

void AppController::waitForSignOutWritten()
{
    PLParleySession *facade = mSession->facade();
    if (!facade || !facade->isSignOutInProgress())
        return;
    // The LOUT is written by the event loop that quitting is about to end;
    // the facade bounds its own wait, the timer only guards against a
    // facade that never says.
    QEventLoop loop;
    QObject::connect(facade, &PLParleySession::signOutFinished, &loop, &QEventLoop::quit);
    QTimer::singleShot(facade->signOutWaitMs() + 1000, &loop, &QEventLoop::quit);
    if (facade->isSignOutInProgress())
        loop.exec();
}

bool AppController::applicationShouldHandleReopen()
{
    if (mMainWindow) {
        KCShowWindowInFront(mMainWindow);
        mMainWindow->activateWindow();
    }
    mShellWindows.chatManager().activeNewMessageChatRoom();
    return true;
}

MessengerInstance::Answer AppController::secondLaunch(const QString &userID)
{
    // The window brought forward would stand over the question whose OK
    // ends the program: the question is what the user has to see.
    if (mQuitQuestionUp) {
        KCAlerts().raise(QStringLiteral("AlertQuitMessage"));
        return MessengerInstance::Answer::AskingToQuit;
    }
    applicationShouldHandleReopen();
    if (userID.isEmpty())
        return MessengerInstance::Answer::Shown;
    if (mCurrentUserID.isEmpty()) {
        // The form may hold this account with its password typed: keep it.
        if (mSignIn->fullUserID().compare(userID, Qt::CaseInsensitive) != 0)
            mSignIn->prefillAccount(userID, QString());
        return MessengerInstance::Answer::Shown;
    }
    if (mCurrentUserID.compare(userID, Qt::CaseInsensitive) == 0)
        return MessengerInstance::Answer::Shown;
    // Not waited for: the second launch is waiting for this call's answer.
    KCAlertRequest request;
    request.key = QStringLiteral("AnotherAccountRuns");
    request.title = text("Parley");
    request.message = text("AnotherAccountRuns").arg(mCurrentUserID, userID);
    request.parent = mMainWindow;
    KCAlerts().show(request);
    return MessengerInstance::Answer::Shown;
}

void AppController::openAboutBox()
{
    const QPointer<AppController> self(this);
    AboutBox::sharedBox([self] { return self && self->loginStatus(); })->showWindow();
}

void AppController::openTransfer() { mShellWindows.transferController().showWindow(); }

// Child windows.

namespace {

// Qt's own tray icon is a top-level widget where the desktop's tray embeds
// windows: it is no window of the messenger's and lives as long as it.
bool isTrayIconWindow(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::BypassWindowManagerHint)
        || window->inherits("QSystemTrayIconSys")
        || window->objectName() == QLatin1String("QSystemTrayIconSys");
}

// `toasters`: the notices, which are not child windows either; nor, unless
// `alerts`, the program's own alerts and questions.
bool isChildWindow(const QWidget *window, const QWidget *mainWindow, ToasterManager &toasters, bool alerts = true)
{
    if (!window->isWindow() || !window->isVisible() || window == mainWindow || isTrayIconWindow(window))
        return false;
    if (!alerts && KCDialogAlertPresenter::isAlert(window))
        return false;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        break;
    }
    return !toasters.isToastWindow(window);
}

} // namespace

bool AppController::isExistVisibleChildWindows() const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [&](const QWidget *w) { return closesAtSignOut(w); });
}

bool AppController::closesAtSignOut(const QWidget *window) const
{
    // A memo being written through a lost line stays (its sending held),
    // and so does a chat whose text was typed for the room the line took.
    return isChildWindow(window, mMainWindow, mShellWindows.toasterManager())
        && !mShellWindows.messageWindowManager().isHeldOpen(window)
        && !mShellWindows.chatManager().isKeptOpen(window);
}

bool AppController::hasChildWindows(bool alerts) const
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    ToasterManager &toasters = mShellWindows.toasterManager();
    return std::any_of(windows.begin(), windows.end(),
                       [&](const QWidget *w) { return isChildWindow(w, mMainWindow, toasters, alerts); });
}

void AppController::closeAllChildWindows()
{
    // The transfer window holding transfers goes with them, not with the
    // other windows: a lost line keeps them (it stays, its rows going on),
    // and the sign-out that ends them closes it. It still counts among the
    // windows a sign-out asks over (closesAtSignOut).
    const TransferController &transfers = mShellWindows.transferController();
    // A window may refuse to close; the passes are bounded.
    for (int pass = 0; pass < 16; ++pass) {
        bool restart = false;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (!closesAtSignOut(window) || transfers.isKeptOpen(window))
                continue;
            auto *dialog = qobject_cast<QDialog *>(window);
            if (dialog && dialog->windowModality() == Qt::WindowModal) {
                // A sheet is ended directly, and the walk starts again.
                dialog->reject();
                restart = true;
                break;
            }
            window->close();
        }
        if (!restart)
            return;
    }
}

} // namespace parley::shell
