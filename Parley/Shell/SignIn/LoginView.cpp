/*
 * Builds the login view as a stack of three pages and holds the small state the controller does
 * not: which domain widget is in use, the spinner and the retry line. The retry line comes from
 * mRetrySeconds, which the three retry methods set and a one-second timer counts down;
 * showRetryStatus() turns the value into text. Return and Enter on the signed-out page are
 * shortcuts that selectTab() turns on only while that page is shown.
 */
#include "LoginView.h"

#include "KCCustomWindow.h"

#include "KCButton.h"
#include "KCLinkButton.h"
#include "Utils/KCUtilities.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace parley::shell {

namespace {

// A link without a key of its own: Return in the form signs in.
QAbstractButton *linkButton(QWidget *parent)
{
    auto *button = new KCLinkButton(parent);
    // Every QShortcut the link creates as its child is switched off, not deleted.
    for (QShortcut *key : button->findChildren<QShortcut *>())
        key->setEnabled(false);
    return button;
}

QAbstractButton *checkBox(QWidget *parent)
{
    auto *box = new KCButton(parent);
    // A checkable KCButton serves as the check box, and callers read isChecked().
    box->setCheckable(true);
    return box;
}

QLabel *idLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    // Plain text, so an ID is shown as typed and never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

LoginView::LoginView(QWidget *parent)
    : QWidget(parent), mTabs(new QStackedWidget(this)), mRetryCountdown(new QTimer(this))
{
    mRetryCountdown->setInterval(1000);
    connect(mRetryCountdown, &QTimer::timeout, this, [this] {
        // The count runs down to 1 and then stops there. For example, showRetryWait(3) shows 3,
        // then 2, then 1, and the line stays at 1 until showRetryAttempt() or clearRetryStatus()
        // changes it.
        if (mRetrySeconds > 1)
            --mRetrySeconds;
        else
            mRetryCountdown->stop();
        showRetryStatus();
    });
    setObjectName(QStringLiteral("LoginView"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(mTabs);

    // Tab 0: the form.
    auto *form = new QWidget(mTabs);
    auto *formLayout = new QVBoxLayout(form);
    // The links at the foot stand above the main window's bottom band.
    formLayout->setContentsMargins(18, 24, 18, KCCustomWindow::bottomBandHeight(false) + 6);
    titleLabel = new QLabel(form);
    titleLabel->setAlignment(Qt::AlignCenter);
    QFont titleFont = titleLabel->font();
    // 1.8 times the default size: a 10-point font becomes an 18-point title.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.8);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    formLayout->addWidget(titleLabel);
    formLayout->addSpacing(24);

    idMsgField = new QLabel(form);
    formLayout->addWidget(idMsgField);
    auto *idRow = new QHBoxLayout;
    idField = new QLineEdit(form);
    idField->setObjectName(QStringLiteral("idField"));
    atLabel = new QLabel(QStringLiteral("@"), form);
    domainComboButton = new QComboBox(form);
    domainComboButton->setObjectName(QStringLiteral("domainComboButton"));
    domainComboButton->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    domainNameField = new QLineEdit(form);
    domainNameField->setObjectName(QStringLiteral("domainNameField"));
    // Stretch 3 goes to the name and 4 to the domain. Only one of the combo box and the domain
    // field is visible at a time, so the split stays 3 to 4.
    idRow->addWidget(idField, 3);
    idRow->addWidget(atLabel);
    idRow->addWidget(domainComboButton, 4);
    idRow->addWidget(domainNameField, 4);
    formLayout->addLayout(idRow);
    formLayout->addSpacing(6);

    passwordMsgField = new QLabel(form);
    formLayout->addWidget(passwordMsgField);
    passwordField = new QLineEdit(form);
    passwordField->setObjectName(QStringLiteral("passwordField"));
    passwordField->setEchoMode(QLineEdit::Password);
    formLayout->addWidget(passwordField);
    formLayout->addSpacing(6);

    loginAsInvisible = checkBox(form);
    loginAsInvisible->setObjectName(QStringLiteral("loginAsInvisible"));
    autoLoginButton = checkBox(form);
    autoLoginButton->setObjectName(QStringLiteral("autoLoginButton"));
    formLayout->addWidget(loginAsInvisible);
    formLayout->addWidget(autoLoginButton);
    formLayout->addSpacing(10);

    loginButton = new KCButton(form);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    formLayout->addWidget(loginButton);
    formLayout->addStretch(1);

    auto *links = new QHBoxLayout;
    findIDButton = linkButton(form);
    signUpButton = linkButton(form);
    links->setSpacing(18);
    links->addStretch(1);
    links->addWidget(findIDButton);
    links->addWidget(signUpButton);
    links->addStretch(1);
    formLayout->addLayout(links);
    // Added first, so the form is page 0, matching FormTab; the pages must be added in the enum's
    // order.
    mTabs->addWidget(form);
    // The kit's controls take no focus by themselves; on the form Tab walks
    // through all of them, in the order they stand.
    for (QAbstractButton *control : {loginAsInvisible, autoLoginButton, static_cast<QAbstractButton *>(loginButton),
                                     findIDButton, signUpButton})
        control->setFocusPolicy(Qt::StrongFocus);

    // Tab 1: signing in.
    auto *signing = new QWidget(mTabs);
    auto *signingLayout = new QVBoxLayout(signing);
    signingLayout->setContentsMargins(18, 24, 18, 18);
    signingLayout->addStretch(2);
    currentIDField = idLabel(signing);
    signingLayout->addWidget(currentIDField);
    signingLayout->addSpacing(12);
    progressIndicator = new QProgressBar(signing);
    progressIndicator->setTextVisible(false);
    // Range 0..1 is the idle, still state; setSpinning(true) changes it to 0..0.
    progressIndicator->setRange(0, 1);
    progressIndicator->setMaximumHeight(10);
    signingLayout->addWidget(progressIndicator);
    signingLayout->addSpacing(8);
    retryStatusField = new QLabel(signing);
    retryStatusField->setObjectName(QStringLiteral("retryStatusField"));
    retryStatusField->setAlignment(Qt::AlignCenter);
    retryStatusField->setTextFormat(Qt::PlainText);
    retryStatusField->setWordWrap(true);
    signingLayout->addWidget(retryStatusField);
    signingLayout->addSpacing(8);
    loginCancelButton = new KCButton(signing);
    loginCancelButton->setObjectName(QStringLiteral("loginCancelButton"));
    signingLayout->addWidget(loginCancelButton, 0, Qt::AlignHCenter);
    signingLayout->addStretch(3);
    mTabs->addWidget(signing);

    // Tab 2: signed out.
    auto *signedOut = new QWidget(mTabs);
    auto *signedOutLayout = new QVBoxLayout(signedOut);
    signedOutLayout->setContentsMargins(18, 24, 18, 18);
    signedOutLayout->addStretch(2);
    currentIDField2 = idLabel(signedOut);
    signedOutLayout->addWidget(currentIDField2);
    signedOutLayout->addSpacing(12);
    loginAgainButton = new KCButton(signedOut);
    loginAgainButton->setObjectName(QStringLiteral("loginAgainButton"));
    loginDiffIDButton = new KCButton(signedOut);
    loginDiffIDButton->setObjectName(QStringLiteral("loginDiffIDButton"));
    signedOutLayout->addWidget(loginAgainButton);
    signedOutLayout->addWidget(loginDiffIDButton);
    signedOutLayout->addStretch(3);
    mTabs->addWidget(signedOut);
    loginAgainButton->setDefault(true);
    // Both keys live on the signed-out page, start disabled and click sign in again; selectTab()
    // enables them only while that page is current.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), signedOut);
        shortcut->setEnabled(false);
        connect(shortcut, &QShortcut::activated, loginAgainButton, &QPushButton::click);
        mSignInAgainKeys.append(shortcut);
    }

    // The view starts with the combo box shown and the typed field hidden.
    setUsesDomainMenu(true);
    // Fills every text and, through showRetryStatus(), hides the retry line, since mRetrySeconds
    // starts at -1.
    retranslate();
}

void LoginView::retranslate()
{
    const auto text = [](const char *key) { return parley::KCLocalizedString(QLatin1String(key)); };
    titleLabel->setText(text("ParleyTitle"));
    idMsgField->setText(text("ID"));
    passwordMsgField->setText(text("Password"));
    loginAsInvisible->setText(text("SignAsInvisible"));
    autoLoginButton->setText(text("AutoLogin"));
    loginButton->setText(text("Login"));
    loginAgainButton->setText(text("Login"));
    findIDButton->setText(text("FindID"));
    signUpButton->setText(text("Join"));
    loginCancelButton->setText(text("Cancel"));
    loginDiffIDButton->setText(text("LoginWithAnotherID"));
    showRetryStatus();
}

void LoginView::showRetryWait(int seconds)
{
    // A zero or negative wait is raised to 1, so a wait always shows a count rather than the
    // attempt text.
    mRetrySeconds = qMax(1, seconds);
    mRetryCountdown->start();
    showRetryStatus();
}

void LoginView::showRetryAttempt()
{
    // 0 means an attempt is running: the line says so and the countdown stops.
    mRetrySeconds = 0;
    mRetryCountdown->stop();
    showRetryStatus();
}

void LoginView::clearRetryStatus()
{
    mRetrySeconds = -1;
    mRetryCountdown->stop();
    showRetryStatus();
}

void LoginView::showRetryStatus()
{
    const auto text = [](const char *key) { return parley::KCLocalizedString(QLatin1String(key)); };
    // -1 empties and hides the line, and 0 shows the attempt text. Any positive value fills
    // RetryWaiting's placeholder, so 5 gives that text with 5.
    if (mRetrySeconds < 0)
        retryStatusField->clear();
    else if (mRetrySeconds == 0)
        retryStatusField->setText(text("RetryConnecting"));
    else
        retryStatusField->setText(text("RetryWaiting").arg(mRetrySeconds));
    retryStatusField->setVisible(mRetrySeconds >= 0);
}

void LoginView::selectTab(Tab tab)
{
    // The enum's values are the page indices, so the cast picks the page.
    mTabs->setCurrentIndex(int(tab));
    // Return and Enter click sign in again only while the signed-out page shows; on the other
    // pages they are left to the focused control.
    for (QShortcut *key : std::as_const(mSignInAgainKeys))
        key->setEnabled(tab == SignedOutTab);
    // The focus leaves the hidden form, whose fields would take Return and typing.
    if (tab == SignedOutTab)
        loginAgainButton->setFocus();
}

LoginView::Tab LoginView::selectedTab() const { return Tab(mTabs->currentIndex()); }

void LoginView::setUsesDomainMenu(bool menu)
{
    mUsesDomainMenu = menu;
    domainComboButton->setVisible(menu);
    domainNameField->setVisible(!menu);
}

QString LoginView::domain() const
{
    // Reads only the widget that is shown; text left in the hidden one is ignored.
    return mUsesDomainMenu ? domainComboButton->currentText() : domainNameField->text();
}

void LoginView::setSpinning(bool spinning)
{
    // A busy bar animates on its own while the range is empty.
    progressIndicator->setRange(0, spinning ? 0 : 1);
}

// The view is spinning exactly when the range's maximum is 0, which only setSpinning(true) sets.
bool LoginView::isSpinning() const { return progressIndicator->maximum() == 0; }

} // namespace parley::shell
