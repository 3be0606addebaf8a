/*
 * Shows the certificate alert and turns the user's choice into a return code.
 * showWindowWithMessage() has loadWindow() build a fresh dialog and reset the answer, then runs
 * the dialog modally with a single-shot timer. Continue, Stop and the timer each go through end(),
 * which takes only the first answer and closes the dialog with it. The chain dialog is a child of
 * the alert and is deleted with it.
 */
#include "KCCertAlertWindow.h"

#include "CertificateChainDialog.h"
#include "KCDefaultFont.h"
#include "KCLinkButton.h"
#include "Sessions/PLShellServices.h"
#include "Utils/KCUtilities.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace parley::shell {

KCCertAlertWindow::KCCertAlertWindow(double timeoutSeconds, QObject *parent)
    : QObject(parent), mTimeoutSeconds(timeoutSeconds), mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &KCCertAlertWindow::timeoutAction);
}

KCCertAlertWindow::~KCCertAlertWindow() = default;

// Codes 1 and 4 share one explanation, and any code outside -2 and 0..7 gets the unknown-error
// text.
QString KCCertAlertWindow::explanationKeyForCode(int code)
{
    switch (code) {
    case -2: return QStringLiteral("NameCertErr");
    case 0: return QStringLiteral("InvalidCertErr");
    case 1:
    case 4: return QStringLiteral("NoCertErr");
    case 2: return QStringLiteral("ConfirmCertErr");
    case 3: return QStringLiteral("DenyCertErr");
    case 5: return QStringLiteral("RecoverableCertErr");
    case 6: return QStringLiteral("FatalCertErr");
    case 7: return QStringLiteral("OtherCertErr");
    default: return QStringLiteral("UnknownCertErr");
    }
}

QDialog *KCCertAlertWindow::loadWindow(const QString &message, const QList<QByteArray> &certificates, int code)
{
    // Cleared first because end() ignores every answer while mReturnCode is non-zero, so a code
    // left from the previous alert would block this one.
    mReturnCode = 0;
    mRefused = isRefused(code);
    mMessageString = message;
    mCertsArray = certificates;
    mContentString = KCLocalizedString(explanationKeyForCode(code));

    // No parent: the caller owns the dialog, and mWindow, a QPointer, turns null if the dialog is
    // deleted.
    auto *window = new QDialog;
    mWindow = window;
    window->setObjectName(QStringLiteral("KCCertAlertWindow"));
    window->setWindowTitle(KCLocalizedString(QStringLiteral("ParleyTitle")));
    window->setFont(GetDefaultFontOfSize(11)); // the kit's link is drawn at 11 points
    window->setMinimumWidth(420);
    auto *layout = new QVBoxLayout(window);
    auto *textField = new QLabel(mMessageString, window);
    textField->setObjectName(QStringLiteral("mTextField"));
    textField->setTextFormat(Qt::PlainText);
    textField->setWordWrap(true);
    QFont bold = textField->font();
    bold.setBold(true);
    textField->setFont(bold);
    auto *textView = new QPlainTextEdit(mContentString, window);
    textView->setObjectName(QStringLiteral("mTextView"));
    textView->setReadOnly(true);
    textView->document()->setDocumentMargin(5.0);
    // Five lines of the current font tall; longer explanations scroll.
    textView->setFixedHeight(textView->fontMetrics().lineSpacing() * 5);
    auto *linkButton = new KCLinkButton(KCLocalizedString(QStringLiteral("ViewFAQ")), window);
    linkButton->setObjectName(QStringLiteral("mLinkButton"));
    // Return answers the alert (Stop), it does not open the help page.
    for (QShortcut *key : linkButton->findChildren<QShortcut *>())
        key->setEnabled(false);
    auto *viewButton = new QPushButton(KCLocalizedString(QStringLiteral("ViewCertButton")), window);
    viewButton->setObjectName(QStringLiteral("mViewButton"));
    // With an empty chain there is nothing to show, so the button stays disabled.
    viewButton->setEnabled(!mCertsArray.isEmpty());
    auto *stopButton = new QPushButton(KCLocalizedString(QStringLiteral("StopButton")), window);
    stopButton->setObjectName(QStringLiteral("mStopButton"));
    QPushButton *contButton = nullptr;
    // A refused certificate gets no Continue button, and continueAction() also checks mRefused, so
    // Continue can never be the answer for it.
    if (!mRefused) {
        contButton = new QPushButton(KCLocalizedString(QStringLiteral("ContinueButton")), window);
        contButton->setObjectName(QStringLiteral("mContButton"));
    }
    // Stopping is the safe choice, so Return stops.
    stopButton->setDefault(true);
    layout->addWidget(textField);
    layout->addWidget(textView);
    layout->addWidget(linkButton, 0, Qt::AlignLeft);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(viewButton);
    buttons->addStretch(1);
    buttons->addWidget(stopButton);
    if (contButton) {
        buttons->addWidget(contButton);
        connect(contButton, &QPushButton::clicked, this, &KCCertAlertWindow::continueAction);
    }
    layout->addLayout(buttons);
    connect(stopButton, &QPushButton::clicked, this, &KCCertAlertWindow::stopAction);
    connect(viewButton, &QPushButton::clicked, this, &KCCertAlertWindow::viewAction);
    connect(linkButton, &QAbstractButton::clicked, this, &KCCertAlertWindow::linkAction);
    return window;
}

int KCCertAlertWindow::showWindowWithMessage(const QString &message, const QList<QByteArray> &certificates, int code)
{
    std::unique_ptr<QDialog> window(loadWindow(message, certificates, code));
    // Seconds become milliseconds, truncated: 1.5 s starts a 1500 ms single shot.
    mTimer->start(std::chrono::milliseconds(qint64(mTimeoutSeconds * 1000.0)));
    window->exec();
    // Whatever ended the run, a late time-out must change nothing.
    mTimer->stop();
    // The chain dialog was parented to this window, so it is deleted here and mChainWindow turns
    // null for the next alert.
    window.reset(); // the chain window goes with it
    mWindow = nullptr;
    // Closed without an answer (Escape, the window's close box): stop.
    if (mReturnCode == 0)
        mReturnCode = Stop;
    return mReturnCode;
}

void KCCertAlertWindow::end(int code)
{
    // The first answer wins. After a click, a late time-out or a second click finds mReturnCode
    // set and changes nothing, and with no open window nothing is answered.
    if (!mWindow || mReturnCode != 0)
        return;
    mReturnCode = code;
    mTimer->stop();
    // done() ends the exec() running in showWindowWithMessage() with this code.
    mWindow->done(code);
}

void KCCertAlertWindow::continueAction()
{
    if (!mRefused)
        end(Continue);
}

void KCCertAlertWindow::stopAction() { end(Stop); }

void KCCertAlertWindow::timeoutAction() { end(TimedOut); }

void KCCertAlertWindow::viewAction()
{
    if (!mWindow)
        return;
    // Created once per alert window and reopened on later clicks.
    if (!mChainWindow)
        mChainWindow = new CertificateChainDialog(mCertsArray, mWindow);
    mChainWindow->open();
    mChainWindow->raise();
}

void KCCertAlertWindow::linkAction() { PLShellServices::shared().showCertFAQ(); }

} // namespace parley::shell
