#pragma once

// The messenger's hub: it owns the account session and the main window,
// prepares the folders and the message box at start-up, signs in (by hand,
// automatically with the saved token, or again after a lost connection) and
// out, turns the services' notifications into window changes, and quits. It
// is the shell the core asks for (PLShellServices) and the source of the
// current user (PLCurrentUserProvider).
//
// One class in several source files by concern:
//   AppController.cpp           state, accessors, the shell services, observers
//   AppController+Startup.cpp   the main window, the core's managers, quit, child windows
//   AppController+SignIn.cpp    what the sign-in flow and the start-up sequence ask of the shell
//   AppController+Hub.cpp       the other observers of the services, the notice hub's making
//   AppController+PlugIns.cpp   the plug-in host's making, the other logins, notice clicks
//   AppController+Idle.cpp      idle detection
//   AppController+Status.cpp    the own status, counters and news marks
//   AppController+Portal.cpp    the portal links' making, and what the pop-up notices open
//   AppController+Notices.cpp   notices, the tray, sounds and the desktop's notices
//
// The login view, signing in and out, the retry, sleep and wake are the
// sign-in flow's (Shell/SignIn/SignInFlow), which the controller owns; the
// connection's state is its ConnectionLifecycle. The plug-ins are the plug-in
// host's (Shell/PlugIns/PlugInHost); the notifications that become notices
// and alerts are the notice hub's (Shell/Notices/NoticeHub); the start-up
// once the windows exist is the start-up sequence's (StartupSequence); the
// portal buttons and pages are the portal links' (Shell/Web/PortalLinks).
// Each part is given what it asks of the rest of the shell as an interface
// the controller implements (SignInShell, PlugInHost::Shell, NoticeHub::Shell,
// StartupSequence::Shell, PortalLinks::Shell, ToasterActions). What it calls
// of the other windows goes through the registry it is given
// (Shell/Windows/ShellWindows.h), which it hands to the parts it owns. Every
// delay goes through a Scheduler and the facade through an AccountSession,
// so that tests can drive it without a server or a clock.

#include "Shell/Idle/IdleDetector.h"
#include "Shell/MainWindow/KCStatusViewWidget.h"
#include "Shell/Notices/NoticeHub.h"
#include "Shell/PlugIns/PlugInHost.h"
#include "Shell/SignIn/AccountSession.h"
#include "Shell/SignIn/ConnectionLifecycle.h"
#include "Shell/SignIn/SignInFlow.h"
#include "Shell/SignIn/SignInShell.h"
#include "Shell/Notices/ToasterActions.h"
#include "Shell/Web/PortalLinks.h"
#include "MessengerInstance.h"
#include "StartupSequence.h"
#include "Scheduler.h"
#include "BackgroundJob.h"
#include "Shell/Windows/AnimiconManager.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/BuddyListDataSource.h"
#include "Shell/Windows/BuddyListManager.h"
#include "Shell/Windows/BuddyRequestController.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/DesktopNotices.h"
#include "Shell/Windows/DockManager.h"
#include "Shell/Windows/KCStatusView.h"
#include "Shell/Windows/MessageWindowManager.h"
#include "Shell/Windows/PlugInManager.h"
#include "Shell/Windows/PrefsController.h"
#include "Shell/Windows/SessionManagerWindow.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/ToasterManager.h"
#include "Shell/Windows/TransferController.h"
#include "Shell/Windows/UpdateManager.h"

#include "Sessions/PLShellServices.h"
#include "Utils/PLCurrentUserProvider.h"

#include <QHash>
#include <map>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QToolButton;

namespace parley {
class DesktopNotifications;
class DistributedNotificationCenter;
class KCShellHooks;
class PLParleySession;
struct Notification;
struct DistributedNotification;
}

