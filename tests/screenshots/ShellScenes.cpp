// The messenger's shell: the login window (its form and the signing-in
// page), the buddy view, the About box, the certificate alert with the
// server's chain, and the question before memos held for another account
// close.
#include "Shell/MainWindow/AboutBox.h"
#include "Shell/MainWindow/BuddyView.h"
#include "Shell/SignIn/CertificateChainDialog.h"
#include "Shell/SignIn/KCCertAlertWindow.h"
#include "Shell/SignIn/LoginView.h"
#include "Shell/SignIn/SignInFlow.h"
#include "KCDialogAlertPresenter.h"
#include "Shell/MainWindow/MainWindow.h"
#include "ScreenshotScenes.h"
#include "Utils/KCUtilities.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace parley::screenshots {

namespace {

using parley::shell::MainWindow;

// A certificate of our own making, as a test server would present it.
const char kServerCertificate[] =
    "MIICTDCCAbWgAwIBAgIUIWr3/wJyzy3CH4501ZJwh8wiyUswDQYJKoZIhvcNAQELBQAwODEXMBUGA1UEAwwObnMucGFybGV5LnRlc3QxHTAbBgNVBAoMFFBhcmxleSBMb2NhbCBTZXJ2aWNlMB4XDTI2MTIxMTAyNTcyNloXDTM2MTIwODAyNTcyNlowODEXMBUGA1UEAwwObnMucGFybGV5LnRlc3QxHTAbBgNVBAoMFFBhcmxleSBMb2NhbCBTZXJ2aWNlMIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQCm1cK8yX9Usrj2du8J1C7aPGuHVmYbfDDb6/VJnMxTvu6iqpjngZvtI0bYtY7Of1bLng5mOe4CVe8rPg3+jXv6XkvjNkqE7+hDqEi7fYetAHve68owngvly4xqCDt0fTB1WKx+eUolRu6JtlDOm4uMLjfJDtIG+LaqFF6yn0v1FwIDAQABo1MwUTAdBgNVHQ4EFgQUQwQqdOxCAjV8d3e+qpP633xO25kwHwYDVR0jBBgwFoAUQwQqdOxCAjV8d3e+qpP633xO25kwDwYDVR0TAQH/BAUwAwEB/zANBgkqhkiG9w0BAQsFAAOBgQBrsd/eqwWXTOL1uVkHak5/Ga01DVcldNToTCZe4IzaHATDtmi687vTDep7OIHhrrcxaeACUGh3T/Zu9pg0Ek1D/ZHrM+CH8EjtDRMQ4GNMtn3YF8ceD2nYLGcX9ejb6xyNjL/KVjIp7la0vzpkT+8VcDPvPtbjwZpQs8Q2SLPiEg==";

using parley::localized::text;

// Builds a new main window on the shared scene registry and fills in the login form. The domain
// list, a domain name, an ID and a password are all sample values.
MainWindow *mainWindow()
{
    auto *window = new MainWindow(sceneWindows());
    window->setWindowTitle(text("ParleyTitle"));
    shell::LoginView *login = window->loginView();
    // The domain menu is used only when the interface is in Korean.
    login->setUsesDomainMenu(KCCurrentLanguage() == QLatin1String("ko"));
    login->domainComboButton->addItems(KCDefaultDomain());
    login->domainNameField->setText(QStringLiteral("parley.test"));
    login->idField->setText(QStringLiteral("alice"));
    login->passwordField->setText(QStringLiteral("alice-pw"));
    return window;
}

// The bare login form as mainWindow() leaves it.
const bool loginForm = registerScene(QStringLiteral("shell-login"), [] { return mainWindow(); });

// Shows the same window on its signing-in tab, with the ID being signed in and the spinner
// running.
const bool signingIn = registerScene(QStringLiteral("shell-signing-in"), [] {
    MainWindow *window = mainWindow();
    shell::LoginView *login = window->loginView();
    login->currentIDField->setText(QStringLiteral("alice@parley.test"));
    login->setSpinning(true);
    login->selectTab(shell::LoginView::SigningInTab);
    return window;
});

// Fills in the buddy view's status, nickname and mail and memo counts, then switches to that view.
const bool buddyView = registerScene(QStringLiteral("shell-buddy-view"), [] {
    MainWindow *window = mainWindow();
    shell::BuddyView *view = window->buddyView();
    view->buddyStatusField->setText(text("Online"));
    view->nickNameView->setText(sample(QStringLiteral("앨리"), QStringLiteral("Ally")));
    view->mailButton->setText(QStringLiteral("3"));
    view->memoButton->setText(QStringLiteral("1"));
    window->showBuddyView();
    return window;
});

const bool about = registerScene(QStringLiteral("shell-about"), [] {
    // The shared About box. Its user line is the localized "AboutUser" text with the sample name
    // as its argument.
    shell::AboutBox *box = shell::AboutBox::sharedBox();
    box->userField->setText(text("AboutUser").arg(sample(QStringLiteral("김앨리스"), QStringLiteral("Alice Kim"))));
    return box;
});

// The certificate's raw bytes, decoded from the Base64 text above. Each call makes a new array.
QByteArray serverCertificate() { return QByteArray::fromBase64(kServerCertificate); }

const bool certificateAlert = registerScene(QStringLiteral("shell-certificate-alert"), [] {
    auto *alert = new shell::KCCertAlertWindow;
    QDialog *window = alert->loadWindow(text("AlertCert"), {serverCertificate()}, 5);
    // Parenting the alert to the dialog it loaded means deleting the returned dialog also deletes
    // the alert.
    alert->setParent(window);
    return window;
});

const bool certificateChain = registerScene(QStringLiteral("shell-certificate-chain"), [] {
    // The chain dialog for a chain of one certificate, with no parent.
    return new shell::CertificateChainDialog({serverCertificate()}, nullptr);
});

// A sign-in as another account while memos wait to be sent as the one a
// lost line signed out of.
const bool heldMemos = registerScene(QStringLiteral("shell-held-memos-question"), [] {
    // The question for signing in as carol while memos are held for alice. keep() stops the dialog
    // from deleting itself when closed.
    return keep(KCDialogAlertPresenter::makeDialog(shell::SignInFlow::heldMemosQuestion(
                                                       QStringLiteral("alice@parley.test"), QStringLiteral("carol@parley.test")))
                    .dialog);
});

} // namespace

} // namespace parley::screenshots
