#include "NoticeHub.h"

#include "BuddyList/BuddyString.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "ChatManagement/PLChatSessionManager.h"
#include "KCAlertPresenter.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/BuddyListManager.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/ToasterManager.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/Notices/DesktopNoticeBridge.h"
#include "Shell/SignIn/AccountSession.h"
#include "Shell/SignIn/LoginView.h"
#include "Shell/SignIn/SignInFlow.h"
#include "UserDefaults.h"
#include "Utils/KCSounds.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QPointer>

namespace parley::shell {

namespace {

using parley::localized::text;


// An alert with the one button "OK".
KCAlertRequest okAlert(const QString &key, const QString &title, const QString &message, KCAlertRequest::Style style,
                       QWidget *parent)
{
    KCAlertRequest request;
    request.key = key;
    request.title = title;
    request.message = message;
    request.buttons = {text("OK")};
    request.style = style;
    request.parent = parent;
    return request;
}

// A certificate that can't be used: the alert waits for its one button, "Quit".
void askOverCertificate(const char *key)
{
    KCAlertRequest request;
    request.key = QLatin1String(key);
    request.title = text("Parley");
    request.message = text(key);
    request.buttons = {text("Quit")};
    request.style = KCAlertRequest::Style::Critical;
    KCAlerts().ask(request);
}

} // namespace

NoticeHub::NoticeHub(ShellWindows &windows, Shell &shell, SignInFlow &signIn, AccountSession &session)
    : mShellWindows(windows), mShell(shell), mSignIn(signIn), mSession(session)
{
}

NoticeHub::~NoticeHub() = default;

LoginView *NoticeHub::loginView() const
{
    MainWindow *window = mShell.mainWindow();
    return window ? window->loginView() : nullptr;
}

void NoticeHub::buddyManagerBuddyLoggedNotification(const Notification &n)
{
    if (mShellWindows.buddyListManager().buddyListType() != 0)
        mShell.reloadIfCompleted(true);
    const QString buddyID = infoText(n, notifications::kKeyVelaID);
    const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(buddyID);
    // Only a buddy of the user's own list who is allowed and not blocked.
    if (!buddy || buddy->buddyFlagBLBit() || !buddy->buddyFlagFLBit() || !buddy->buddyFlagALBit())
        return;
    const QString display = BuddyString::buddyStringWithBuddy(buddy);
    mShellWindows.toasterManager().showToasterWindow(QStringLiteral("LGIN"), display, QString(QLatin1String("")),
                                                     nullptr, QString(), {{QStringLiteral("velaID"), buddyID}});
    DesktopNoticeBridge::notifyWithTitle(display, text("LoginInfomation"), QStringLiteral("Parley Login"),
                                         QStringLiteral("ToastIconLogin"), 0, false,
                                         {QStringLiteral("LGIN"), buddyID});
    if (PrefsManager::noti_IsUseSound() && PrefsManager::noti_IsUseSoundForBuddy())
        KCPlayBuddyLoginSound(mShell.currentUserID());
}

void NoticeHub::myAlarmNotification(const Notification &n)
{
    mShell.setMiniNookNew(PLMyInfoManager::sharedManager().isOrchardGuestBookHasNewPost());
    const QString type = infoText(n, "svcGB");
    // A mail notice names its sender; the others name nobody.
    const QString sender = type == QLatin1String("MAIL") ? infoText(n, "svc_defined") : QString();
    mShellWindows.toasterManager().showToasterWindow(type, sender, infoText(n, "text"), nullptr, infoText(n, "url"),
                                                     n.userInfo);
}

bool NoticeHub::isAnsweredHere(int code)
{
    switch (code) {
    case 201:
    case 300:
    case 301:
    case 309:
    case 395:
    case 396:
    case 397:
    case 997:
    case 998: return true;
    default: return false;
    }
}

void NoticeHub::errorCodeReceivedNotification(const Notification &n)
{
    const QVariant info = n.userInfo.value(QStringLiteral("errorInfo"));
    if (!info.isValid())
        return;
    const QVariantMap errorInfo = info.toMap();
    const int code = errorInfo.value(QStringLiteral("errorCode")).toString().toInt();
    // A retry's sign-in that the server turns away with a code nothing below
    // answers (a server that is busy, say) would leave the retry waiting for
    // an answer that has come: the attempt failed, and the retry goes on.
    const bool signInAnswer =
        n.userInfo.value(QStringLiteral("jobInfo")).toMap().value(QStringLiteral("desc")) == QLatin1String("LIN4");
    if (signInAnswer && !isAnsweredHere(code) && mSignIn.retryAttemptAnsweredWithError())
        return;
    LoginView *login = loginView();
    login->setSpinning(false);
    login->selectTab(LoginView::FormTab);
    QString received = errorInfo.value(QStringLiteral("receivedData")).toString();
    while (received.endsWith(QLatin1Char('\n')) || received.endsWith(QLatin1Char('\r')))
        received.chop(1);
    const QStringList fields = received.split(QLatin1Char(' '));

    const auto alert = [this](const QString &key, const QString &title, const QString &message,
                              KCAlertRequest::Style style) {
        KCAlerts().show(okAlert(key, title, message, style, mShell.mainWindow()));
    };
    switch (code) {
    case 201:
    case 300:
        mSignIn.signInRefused(false);
        break;
    case 301:
        mSignIn.signInRefused(true);
        break;
    case 309: {
        // The server refuses a link of accounts with the same code as a
        // sign-in: a signed-in user hears that the link failed, not that
        // signing in is impossible (the portal's pane says so itself).
        const QVariantMap profile =
            n.userInfo.value(QStringLiteral("jobInfo")).toMap().value(QStringLiteral("profile")).toMap();
        if (profile.contains(QStringLiteral("orchard_id"))) {
            alert(QStringLiteral("OrchardCoupleErrMsg"), text("Preferences"), text("OrchardCoupleErrMsg"),
                  KCAlertRequest::Style::Warning);
            break;
        }
        if (profile.contains(QStringLiteral("vela_id")))
            break;
        mSignIn.refused();
        alert(QStringLiteral("DPError309"), text("PAR LEY"), text("DPError309"), KCAlertRequest::Style::Warning);
        break;
    }
    case 395:
        askForOTP();
        break;
    case 396:
        alert(QStringLiteral("OTPUserError"), text("OTPUErrorTitle"), text("OTPUserError"),
              KCAlertRequest::Style::Critical);
        break;
    case 397:
        alert(QStringLiteral("OTPInputLimitError"), text("OTPErrorTitle"), text("OTPInputLimitError"),
              KCAlertRequest::Style::Critical);
        break;
    case 997:
        // The server's own words, shown as plain text.
        alert(QStringLiteral("Error997"), text("Parley"),
              fields.size() >= 4 ? text("ServerErrorFormat").arg(fields.at(3), fields.at(2))
                                 : text("Error997Format").arg(received),
              KCAlertRequest::Style::Informational);
        break;
    case 998:
        if (fields.size() >= 4) {
            // The bridge page escapes the server's code and parameter.
            const QString param = fields.at(3) == QLatin1String("%00") ? QString() : fields.at(3);
            mShellWindows.bridgePage().bridgePageCall(fields.at(2), param, QString(), -1);
        } else {
            alert(QStringLiteral("Error998"), text("Parley"), text("Error998Format").arg(received),
                  KCAlertRequest::Style::Informational);
        }
        break;
    default: break;
    }
}

void NoticeHub::askForOTP()
{
    if (mOTPInputFirst) {
        showOTPPrompt();
        return;
    }
    // A second prompt in one sign-in: the last one was wrong.
    const KCAlertRequest request = okAlert(QStringLiteral("OTPInputError"), text("OTPErrorTitle"),
                                           text("OTPInputError"), KCAlertRequest::Style::Critical, mShell.mainWindow());
    QPointer<NoticeHub> self(this);
    KCAlerts().show(request, [self](const KCAlertAnswer &) {
        if (self)
            self->showOTPPrompt();
    });
}

void NoticeHub::showOTPPrompt()
{
    KCAlertRequest request;
    request.key = QStringLiteral("OTPInputTop");
    request.title = text("OTPInputTitle");
    request.message = text("OTPInputTop");
    request.buttons = {text("OK"), text("Cancel")};
    request.cancelButton = 1;
    request.secureTextField = true;
    request.textFieldMessage = text("OTPInputMessage");
    request.textFieldLabel = text("OTPInputLeftMessage");
    request.accessoryHtml = text("OTPInputBottom");
    request.parent = mShell.mainWindow();
    mOTPInputFirst = false;
    QPointer<NoticeHub> self(this);
    // The prompt does not hold up the event loop: the session's line stays served under it.
    KCAlerts().show(request, [self](const KCAlertAnswer &answer) {
        if (!self || answer.button != 0)
            return; // Cancel: the sign-in waits on the form
        self->mSession.setOTP(answer.text);
        LoginView *login = self->loginView();
        login->setSpinning(true);
        login->selectTab(LoginView::SigningInTab);
    });
}

void NoticeHub::certificationInitErrorNotification(const Notification &)
{
    askOverCertificate("AlertCertInit");
    mSignIn.endSignInOverCertificate();
}

void NoticeHub::certificationErrorNotification(const Notification &n)
{
    if (n.userInfo.value(QStringLiteral("error")).toInt() != -1)
        return;
    if (!n.userInfo.value(QStringLiteral("chat")).toBool()) {
        // The user refused the sign-in server's certificate.
        mSignIn.endSignInOverCertificate();
        return;
    }
    askOverCertificate("AlertChatCertInit");
    // Chats go unencrypted from now on, as the user's setting says.
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString userID = mShell.currentUserID();
    if (!userID.isEmpty() && defaults.hasUserDictionary(userID)) {
        QVariantMap preferences = defaults.userDictionary(userID);
        preferences.insert(QStringLiteral("PrivacyEncrypt"), false);
        defaults.setUserDictionary(userID, preferences);
    }
    if (mShell.installsCoreServices())
        PLChatSessionManager::sharedManager().setEncryptMode(false);
    ChatManager &chats = mShellWindows.chatManager();
    if (!chats.visibleChatDocumentList().isEmpty())
        chats.closeAllChatDocuments();
}

} // namespace parley::shell