namespace parley::shell {

class ChatLogUploads;
class ConnectivityTest;
class IdleSource;
class ToasterWindowManager;
class TrayDockManager;
class KCCertAlertWindow;
class LastWindowFrame;
class LoginView;
class MainWindow;
class UrlOpener;

// What the application controller works with; every null member means the
// real one.
struct AppControllerOptions {
    AccountSession *session = nullptr;          // the facade (owned by the controller when null)
    ConnectivityTest *connectivity = nullptr;   // PLNetManager
    Scheduler *scheduler = nullptr;             // single-shot timers scaled by timeScale
    const Clock *clock = nullptr;               // the decisions' time (the monotonic clock)
    DistributedNotificationCenter *plugInCenter = nullptr; // the session bus's
    std::function<int()> random;                // rand()
    double timeScale = 1.0;                     // multiplies every delay of the default scheduler
    bool startPowerNotifications = true;        // logind's sleep and wake
    bool installCoreServices = true;           // the managers, the crypto glue, the certificate alert
    double certAlertTimeout = 0;                // seconds; 0: the core's default
    QString resourceDirectory;                  // null: KCResourceDirectory()
    std::function<void()> quitApplication;      // ends the event loop (QCoreApplication::quit)
    UrlOpener *urlOpener = nullptr;             // the default browser (UrlOpener::desktop())
    DesktopNotifications *desktopNotifications = nullptr; // null: one on the plug-in center's bus
    KCShellHooks *shellHooks = nullptr;         // null: the shell's sounds and kit alerts
    IdleSource *idleSource = nullptr;           // null: the desktop's idle sources in order
    std::function<QRect()> noticeArea;          // null: the primary screen's available area
    QString noticeSkinsPath;                    // null: SlideWindow.plist of the resource folder
    // The quit has begun (the windows gone): a launch may wait for this
    // process from now on (main() marks its MessengerHomeLock quitting).
    std::function<void()> leavingHome;
};

class AppController : public QObject,
                      public PLShellServices,
                      public PLCurrentUserProvider,
                      public KCStatusViewDelegate,
                      private ToasterActions,
                      private SignInShell,
                      private PlugInHost::Shell,
                      private NoticeHub::Shell,
                      private StartupSequence::Shell,
                      private PortalLinks::Shell
{
    Q_OBJECT

public:
    using Options = AppControllerOptions;

    // `windows`: the registry of the windows and shell services, outliving
    // the controller; the controller installs its own notices, tray and
    // status view there where none is installed.
    explicit AppController(ShellWindows &windows, Options options = {});
    ~AppController() override;

    // Writes the global defaults that have no value yet.
    static void initialize();

    // Start-up once the windows exist: quits old plug-ins, starts the
    // connectivity test and the version check, prepares the folders and the
    // message box, fills the login view and signs in automatically when set.
    void awakeFromNib();

    // State.
    MainWindow *window() const;
    LoginView *loginView() const;
    // The facade, for the windows that need more of it; null in tests.
    PLParleySession *session() { return mSession->facade(); }
    QString currentUserID() const override { return mCurrentUserID; }
    void setCurrentUserID(const QString &userID) override { mCurrentUserID = userID; }
    QString currentLang() const override { return mCurrentLang; }
    // Signed in: the sign-in completed and the line was not left (the
    // connection's lifecycle says).
    bool loginStatus() const;
    int sessionCount() const override { return mSessionCount; }
    bool isProtocolSend() const { return mIsProtocolSend; }
    bool isNotiOnline() const { return mIdle.isNotiOnline(); }
    int mailCount() const override { return mMailCount; }
    int memoCount() const { return mMemoCount; }
    const QString &loginOTP() const { return mLoginOTP; }
    // The parts: the sign-in flow (with the connection's state and the flags
    // the shell reads as views of it), the plug-in host and the portal links.
    SignInFlow &signInFlow() { return *mSignIn; }
    const ConnectionLifecycle &lifecycle() const { return mSignIn->lifecycle(); }
    PlugInHost &plugInHost() { return *mPlugIns; }
    PortalLinks &portalLinks() { return *mPortal; }
    const ChatLogUploads &chatLogUploads() const { return *mChatLogUploads; }
    // Names of the observed notifications, in registration order.
    const QStringList &observedNames() const { return mObservedNames; }
    const QStringList &observedPlugInNames() const { return mObservedPlugInNames; }
    // How many buddy-request windows the controller keeps.
    int buddyRequestWindowCount() const { return int(mAddBuddyWidgets.size()); }

    // Quit. The Quit command is the sign-in flow's closeAction: the question
    // first, then, with other logins, the status they are to see.
    // Ends the application, after applicationShouldTerminate() agrees.
    void terminate() override;
    bool askToQuit() override;
    // Ends it without asking, the same way (the desktop session ends).
    void terminateWithoutAsking();
    bool applicationShouldTerminate();
    void applicationWillTerminate();
    // Runs the event loop until a sign-out's LOUT has been written (bounded).
    void waitForSignOutWritten();
    // The program ends without its quit (the display gone, ExitWithoutQuit):
    // the main window's last place, the settings and the records held for
    // the message box are written, without asking any window.
    void writeAtExitWithoutQuit();
    // At a quit: the windows and the tray icon go, and the one-copy bus name
    // is given up, while what the line still carries drains (a new start is
    // then a copy of its own, not a call to a process without windows; it
    // waits for this process to end before it uses the home).
    void leaveTheDesktop();
    // The application was activated again (tray click): the main window comes forward.
    bool applicationShouldHandleReopen();
    // A second launch (for `userID` when it named one): the main window comes
    // forward; an account other than the running one hears which one runs,
    // and with nobody signed in the form takes the account. While the quit
    // question is up, that question comes forward instead, and nothing else
    // happens (its OK may end the program at once).
    MessengerInstance::Answer secondLaunch(const QString &userID);
    void openAboutBox();
    void openTransfer();

    // The other logins and desktop notices (AppController+PlugIns.cpp).
    // A click on a desktop notice, with the notice's click context:
    // ["LGIN" or "CHAT", buddy ID], ["MEMO", memo details],
    // ["ORRP", service type, bridge code, h_flag, address] or ["MCNT", ...].
    void growlNotificationWasClicked(const QVariantList &context);
    // What the desktop notices register: "ApplicationName", and the notice
    // names under "AllNotifications" and "DefaultNotifications".
    static QVariantMap registrationDictionaryForGrowl();
    // One step of the session button's blink (every 0.5 s while other logins exist).
    void changeIcons();
    int iconNumber() const { return mIconNumber; }
    bool isSessionButtonBlinking() const;
    // The session list, asked of the server (the session button, a notice's click).
    void openSessionManager() override;

    // Child windows: visible windows other than the main window and notices;
    // those a sign-out closes (all but the memos held through a lost line).
    bool isExistVisibleChildWindows() const override;
    void closeAllChildWindows() override;

    // PLShellServices
    void setLoginOTP(const QString &otp) override { mLoginOTP = otp; }
    // A quit, or a sign-out, waits for the server's acknowledgement of the status.
    bool isCloseApplication() const override { return lifecycle().isCloseApplication(); }
    bool isLogoutApplication() const override { return lifecycle().isLogoutApplication(); }
    // The acknowledgement itself ("ParleyLogout") ends the wait.
    void setIsLogoutApplication(bool) override {}
    void changeStatusMainWindow(int status) override;
    void setNotiOnline(bool flag) override { mIdle.setNotiOnline(flag); }
    void goIdleFromServer() override;
    void incMailCount() override;
    void setMailCount(int count) override;
    void incMemoCount() override;
    void setMemoCount(int count) override;
    void removeAddBuddyWidget(const QString &buddyCMN) override;
    void showToasterWindow(const QString &type, const QVariantMap &userInfo) override;
    void readPreferences() override;
    void bridgePageCall(const QString &code, const QString &param, const QString &returnURL, int hFlag) override;
    void showCertFAQ() override;
    void showInformationalAlert(const QString &title, const QString &message, const QString &button) override;
    void setCookie(const QString &cookie, const QString &tid) override;
    void clearOrButtonX() override;

    // Own status (AppController+Status.cpp).
    bool statusViewShouldChangeStatus(KCStatusViewWidget *view, const QString &title) override;
    void decMemoCount();
    // The news marks of the personal page, the sister service and the portal.
    void setMiniNookNew(bool isNew) override;
    void setOrchardNew(bool isNew) override;
    void setVelaNew(bool isNew) override;
    bool isMiniNookNew() const { return mMiniNookNew; }
    bool isOrchardNew() const override { return mOrchardNew; }
    bool isVelaNew() const override { return mVelaNew; }
    // The own-status view the controller made (null when another is registered).
    KCStatusViewWidget *statusView() const { return mStatusView; }

    // What a pop-up notice's click opens (ToasterActions; AppController+Portal.cpp).
    int myStatus() override;
    void showPopWindow(QWidget *window) override;
    void showBridgePageForSVC(const QString &svc, const QString &bridgeCode, int hFlag, const QString &url) override;
    void openMemo(const QVariantMap &memoInfo) override;
    void showVelaMemo() override;
    void showVelaMail() override;
    void showConfirmMail() override;
    void openChatRoom(const QString &buddyID) override;

    // Idle (AppController+Idle.cpp): one check of the chain.
    void checkIdle();
    bool inIdleState() const { return mIdle.idle(); }
    const IdleDetector &idleDetector() const { return mIdle; }
    bool isIdleTimerRunning() const { return mIdleTimer.isActive(); }

    // The controller's own notices, tray and desktop-notice client (null
    // where others are registered).
    ToasterWindowManager *toasterWindowManager() const { return mToasterManager.get(); }
    TrayDockManager *trayDockManager() const { return mDockManager.get(); }
    DesktopNotifications *desktopNotifications() const { return mDesktopNotifications; }

Q_SIGNALS:
    // One of our desktop notices was clicked (heard before its dispatch).
    void desktopNoticeClicked(const QVariantList &clickContext);

private:
    // What the parts ask of the shell, answered here (the rest of each
    // interface is public above): the sign-in flow (AppController+SignIn.cpp),
    MainWindow *mainWindow() const override;
    void setSessionManagerFirstLogin(bool flag) override { mIsSessionManagerFirstLogin = flag; }
    void resetAfterSignOut() override;
    void quitPlugIns() override;
    void startPlugIns() override;
    void buildWindowMenuItem() override;
    void setStatusTitle(const QString &title) override { setStatusTitle(title, false); }
    void setStatusSetFromUser(bool flag) override { mIsStatusSetFromUser = flag; }
    void clearMarks() override;
    void startIdleDetection() override { setIdleTimer(); }
    void signInCompleted(bool restored) override;
    void removePreLoginStore() override;
    bool installsCoreServices() const override { return mOptions.installCoreServices; }
    // the plug-in host and the portal links,
    bool isSignedIn() const override { return loginStatus(); }
    bool isCompletedLogin() const override { return lifecycle().isCompletedLogin(); }
    bool isQuitting() const override { return lifecycle().isQuitting(); }
    // and the notice hub.
    void reloadIfCompleted(bool rebuild) override;

    // AppController.cpp
    void registerObservers();
    void observe(const char *name, void (AppController::*handler)(const Notification &));
    void observe(const char *name, void (SignInFlow::*handler)(const Notification &));
    void observe(const char *name, void (NoticeHub::*handler)(const Notification &));
    void observe(const char *name, void (PlugInHost::*handler)(const Notification &));
    void observePlugIn(const char *name, void (PlugInHost::*handler)(const DistributedNotification &));
    void setStatusTitle(const QString &title, bool isSelected);
    void updateCounterButtons();
    DistributedNotificationCenter &plugInCenter();

    // AppController+Startup.cpp
    void buildMainWindow();
    // The child windows, with or without the program's own alerts and questions.
    bool hasChildWindows(bool alerts) const;
    // A child window a sign-out closes (an alert of the program's own too).
    bool closesAtSignOut(const QWidget *window) const;
    void installCoreServices();
    void uninstallCoreServices();
    // Ends the modal dialogs that are up (SIGTERM).
    void closeModalDialogs();

    // AppController+SignIn.cpp
    void dpsessionKilled(const Notification &);

    // AppController+Hub.cpp
    void changeStatus(const Notification &);
    void groupInfoWillDownloadNotification(const Notification &);
    void groupInfoDidDownloadedNotification(const Notification &);
    void buddyManagerGroupUpdatedNotification(const Notification &);
    void buddyManagerBuddyUpdatedNotification(const Notification &);
    void buddyManagerBuddyLogoutNotification(const Notification &);
    void buddyManagerRequestAddBuddyReceivedNotification(const Notification &);
    void buddyStringTypeChangedNotification(const Notification &);
    void sessionConnectedNotification(const Notification &);
    void myNickNameChangedNotification(const Notification &);
    void buddyAlarmNotification(const Notification &);
    void preferenceSaveNotification(const Notification &);
    void orchardMainAccountInfoReceivedNotification(const Notification &);
    void orchardNewArticleInfoReceivedNotification(const Notification &);
    void updateManagerMainVersionCheckedNotification(const Notification &);
    void saveChatMessage(const Notification &);
    std::unique_ptr<ChatLogUploads> makeChatLogUploads();

    // AppController+Status.cpp
    void updateNewsButton(QToolButton *button, bool isNew, const char *newImage, const char *image);

    // AppController+Notices.cpp
    void installNotices();
    void uninstallNotices();

    // AppController+PlugIns.cpp
    std::unique_ptr<PlugInHost> makePlugInHost();
    void sessionKill(const Notification &);
    void sessionList(const Notification &);
    void sessionCountNotification(const Notification &);
    void sessionKilled(const Notification &);
    void connectPlugInControls();
    // Stops the blink and hides the session button.
    void stopSessionButton();
    UrlOpener &urlOpener();

    // AppController+Idle.cpp
    void setIdleTimer();
    void idleTimeReceived(double seconds);
    void goIdle();
    void stopIdle();

    ShellWindows &mShellWindows;
    Options mOptions;
    std::unique_ptr<AccountSession> mOwnedSession;
    std::unique_ptr<ConnectivityTest> mOwnedConnectivity;
    std::unique_ptr<Scheduler> mOwnedScheduler;
    std::unique_ptr<KCCertAlertWindow> mCertAlert;
    AccountSession *mSession = nullptr;
    ConnectivityTest *mConnectivity = nullptr;
    Scheduler *mScheduler = nullptr;
    std::function<int()> mRandom;

    QPointer<MainWindow> mMainWindow; // owned
    std::unique_ptr<LastWindowFrame> mMainWindowFrame;
    QStringList mObservedNames;
    QStringList mObservedPlugInNames;
    QList<quint64> mPlugInObservers;

    bool mIsStatusSetFromUser = false;
    // The quit question ("AlertQuitMessage") waits for its answer.
    bool mQuitQuestionUp = false;
    QString mCurrentUserID;
    QString mCurrentLang;
    int mMemoCount = 0;
    int mMailCount = 0;
    std::map<QString, std::unique_ptr<BuddyRequestController>> mAddBuddyWidgets;
    int mSessionCount = 0;
    bool mIsSessionManagerIconClicked = false;
    bool mIsSessionManagerFirstLogin = false;
    QVariantMap mKilledDict;
    bool mIsProtocolSend = true;
    QString mLoginOTP;
    IdleDetector mIdle;
    QTimer mIdleTimer;
    std::unique_ptr<IdleSource> mOwnedIdleSource;
    IdleSource *mIdleSource = nullptr;
    // Counts the idle-time questions, so that a late answer knows it is stale.
    int mIdleQuery = 0;
    int mServerIdleQuery = 0;
    double mLastIdleTime = 0;
    int mLastMemoShowType = 0;
    bool mMiniNookNew = false;
    bool mOrchardNew = false;
    bool mVelaNew = false;
    QPointer<KCStatusViewWidget> mStatusView;
    // The server copies of saved chats, tried again when a lost line is back.
    std::unique_ptr<ChatLogUploads> mChatLogUploads;
    std::unique_ptr<ToasterWindowManager> mToasterManager;
    std::unique_ptr<TrayDockManager> mDockManager;
    std::unique_ptr<DesktopNotifications> mOwnedDesktopNotifications;
    DesktopNotifications *mDesktopNotifications = nullptr;
    std::unique_ptr<KCShellHooks> mOwnedShellHooks;
    KCShellHooks *mShellHooks = nullptr;
    // The session button's blink.
    QTimer *mSessionMgrTimer = nullptr;
    int mIconNumber = 0;
    std::unique_ptr<PortalLinks> mPortal;
    std::unique_ptr<StartupSequence> mStartup;
    std::unique_ptr<NoticeHub> mNotices;
    std::unique_ptr<PlugInHost> mPlugIns;
    // Last, so that it goes first: it uses the session, the scheduler and the shell.
    std::unique_ptr<SignInFlow> mSignIn;
};

} // namespace parley::shell
