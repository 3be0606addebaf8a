/*
 * Builds and tears down the shell's controller. Test hooks in Options replace the account session,
 * connectivity check, scheduler, random source and plug-in bus; otherwise the controller creates
 * and owns its own. The sign-in flow, notice hub, plug-in host, start-up sequence and portal links
 * are built in dependency order, each handed this controller as the shell it calls back.
 * Notifications from the core and from plug-ins are routed to the controller or to one of those
 * parts. The file also keeps the own status title, the mail and memo counters, and thin forwards
 * to the shell's windows.
 */
#include "AppController.h"

#include "ChatLogUploads.h"
#include "LastWindowFrame.h"
#include "MessengerInstance.h"

#include "Shell/MainWindow/BuddyView.h"
#include "Shell/SignIn/ConnectivityTest.h"
#include "DesktopNotifications.h"
#include "Shell/Idle/IdleSource.h"
#include "Shell/Notices/ToasterWindowManager.h"
#include "Shell/Notices/TrayDockManager.h"
#include "Utils/KCShellHooks.h"
#include "DistributedNotificationCenter.h"
#include "Shell/SignIn/FacadeAccountSession.h"
#include "GlobalDefaults.h"
#include "ImageRegistry.h"
#include "KCAlertPresenter.h"
#include "Shell/SignIn/KCCertAlertWindow.h"
#include "KCMenuButton.h"
#include "Shell/SignIn/LoginView.h"
#include "Shell/MainWindow/MainWindow.h"
#include "NotificationCenter.h"
#include "Shell/PlugIns/MessageBoxRecordQueue.h"
#include "NotificationNames.h"
#include "Utils/PLSystemPowerNotificationManager.h"
#include "PlugInNotifications.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLUtils.h"
#include "Utils/PrefsManager.h"

#include "Log.h"

#include <QCoreApplication>
#include <QLabel>
#include <QToolButton>

#include <cstdlib>
#include <ctime>

namespace parley::shell {

namespace {

// The bus name is claimed in the constructor and released again by the destructor and by
// leaveTheDesktop.
const char *const kMessengerBusName = MessengerInstance::kBusName;
// Mail and memo counts are clamped to 0..999. For example, setMailCount(1200) stores 999, and
// setMemoCount(-1) stores 0.
constexpr int kCountLimit = 999;

} // namespace

AppController::AppController(ShellWindows &windows, Options options)
    : mShellWindows(windows), mOptions(std::move(options))
{
    // The global defaults are registered before anything below reads a preference.
    initialize();

    mCurrentLang = KCCurrentLanguage();
    std::srand(unsigned(std::time(nullptr)));
    // rand is seeded above, so the default source differs between launches; an injected source
    // replaces it.
    mRandom = mOptions.random ? mOptions.random : [] { return std::rand(); };

    // An injected session is borrowed. Otherwise mOwnedSession keeps it alive, and mSession points
    // at the one in use either way. The two blocks below follow the same rule.
    if (mOptions.session) {
        mSession = mOptions.session;
    } else {
        mOwnedSession = std::make_unique<FacadeAccountSession>();
        mSession = mOwnedSession.get();
    }
    if (mOptions.connectivity) {
        mConnectivity = mOptions.connectivity;
    } else {
        mOwnedConnectivity = std::make_unique<NetManagerConnectivity>();
        mConnectivity = mOwnedConnectivity.get();
    }
    if (mOptions.scheduler) {
        mScheduler = mOptions.scheduler;
    } else {
        mOwnedScheduler = std::make_unique<TimerScheduler>(mOptions.timeScale);
        mScheduler = mOwnedScheduler.get();
    }
    // The parts, each given what it asks of the rest of the shell (this controller).
    mSignIn = std::make_unique<SignInFlow>(mShellWindows, static_cast<SignInShell &>(*this), *mSession, *mConnectivity,
                                           *mScheduler, [this] { return mRandom(); });
    // The notice hub takes the sign-in flow by reference, so it must be built after mSignIn.
    mNotices = std::make_unique<NoticeHub>(mShellWindows, static_cast<NoticeHub::Shell &>(*this), *mSignIn, *mSession);

    // The shell the core asks for, the current user and the certificate alert.
    PLShellServices::setShared(this);
    PrefsManager::setCurrentUserProvider(this);
    // A positive timeout from the options wins; zero or less falls back to the alert's own
    // default.
    mCertAlert = std::make_unique<KCCertAlertWindow>(mOptions.certAlertTimeout > 0 ? mOptions.certAlertTimeout
                                                                                   : PLCertAlert::kTimeoutSeconds);
    PLCertAlert::setShared(mCertAlert.get());
    // Core services are installed only on request, and the destructor uninstalls them under the
    // same flag.
    if (mOptions.installCoreServices)
        installCoreServices();

    // Observers are registered before mPlugIns exists. The plug-in handlers check the pointer at
    // delivery, so a notice that arrives before the host is built is dropped.
    registerObservers();
    mPlugIns = makePlugInHost();
    // The start-up sequence holds references to every part listed, so it comes after all of them.
    mStartup = std::make_unique<StartupSequence>(
        mShellWindows, static_cast<StartupSequence::Shell &>(*this),
        StartupSequence::Parts{*mSignIn, *mSession, *mConnectivity, *mPlugIns, *mNotices}, mOptions.resourceDirectory,
        mOptions.installCoreServices);
    mChatLogUploads = makeChatLogUploads();
    // A missing bus, or a name already taken, is only logged; construction continues.
    if (!plugInCenter().isConnected())
        plLog(QStringLiteral("no session bus: the plug-ins cannot reach the messenger"));
    else if (!plugInCenter().registerServiceName(QLatin1String(kMessengerBusName)))
        plLog(QStringLiteral("the bus name %1 is taken: another messenger runs").arg(QLatin1String(kMessengerBusName)));

    mPortal = std::make_unique<PortalLinks>(mShellWindows, static_cast<PortalLinks::Shell &>(*this));
    // buildMainWindow wires the sign-in flow and mPortal to the window, so both must exist
    // already.
    buildMainWindow();
    installNotices();
    // A quit that bypassed terminate, for example QCoreApplication::quit from elsewhere, still
    // gets the quit sequence. The isQuitting check keeps that sequence to a single run.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!lifecycle().isQuitting())
            applicationWillTerminate();
    });
}

