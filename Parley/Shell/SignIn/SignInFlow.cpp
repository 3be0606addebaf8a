// The login view's form, signing in by hand and with the saved token, and
// completion.
#include "SignInFlow.h"

#include "AccountSession.h"
#include "ConnectivityTest.h"
#include "DomainSheet.h"
#include "LoginOptions.h"
#include "LoginView.h"
#include "SignInShell.h"

#include "Scheduler.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/AnimiconManager.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/BuddyListDataSource.h"
#include "Shell/Windows/PrefsController.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/MainWindow/MainWindow.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "FileTransfer/PLFileTransferManager.h"
#include "KCAlertPresenter.h"
#include "Log.h"
#include "Trace.h"
#include "NotificationCenter.h"
#include "Sessions/PLParleySession.h"
#include "UserDefaults.h"
#include "Utils/KCSounds.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"
#include "Utils/PrefsManager.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

namespace parley::shell {

namespace {

using parley::localized::text;

using parley::userdefaults::defaults;

// Keys of the saved account: savedAccount reads the name and domain, and a completed sign-in
// writes all three. clearSavedToken sets the auto-login flag to 0, and loginAsOtherIDAction
// empties the name while keeping the domain.
const QString kAccountName = QStringLiteral("accountname");
const QString kAccountDomain = QStringLiteral("accountDomain");
const QString kAutoLogin = QStringLiteral("autoLogin");

} // namespace

// The collaborators are kept as given, and the random source is moved into the connection
// lifecycle, which decides what each event below leads to.
SignInFlow::SignInFlow(ShellWindows &windows, SignInShell &shell, AccountSession &session,
                       ConnectivityTest &connectivity, Scheduler &scheduler, ConnectionLifecycle::Random random)
    : mShellWindows(windows), mShell(shell), mSession(session), mConnectivity(connectivity), mScheduler(scheduler),
      mLifecycle(std::move(random))
{
}

SignInFlow::~SignInFlow() = default;

// Null once the main window is gone. Handlers that can run while the program ends check for it
// before touching the form.
LoginView *SignInFlow::loginView() const
{
    MainWindow *window = mShell.mainWindow();
    return window ? window->loginView() : nullptr;
}

MainWindow *SignInFlow::mainWindow() const { return mShell.mainWindow(); }

// Null until connectLoginView has created the sheet.
DomainSheet *SignInFlow::domainSheet() const { return mDomainPanel; }

// Must run for the main window before the domain menu is used: selectDomainAction and sheetDidEnd
// use mDomainPanel without checking it.
void SignInFlow::connectLoginView(MainWindow *window)
{
    LoginView *login = window->loginView();
    connect(login->loginButton, &QPushButton::clicked, this, [this, login] { loginAction(login->loginButton); });
    // Return in either field presses the sign-in button, as its key equivalent.
    for (QLineEdit *field : {login->idField, login->passwordField}) {
        connect(field, &QLineEdit::textChanged, this, &SignInFlow::controlTextDidChange);
        // Return only clicks an enabled button, so empty fields never start a sign-in from the
        // keyboard. click() goes through the clicked connection above, so loginAction sees the
        // button as its sender.
        connect(field, &QLineEdit::returnPressed, login->loginButton, [login] {
            if (login->loginButton->isEnabled())
                login->loginButton->click();
        });
    }
    // The typed domain field behaves the same way, for the layout that has no domain menu.
    connect(login->domainNameField, &QLineEdit::returnPressed, login->loginButton, [login] {
        if (login->loginButton->isEnabled())
            login->loginButton->click();
    });
    connect(login->loginCancelButton, &QPushButton::clicked, this, &SignInFlow::loginCancelAction);
    connect(login->loginAgainButton, &QPushButton::clicked, this, &SignInFlow::reloginAction);
    connect(login->loginDiffIDButton, &QPushButton::clicked, this, &SignInFlow::loginAsOtherIDAction);
    connect(login->findIDButton, &QAbstractButton::clicked, this, &SignInFlow::findIDAction);
    connect(login->signUpButton, &QAbstractButton::clicked, this, &SignInFlow::signUpAction);
    connect(login->domainComboButton, &QComboBox::activated, this, &SignInFlow::selectDomainAction);

    // The window is the sheet's Qt parent and deletes it along with itself. finished passes the
    // sheet's result code to sheetDidEnd.
    mDomainPanel = new DomainSheet(window);
    connect(mDomainPanel, &QDialog::finished, this, &SignInFlow::sheetDidEnd);
}

// The form.

void SignInFlow::buildDomainMenuItem()
{
    // The domain menu is used only when the current language is "ko"; otherwise the domain is
    // typed into domainNameField. The menu is refilled from the saved domain list, or from the
    // default list when none has been saved.
    LoginView *login = loginView();
    login->setUsesDomainMenu(mShell.currentLang() == QLatin1String("ko"));
    QComboBox *combo = login->domainComboButton;
    combo->clear();
    combo->addItems(KCDefaultCurrentDomain().value_or(KCDefaultDomain()));
}

void SignInFlow::buildLocalizedString()
{
    MainWindow *window = mainWindow();
    window->loginView()->retranslate();
    window->buddyView()->retranslate();
    window->buildLocalizedMenus();
}

// Connected to both fields, so the button is enabled exactly while the ID and the password are
// both non-empty.
void SignInFlow::controlTextDidChange()
{
    LoginView *login = loginView();
    login->loginButton->setEnabled(!login->idField->text().isEmpty() && !login->passwordField->text().isEmpty());
}

// Only the "Others" item opens the sheet, after its data is reset; picking a listed domain needs
// nothing more.
void SignInFlow::selectDomainAction()
{
    if (loginView()->domainComboButton->currentText() != text("Others"))
        return;
    mDomainPanel->resetDataAction();
    mDomainPanel->open();
}

// Code 1 brings a typed domain. For a saved list [a.com, b.com, Others], typing c.com inserts it
// at index 2, saves [a.com, b.com, c.com, Others] and rebuilds the menu before selecting it. A
// domain already listed is only selected. Any other code goes back to the portal domain, or to the
// first item when the portal domain is not in the menu, since findText gives -1.
void SignInFlow::sheetDidEnd(int returnCode)
{
    QComboBox *combo = loginView()->domainComboButton;
    if (returnCode == 1) {
        const QString typed = mDomainPanel->domain();
        QStringList domains = KCDefaultCurrentDomain().value_or(KCDefaultDomain());
        if (!domains.contains(typed)) {
            // Before the last entry, the "Others" item.
            domains.insert(qMax(0, domains.size() - 1), typed);
            defaults().setObject(domains, QLatin1String(kDefaultDomainsKey));
            buildDomainMenuItem();
        }
        combo->setCurrentIndex(combo->findText(typed));
    } else {
        combo->setCurrentIndex(qMax(0, combo->findText(PLEndpoints::current().portalDomain)));
    }
    // The field is emptied so the next opening of the sheet starts blank.
    mDomainPanel->domainField->clear();
}

// The sign-up page is told whether the chosen domain is a Vela one.
void SignInFlow::signUpAction() { mShellWindows.bridgePage().showVelaJoin(KCIsVelaDomain(loginView()->domain())); }

void SignInFlow::findIDAction() { mShellWindows.bridgePage().showVelaFindID(KCIsVelaDomain(loginView()->domain())); }

QString SignInFlow::fullUserID() const
{
    const LoginView *login = loginView();
    return login ? QStringLiteral("%1@%2").arg(login->idField->text(), login->domain()) : QString();
}

// Both ID labels show the account, and the view switches to the spinning signing-in tab. Without a
// view nothing happens.
void SignInFlow::showSigningIn(const QString &userID)
{
    LoginView *login = loginView();
    if (!login)
        return;
    login->currentIDField->setText(userID);
    login->currentIDField2->setText(userID);
    login->setSpinning(true);
    login->selectTab(LoginView::SigningInTab);
}

// The account and the refused token are passed on to the info manager to forget. The auto-login
// flag goes off in any case.
void SignInFlow::clearSavedToken(const QString &userID, const QString &refused)
{
    PLMyInfoManager::sharedManager().forgetSavedToken(userID, refused);
    defaults().setInteger(0, kAutoLogin);
}

// A null string unless both a name and a domain are saved, so callers can test it with isEmpty.
QString SignInFlow::savedAccount() const
{
    const QString name = defaults().stringForKey(kAccountName);
    const QString domain = defaults().stringForKey(kAccountDomain);
    return name.isEmpty() || domain.isEmpty() ? QString() : QStringLiteral("%1@%2").arg(name, domain);
}

void SignInFlow::prefillAccount(const QString &userID, const QString &password)
{
    LoginView *login = loginView();
    const qsizetype at = userID.lastIndexOf(QLatin1Char('@'));
    if (at <= 0 || login->selectedTab() != LoginView::FormTab)
        return;
    const QString domain = userID.mid(at + 1);
    login->idField->setText(userID.left(at));
    if (login->usesDomainMenu()) {
        QComboBox *combo = login->domainComboButton;
        if (combo->findText(domain) < 0)
            combo->insertItem(qMax(0, combo->count() - 1), domain);
        combo->setCurrentIndex(combo->findText(domain));
    } else {
        login->domainNameField->setText(domain);
    }
    login->passwordField->setText(password);
    controlTextDidChange();
    login->passwordField->setFocus();
}

// Signing in.

bool SignInFlow::signInWith(const QString &userID, const QString &password, const QVariantMap &options)
{
    // A refusal of this sign-in is told apart by it (the saved token or a
    // typed password), and forgets only what was refused.
    const bool usesToken = options.value(QLatin1String(PLParleySession::kPasswordEncrypted)).toBool();
    // Remembered so that signInRefused can tell a refused saved token (sent with
    // kPasswordEncrypted) from a typed password, and a retry from a first sign-in. The return
    // value is the facade's answer to whether the sign-in started.
    mLastSignInUserID = userID;
    mLastSignInToken = usesToken ? password : QString();
    mLastSignInWasRetry = options.value(QLatin1String(PLParleySession::kIsRetry)).toBool();
    return mSession.loginWithUserID(userID, password, options);
}

// The request waits in mPending until startHeldSignIn takes it, either at once or, when the route
// is unknown, once the connectivity test calls back and the lifecycle hears routeAnswered.
void SignInFlow::beginSignIn(const QString &userID, const QString &password, const QVariantMap &options,
                             LoginPath path)
{
    // At start-up the connectivity test may not have answered yet: the
    // facade would take the direct route for want of another, and behind a
    // firewall that closes it the relay would never be tried.
    const bool routeKnown = !mConnectivity.isAwaitingRoute();
    // waited records that this method already switched to the signing-in tab, so a sign-in that
    // then fails to start puts the form back.
    mPending = PendingSignIn{userID, password, options, path, !routeKnown};
    if (!routeKnown) {
        plTrace(QStringLiteral("signing in once the connectivity test has found a route"));
        showSigningIn(userID);
    }
    apply(mLifecycle.signIn(routeKnown));
    if (!routeKnown)
        mConnectivity.notifyWhenAnswered(this, [this] { apply(mLifecycle.routeAnswered()); });
}

// Does nothing once mPending is empty, as after a cancel or loginAsOtherIDAction. The request is
// moved out and cleared before signing in, so a re-entrant call cannot start it twice.
void SignInFlow::startHeldSignIn()
{
    if (!mPending)
        return;
    const PendingSignIn held = std::move(*mPending);
    mPending.reset();
    if (signInWith(held.userID, held.password, held.options)) {
        showSigningIn(held.userID);
        return;
    }
    // The facade would not start it.
    const bool tryAgain = held.path == LoginPath::AutoLogin;
    if (tryAgain) {
        mTryAgainUserID = held.userID;
        mTryAgainToken = held.password;
    }
    apply(mLifecycle.signInNotStarted(tryAgain));
    if (held.waited) {
        if (LoginView *login = loginView()) {
            login->setSpinning(false);
            login->selectTab(LoginView::FormTab);
        }
    }
    switch (held.path) {
    case LoginPath::SignInButton: plLog(QStringLiteral("already login")); break;
    case LoginPath::AutoLoginSecondTry:
        if (LoginView *login = loginView())
            login->autoLoginButton->setChecked(false);
        clearSavedToken(held.userID, held.password);
        break;
    default: break;
    }
}

// Preferences showing the previous account are closed before a new sign-in.
void SignInFlow::closePreferences()
{
    PrefsController &prefs = mShellWindows.prefsController();
    if (prefs.isWindowVisible())
        prefs.close();
}

// Only the view's own sign-in button counts as a sender.
void SignInFlow::loginAction(QObject *sender)
{
    LoginView *login = loginView();
    if (!login || sender != login->loginButton)
        return;
    mShell.setSessionManagerFirstLogin(true);
    forgetRestoredStatus();

    // Empty fields act as a sign-out. They also drop auto-login and the saved token: the saved
    // account's token when the ID is empty, otherwise the token of the account typed.
    if (login->idField->text().isEmpty() || login->passwordField->text().isEmpty()) {
        apply(mLifecycle.signedOut());
        login->autoLoginButton->setChecked(false);
        clearSavedToken(login->idField->text().isEmpty() ? savedAccount() : fullUserID());
        return;
    }
    if (isSignedIn()) {
        plLog(QStringLiteral("error"));
        return;
    }
    const QString userID = fullUserID();
    // The held memos may keep this sign-in from going ahead; that happens before the current user
    // is changed.
    if (!mayCloseHeldMemosFor(userID))
        return;
    mShell.setCurrentUserID(userID);
    closePreferences();

    // Appearing offline counts as a status the user set.
    const bool invisible = login->loginAsInvisible->isChecked();
    mShell.setStatusSetFromUser(invisible);
    // Cleared until reloadList runs after completion.
    mIsBuddyDataReceived = false;
    beginSignIn(userID, login->passwordField->text(), loginOptions(LoginPath::SignInButton, invisible),
                LoginPath::SignInButton);
}

// A sign-in with the saved account's token. Without both the account and its token, the checkbox
// is simply unchecked.
void SignInFlow::autoLoginAction()
{
    LoginView *login = loginView();
    const QString userID = savedAccount();
    const QString token = PLMyInfoManager::sharedManager().savedToken(userID);
    if (userID.isEmpty() || token.isEmpty()) {
        login->autoLoginButton->setChecked(false);
        return;
    }
    if (!mayCloseHeldMemosFor(userID))
        return;
    forgetRestoredStatus();
    closePreferences();
    mIsBuddyDataReceived = false;
    beginSignIn(userID, token, loginOptions(LoginPath::AutoLogin, login->loginAsInvisible->isChecked()),
                LoginPath::AutoLogin);
}

// Uses the account and token that startHeldSignIn kept from the failed first auto-login. Without a
// view it signs in visible.
void SignInFlow::autoLoginSecondTry()
{
    LoginView *login = loginView();
    const bool invisible = login && login->loginAsInvisible->isChecked();
    mShell.setStatusSetFromUser(invisible);
    mIsBuddyDataReceived = false;
    beginSignIn(mTryAgainUserID, mTryAgainToken, loginOptions(LoginPath::AutoLoginSecondTry, invisible),
                LoginPath::AutoLoginSecondTry);
}

void SignInFlow::forgetRestoredStatus()
{
    // The status kept over a sleep belongs to that retry only: a sign-in
    // the user starts shows what the form says (appear offline or online).
    mLastMyStatus.clear();
}

void SignInFlow::loginCancelAction()
{
    // No retry may start now, and a sign-in waiting for its route goes no further.
    apply(mLifecycle.cancelled());
    stopSigningIn();
}

// The stopSignIn step drops any held request and stops the session's login, and the view then
// shows the signed-out tab.
void SignInFlow::stopSigningIn()
{
    signOut({.stopSignIn = true});
    if (LoginView *login = loginView()) {
        login->setSpinning(false);
        login->selectTab(LoginView::SignedOutTab);
    }
}

// Forgets the saved account name but keeps its domain. The form is emptied and its button disabled
// until both fields are filled again.
void SignInFlow::loginAsOtherIDAction()
{
    mPending.reset();
    apply(mLifecycle.signedOut());
    defaults().setString(QString(QLatin1String("")), kAccountName);
    LoginView *login = loginView();
    if (!login)
        return;
    login->idField->clear();
    login->passwordField->clear();
    login->passwordField->selectAll();
    login->loginAsInvisible->setChecked(false);
    login->autoLoginButton->setChecked(false);
    login->loginButton->setEnabled(false);
    login->selectTab(LoginView::FormTab);
    login->idField->setFocus();
}

void SignInFlow::reloginAction()
{
    // Read before signedOut changes the state. Without it, a signed-in account would not be told
    // apart from one already out.
    const bool signedIn = isSignedIn();
    const ConnectionLifecycle::Effects effects = mLifecycle.signedOut();
    apply(effects);
    // Signed in, the line is left here (a sign-out waiting for the
    // acknowledgement has just left it).
    if (signedIn && !effects.has(ConnectionLifecycle::Effect::FinishSignOut))
        signOut({.keepaliveOff = true, .leaveLine = true, .logoutNotice = false, .listSignedOut = true});
    // With auto-login on, the saved token starts a sign-in at once. Otherwise focus goes to the
    // first field the user still has to fill.
    LoginView *login = loginView();
    login->selectTab(LoginView::FormTab);
    if (PrefsManager::pref_IsAutoLogin())
        autoLoginAction();
    MainWindow *window = mainWindow();
    window->show();
    window->raise();
    if (login->idField->text().isEmpty()) {
        login->idField->setFocus();
    } else {
        login->passwordField->setFocus();
        login->loginButton->setEnabled(!login->passwordField->text().isEmpty());
    }
}

// Completion.

void SignInFlow::loginCompletedNotification(const Notification &)
{
    // Once the sign-in has completed, any held request is stale.
    mPending.reset();
    const ConnectionLifecycle::Effects effects = mLifecycle.completed();
    apply(effects);
    // The lifecycle's effects have already dealt with a completion that arrives too late to keep.
    if (effects.has(ConnectionLifecycle::Effect::LeaveLateSignIn))
        return;
    LoginView *login = loginView();
    MainWindow *window = mainWindow();
    if (!login)
        return; // the windows are gone: the program is ending
    window->buddyView()->nickNameView->setText(PLMyInfoManager::sharedManager().nickName());

    const QString userID = fullUserID();
    // Can end the program when the language is not "ko" and the user agrees.
    checkGlobalID(login->idField->text());
    mShell.startPlugIns();
    mShell.setCurrentUserID(userID);
    // Signed in again as the account a lost line signed out of: the windows
    // it left are this sign-in's again.
    keepChildWindowsFor(userID);
    settleHeldComposeWindows();
    // The chats a lost line kept for this account may send again (not for
    // a completion the program is leaving at once).
    if (mLifecycle.isSignedIn())
        mShellWindows.chatManager().accountSignedIn(userID);
    // Each account gets its preferences dictionary once, filled with the defaults.
    if (!defaults().hasUserDictionary(userID))
        defaults().setUserDictionary(userID, KCDefaultUserPreferences());

    // What savedAccount and autoLoginAction read at the next start.
    defaults().setObjects({{kAutoLogin, login->autoLoginButton->isChecked() ? 1 : 0},
                           {kAccountName, login->idField->text()},
                           {kAccountDomain, login->domain()},
                           {QStringLiteral("globalMode"), false}});

    if (mShell.installsCoreServices())
        PLFileTransferManager::sharedManager().setDownloadPath(PrefsManager::general_DownloadFolder());
    mShell.buildWindowMenuItem();

    // After a retry the status of before the sleep comes back.
    const bool restored = mLifecycle.isRestored();
    QString title;
    if (restored && !mLastMyStatus.isEmpty())
        title = mLastMyStatus;
    else
        title = text(login->loginAsInvisible->isChecked() ? "AppearOffline" : "Online");
    mShell.setStatusTitle(title);
    PrefsController &prefs = mShellWindows.prefsController();
    if (prefs.isWindowVisible())
        prefs.setUserID(userID);

    if (mShell.installsCoreServices())
        PLChatSessionManager::sharedManager().setEncryptMode(PrefsManager::privacy_IsMessageEncoded());
    mShell.startIdleDetection();
    if (PrefsManager::noti_IsUseSound() && PrefsManager::noti_IsUseSoundForLogin())
        KCPlayLoginSound(mShell.currentUserID());

    mShellWindows.animiconManager().updateAnimicon();
    // The keepalive answer is on for the signed-in line; the keepaliveOff step of signOut turns it
    // off.
    mSession.setIsAvailablePONG(true);
    // The list is reloaded two seconds later, with this flow as the context of the timer.
    mScheduler.schedule(this, std::chrono::seconds(2), [this] { reloadList(); });
    mShell.signInCompleted(restored);
}

// Marks the data as received and the source as complete before the reload, so the rows are built
// as signed in.
void SignInFlow::reloadList()
{
    mIsBuddyDataReceived = true;
    BuddyListDataSource &dataSource = mShellWindows.buddyListDataSource();
    dataSource.setIsLoginCompleted(true);
    dataSource.reloadBuddyData(true);
    // The list has arrived and its rows are built: show it now. The list's
    // own refresh timers wait out bursts of buddy updates; waiting for them
    // here kept the spinner up two seconds longer with nothing to wait for.
    buddyDataReceived();
}

// A sign-out during the two-second wait leaves the login view up. The first sign-in ever expands
// every group once and then clears the flag.
void SignInFlow::buddyDataReceived()
{
    if (!isSignedIn())
        return;
    LoginView *login = loginView();
    if (!login)
        return;
    login->setSpinning(false);
    mainWindow()->showBuddyView();
    if (PrefsManager::isFirstLogined()) {
        mShellWindows.buddyListDataSource().expandAllItems(true);
        PrefsManager::setFirstLogined(false);
    }
}

// A null ID fails the guard. Every path shown returns false, and global mode is switched off
// first. Outside "ko", accepting the alert saves "ko" as the language list, writes it to disk
// before terminating, and ends the program.
bool SignInFlow::checkGlobalID(const QString &loginID)
{
    PL_GUARD_OBJECT(!loginID.isNull(), false);
    PLMyInfoManager::sharedManager().setGlobalMode(false);
    if (mShell.currentLang() != QLatin1String("ko")) {
        KCAlertRequest request;
        request.key = QStringLiteral("NoGlobalAlertMessage");
        request.title = text("ParleyTitle");
        request.message = text("NoGlobalAlertMessage");
        request.buttons = {text("OK")};
        if (KCAlerts().ask(request).button == 0) {
            defaults().setObject(QStringList{QStringLiteral("ko")}, QLatin1String(kAppleLanguagesKey));
            defaults().synchronize();
            mShell.terminate();
        }
    }
    return false;
}

} // namespace parley::shell