// Teardown runs roughly in reverse of construction. Shared hooks are cleared only when they still
// point at this controller's objects. Start-up, notices and sign-in go last, in that order,
// because the first two hold references to the sign-in flow.
AppController::~AppController()
{
    mStartup->waitForFolderWork();
    // Plug-in observers are removed by the tokens kept in observePlugIn.
    for (quint64 token : std::as_const(mPlugInObservers))
        plugInCenter().removeObserver(token);
    mPlugIns->closeRecordQueue();
    plugInCenter().unregisterServiceName(QLatin1String(kMessengerBusName));
    mAddBuddyWidgets.clear();
    uninstallNotices();
    delete mMainWindow;
    if (PLCertAlert::shared() == mCertAlert.get())
        PLCertAlert::setShared(nullptr);
    if (&PLShellServices::shared() == this)
        PLShellServices::setShared(nullptr);
    PrefsManager::setCurrentUserProvider(nullptr);
    if (mOptions.installCoreServices)
        uninstallCoreServices();
    // Nothing signs in or out from here on: what is posted while the rest goes finds no flow.
    mStartup.reset();
    mNotices.reset();
    mSignIn.reset();
}

// The global defaults go into the standard defaults store.
void AppController::initialize() { registerGlobalDefaults(UserDefaults::standardUserDefaults()); }

MainWindow *AppController::window() const { return mMainWindow; }

MainWindow *AppController::mainWindow() const { return mMainWindow; }

// Returns null until buildMainWindow has run.
LoginView *AppController::loginView() const { return mMainWindow ? mMainWindow->loginView() : nullptr; }

DistributedNotificationCenter &AppController::plugInCenter()
{
    // The injected center, when set, replaces the process-wide default.
    return mOptions.plugInCenter ? *mOptions.plugInCenter : DistributedNotificationCenter::defaultCenter();
}

// The name is recorded and the observer is tied to this object, and the handler runs on the
// controller itself.
void AppController::observe(const char *name, void (AppController::*handler)(const Notification &))
{
    mObservedNames.append(QLatin1String(name));
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(name), nullptr,
                                                    [this, handler](const Notification &n) { (this->*handler)(n); });
}

void AppController::observe(const char *name, void (SignInFlow::*handler)(const Notification &))
{
    mObservedNames.append(QLatin1String(name));
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(name), nullptr,
                                                    [this, handler](const Notification &n) {
                                                        // The part is looked up at delivery rather than
                                                        // captured. Once the destructor resets it, a late
                                                        // notice reaches no handler.
                                                        if (mSignIn)
                                                            (mSignIn.get()->*handler)(n);
                                                    });
}

void AppController::observe(const char *name, void (NoticeHub::*handler)(const Notification &))
{
    mObservedNames.append(QLatin1String(name));
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(name), nullptr,
                                                    [this, handler](const Notification &n) {
                                                        if (mNotices)
                                                            (mNotices.get()->*handler)(n);
                                                    });
}

void AppController::observe(const char *name, void (PlugInHost::*handler)(const Notification &))
{
    mObservedNames.append(QLatin1String(name));
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(name), nullptr,
                                                    [this, handler](const Notification &n) {
                                                        if (mPlugIns)
                                                            (mPlugIns.get()->*handler)(n);
                                                    });
}

// The bus returns a token for each observer, kept so the destructor can remove it.
void AppController::observePlugIn(const char *name, void (PlugInHost::*handler)(const DistributedNotification &))
{
    mObservedPlugInNames.append(QLatin1String(name));
    mPlugInObservers.append(
        plugInCenter().addObserver(this, QLatin1String(name), [this, handler](const DistributedNotification &n) {
            if (mPlugIns)
                (mPlugIns.get()->*handler)(n);
        }));
}

// Each core notice goes to exactly one handler: on the controller, on the sign-in flow, on the
// notice hub or on the plug-in host.
void AppController::registerObservers()
{
    namespace n = notifications;
    observe(n::kChangeStatus, &AppController::changeStatus);
    observe(n::kLoginCompleted, &SignInFlow::loginCompletedNotification);
    observe(n::kLogoutCompleted, &SignInFlow::logoutCompletedNotification);
    observe(n::kMyIDLoggedInOtherPlace, &SignInFlow::myIDLoggedInOtherPlaceNotification);
    observe(n::kGroupInfoWillDownload, &AppController::groupInfoWillDownloadNotification);
    observe(n::kGroupInfoDidDownloaded, &AppController::groupInfoDidDownloadedNotification);
    observe(n::kBuddyManagerGroupUpdated, &AppController::buddyManagerGroupUpdatedNotification);
    observe(n::kBuddyManagerBuddyUpdated, &AppController::buddyManagerBuddyUpdatedNotification);
    observe(n::kBuddyManagerBuddyLoggedIn, &NoticeHub::buddyManagerBuddyLoggedNotification);
    observe(n::kBuddyManagerBuddyLogout, &AppController::buddyManagerBuddyLogoutNotification);
    observe(n::kBuddyManagerRequestedAddBuddy, &AppController::buddyManagerRequestAddBuddyReceivedNotification);
    observe(n::kBuddyStringTypeChanged, &AppController::buddyStringTypeChangedNotification);
    observe(n::kSessionConnected, &AppController::sessionConnectedNotification);
    observe(n::kSessionConnectionFailed, &SignInFlow::sessionConnectionFailedNotification);
    observe(n::kSessionClosed, &SignInFlow::sessionClosedNotification);
    observe(n::kMyNickNameChanged, &AppController::myNickNameChangedNotification);
    observe(n::kMyAlarmReceived, &NoticeHub::myAlarmNotification);
    observe(n::kBuddyAlarmReceived, &AppController::buddyAlarmNotification);
    observe(n::kPreferenceSave, &AppController::preferenceSaveNotification);
    observe(n::kOrchardMainAccountInfoReceived, &AppController::orchardMainAccountInfoReceivedNotification);
    observe(n::kOrchardNewArticleInfoReceived, &AppController::orchardNewArticleInfoReceivedNotification);
    observe(n::kUpdateManagerMainVersionChecked, &AppController::updateManagerMainVersionCheckedNotification);
    observe(n::kUpdateManagerPlugInVersionChecked, &PlugInHost::updateManagerPlugInVersionCheckedNotification);
    observe(n::kPlugInQuit, &PlugInHost::plugInQuitNotification);
    observe(n::kPlugInEnded, &PlugInHost::plugInEnded);
    observe(n::kErrorCodeReceived, &NoticeHub::errorCodeReceivedNotification);
    observe(n::kCertInitError, &NoticeHub::certificationInitErrorNotification);
    observe(n::kCertError, &NoticeHub::certificationErrorNotification);
    observe(n::kSystemWillSleep, &SignInFlow::systemWillSleepNotification);
    observe(n::kSystemWillPowerOn, &SignInFlow::systemWillPowerOnNotification);
    observe(n::kSystemHasPoweredOn, &SignInFlow::systemHasPoweredOnNotification);
    observe(n::kServerDidNotResponse, &SignInFlow::serverTimeout);
    observe(n::kSaveChatMessage, &AppController::saveChatMessage);
    observe(n::kSessionKill, &AppController::sessionKill);
    observe(n::kSessionList, &AppController::sessionList);
    observe(n::kSessionCount, &AppController::sessionCountNotification);
    observe(n::kClose, &SignInFlow::closeApplication);
    observe(n::kLogout, &SignInFlow::logoutApplication);
    observe(n::kSessionKilled, &AppController::dpsessionKilled);
    observe(n::kSessionReceiveKill, &AppController::sessionKilled);

    // Sleep and wake reach the observers above once the power manager runs.
    if (mOptions.startPowerNotifications)
        PLSystemPowerNotificationManager::start();

    observePlugIn(n::kPlugUserInfo, &PlugInHost::infoFromPlugIn);
    observePlugIn(n::kRecordFiled, &PlugInHost::recordFiled);
    observePlugIn(n::kOpenMessageBoxHelp, &PlugInHost::pluginOpenMessagBoxHelp);
    observePlugIn(n::kOpenWebChatBox, &PlugInHost::pluginOpenWebChatBox);
    observePlugIn(n::kOpenWebMemoBox, &PlugInHost::pluginOpenWebMemoBox);
}

void AppController::setStatusTitle(const QString &title, bool isSelected)
{
    // The status view and the buddy view's status field show the same title.
    mShellWindows.statusView().setTitle(title, isSelected);
    if (mMainWindow)
        mMainWindow->buddyView()->buddyStatusField->setText(title);
}

// Shell services the core asks for.

void AppController::changeStatusMainWindow(int status)
{
    // Both arrays are indexed by the server's status code, 0..5. For example, 2 shows "Busy" with
    // 32x32_busy, and 4 (on the phone) reuses the busy image.
    static const char *const titles[] = {"AppearOffline", "Online", "Busy", "Away", "OnThePhone", "OnThemeeting"};
    static const char *const images[] = {"32x32_offline", "32x32_normal", "32x32_busy",
                                         "32x32_other",   "32x32_busy",   "32x32_other"};
    // Codes outside 0..5 are ignored, leaving the shown status unchanged.
    if (status < 0 || status > 5)
        return;
    // What the server reports is shown, not sent back.
    mIsProtocolSend = false;
    if (mMainWindow)
        mMainWindow->buddyView()->setStatusImage(QLatin1String(images[status]));
    setStatusTitle(KCLocalizedString(QLatin1String(titles[status])), true);
}

// Counts are kept even without a main window; the buttons catch up on the next call once it
// exists.
void AppController::updateCounterButtons()
{
    if (!mMainWindow)
        return;
    BuddyView *view = mMainWindow->buddyView();
    // Each button shows its count as text and swaps to its "new" image whenever the count is above
    // zero.
    const auto show = [](QToolButton *button, int count, const char *newImage, const char *image) {
        button->setText(QString::number(count));
        const QPixmap pixmap = ImageRegistry::pixmap(QLatin1String(count > 0 ? newImage : image));
        if (!pixmap.isNull())
            button->setIcon(pixmap);
    };
    show(view->mailButton, mMailCount, "20x15_mailNew", "20x15_mail");
    show(view->memoButton, mMemoCount, "20x15_memoNew", "20x15_memo");
}

// At 999 the increment is clamped away by setMailCount, so the count stays at 999.
void AppController::incMailCount() { setMailCount(mMailCount + 1); }

void AppController::setMailCount(int count)
{
    mMailCount = qBound(0, count, kCountLimit);
    updateCounterButtons();
}

void AppController::incMemoCount() { setMemoCount(mMemoCount + 1); }

void AppController::setMemoCount(int count)
{
    mMemoCount = qBound(0, count, kCountLimit);
    updateCounterButtons();
}

void AppController::removeAddBuddyWidget(const QString &buddyCMN)
{
    // An unknown buddy is ignored.
    const auto found = mAddBuddyWidgets.find(buddyCMN);
    if (found == mAddBuddyWidgets.end())
        return;
    // The widget is closed before its entry is erased.
    found->second->close();
    mAddBuddyWidgets.erase(found);
}

void AppController::showToasterWindow(const QString &type, const QVariantMap &userInfo)
{
    mShellWindows.toasterManager().showToasterWindow(type, userInfo);
}

void AppController::readPreferences() { mShellWindows.prefsController().readPreferences(); }

void AppController::bridgePageCall(const QString &code, const QString &param, const QString &returnURL, int hFlag)
{
    mShellWindows.bridgePage().bridgePageCall(code, param, returnURL, hFlag);
}

void AppController::showCertFAQ() { mShellWindows.bridgePage().showCertFAQ(); }

void AppController::showInformationalAlert(const QString &title, const QString &message, const QString &button)
{
    // The key gives the alert presenter an identity for this kind of alert. The single button is
    // whatever label the caller passes.
    KCAlertRequest request;
    request.key = QStringLiteral("InformationalAlert");
    request.title = title;
    request.message = message;
    request.buttons = {button};
    request.style = KCAlertRequest::Style::Informational;
    // Shown beside the windows, never holding up the event loop.
    KCAlerts().show(request);
}

void AppController::setCookie(const QString &cookie, const QString &tid)
{
    mShellWindows.messageWindowManager().setCookie(cookie, tid);
}

void AppController::clearOrButtonX() { mShellWindows.buddyListManager().clearOrButtonX(); }

} // namespace parley::shell
