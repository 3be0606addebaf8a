// The certificate alert and its chain. Their pictures come from the
// screenshot program's scenes.
#include "PLRecordingShell.h"
#include "Shell/SignIn/CertificateChainDialog.h"
#include "Shell/SignIn/KCCertAlertWindow.h"
#include "TestPki.h"
#include "TestSupport.h"
#include "Utils/KCUtilities.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::shell;

namespace {

// Finds a descendant button of the dialog by its object name. A null window, or no child of that
// name, answers null, which is how the refusal test tells that Continue was left out.
QAbstractButton *button(QDialog *window, const char *name)
{
    return window ? window->findChild<QAbstractButton *>(QLatin1String(name)) : nullptr;
}

// Runs `act` on the open alert as soon as it is shown (its exec() is running).
void whenShown(KCCertAlertWindow &alert, std::function<void(QDialog *)> act)
{
    // showWindowWithMessage blocks in exec(), so the test can only act from events that exec()
    // runs; polling every 5 ms does that. The timer has no parent and deletes itself with
    // deleteLater once it has acted. The lambda captures the alert by reference, so the alert must
    // outlive the poll.
    auto *timer = new QTimer;
    timer->setInterval(5);
    // The timer itself is the context object, so the connection goes when the timer is deleted.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &alert, act = std::move(act)] {
        // Until the alert has built and shown its window, each tick returns and waits for the
        // next.
        if (!alert.window() || !alert.window()->isVisible())
            return;
        // It is stopped before act runs, so a later tick, even one from an event loop that act
        // spins (a click, the chain dialog), cannot call act a second time.
        timer->stop();
        timer->deleteLater();
        act(alert.window());
    });
    timer->start();
}

// Converts the PEM file to DER with the openssl program and answers it as a one-certificate chain.
// If the tool fails or passes the 30 s limit, the one element is whatever output there was,
// possibly none.
QList<QByteArray> chainOf(const QString &pemPath)
{
    QProcess tool;
    tool.start(QStringLiteral(PARLEY_OPENSSL_TOOL), {"x509", "-in", pemPath, "-outform", "DER"});
    tool.waitForFinished(30000);
    return {tool.readAllStandardOutput()};
}

// Code 5 keeps Continue (see the next test), so both buttons exist here. Each case clicks one
// button and checks four things: that button's answer, the text view's explanation, the label's
// text taken literally, and the window's release.
TEST(KCCertAlertWindow, EachEndingActionIsItsAnswer)
{
    const struct {
        const char *button;
        int answer;
    } cases[] = {{"mContButton", PLCertAlert::Continue}, {"mStopButton", PLCertAlert::Stop}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        KCCertAlertWindow alert;
        QString shownText;
        QString shownMessage;
        whenShown(alert, [&](QDialog *window) {
            shownText = window->findChild<QPlainTextEdit *>(QStringLiteral("mTextView"))->toPlainText();
            shownMessage = window->findChild<QLabel *>(QStringLiteral("mTextField"))->text();
            QTest::mouseClick(button(window, c.button), Qt::LeftButton);
        });
        // The call returns only after the click has ended exec(); its answer and getReturnCode
        // must agree.
        EXPECT_EQ(alert.showWindowWithMessage(QStringLiteral("<b>ns.parley.test</b>"), {}, 5), c.answer);
        EXPECT_EQ(alert.getReturnCode(), c.answer);
        EXPECT_EQ(shownText, KCLocalizedString(QStringLiteral("RecoverableCertErr")));
        EXPECT_EQ(shownMessage, QStringLiteral("<b>ns.parley.test</b>")) << "the message is plain text";
        EXPECT_EQ(alert.window(), nullptr);
    }
}

// A chain that could not be checked (0) or fails past mending (6: a bad
// signature, a certificate not meant for a server, a weak key or signature)
// is refused: the alert explains it and offers no Continue, not even to a
// Continue asked for without the button. Every other failure keeps it.
TEST(KCCertAlertWindow, ARefusedCertificateOffersNoContinue)
{
    const struct {
        int code;
        const char *explanation;
        bool continues;
    } cases[] = {{0, "InvalidCertErr", false}, {6, "FatalCertErr", false}, {-2, "NameCertErr", true},
                 {5, "RecoverableCertErr", true}, {7, "OtherCertErr", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        KCCertAlertWindow alert;
        bool hasContinue = true;
        QString shownText;
        int codeAfterContinue = -1;
        whenShown(alert, [&](QDialog *window) {
            hasContinue = button(window, "mContButton") != nullptr;
            shownText = window->findChild<QPlainTextEdit *>(QStringLiteral("mTextView"))->toPlainText();
            // continueAction is called as if Continue were asked for without a button. For a
            // refused code the return code stays 0 and the window stays up.
            alert.continueAction();
            codeAfterContinue = alert.getReturnCode();
            // Only a kept Continue closes the window. Otherwise Stop is clicked, so exec() returns
            // and the answer is Stop.
            if (window->isVisible())
                QTest::mouseClick(button(window, "mStopButton"), Qt::LeftButton);
        });
        const int answer = alert.showWindowWithMessage(QStringLiteral("message"), {}, c.code);
        EXPECT_EQ(hasContinue, c.continues);
        EXPECT_EQ(shownText, KCLocalizedString(QLatin1String(c.explanation)));
        EXPECT_EQ(codeAfterContinue, c.continues ? PLCertAlert::Continue : 0);
        EXPECT_EQ(answer, c.continues ? PLCertAlert::Continue : PLCertAlert::Stop);
    }
}

TEST(KCCertAlertWindow, ClosingWithoutAnAnswerStops)
{
    KCCertAlertWindow alert;
    // Escape rejects the dialog without an answer; the alert reports Stop.
    whenShown(alert, [](QDialog *window) { QTest::keyClick(window, Qt::Key_Escape); });
    EXPECT_EQ(alert.showWindowWithMessage(QStringLiteral("message"), {}, 0), PLCertAlert::Stop);
}

TEST(KCCertAlertWindow, NoAnswerBeforeTheTimeOutIsTheTimeOut)
{
    // No act is queued, so nothing answers. The 0.05 s time-out ends exec() with TimedOut, and
    // getReturnCode keeps that value afterwards.
    KCCertAlertWindow alert(0.05);
    EXPECT_EQ(alert.showWindowWithMessage(QStringLiteral("message"), {}, -2), PLCertAlert::TimedOut);
    EXPECT_EQ(alert.getReturnCode(), PLCertAlert::TimedOut);
}

TEST(KCCertAlertWindow, ViewingTheChainLeavesTheAlertOpenAndALateTimeOutChangesNothing)
{
    const parley::test::TestPki &pki = parley::test::TestPki::shared();
    ASSERT_TRUE(pki.made);
    KCCertAlertWindow alert(0.3);
    // A precise timer of a little more, started after the alert's own (a
    // coarse one may fire up to 5 % late): once it fires, the alert's
    // time-out would have fired too.
    QTimer timeOutPassed;
    timeOutPassed.setSingleShot(true);
    timeOutPassed.setTimerType(Qt::PreciseTimer);
    // The alert's time-out is 0.3 s, and a coarse timer may be 5 % late, that is 315 ms; 400 ms is
    // safely past it.
    timeOutPassed.setInterval(400);
    bool passed = false;
    QObject::connect(&timeOutPassed, &QTimer::timeout, [&passed] { passed = true; });
    int codeWhileViewing = -1;
    QStringList rows;
    whenShown(alert, [&](QDialog *window) {
        // The timer is started inside act, so it starts after the alert's own time-out timer.
        timeOutPassed.start();
        // The view button opens the chain window without ending the alert, so no answer has been
        // set yet (0).
        QTest::mouseClick(button(window, "mViewButton"), Qt::LeftButton);
        codeWhileViewing = alert.getReturnCode();
        QDialog *chain = alert.certificateWindow();
        ASSERT_TRUE(chain && chain->isVisible());
        // The cast assumes certificateWindow hands back a CertificateChainDialog.
        QTreeWidget *tree = static_cast<CertificateChainDialog *>(chain)->tree();
        // Each row is flattened to "first column|second column".
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            rows << (*it)->text(0) + QLatin1Char('|') + (*it)->text(1);
        EXPECT_TRUE(window->isVisible());
        QTest::mouseClick(button(window, "mContButton"), Qt::LeftButton);
    });
    EXPECT_EQ(alert.showWindowWithMessage(QStringLiteral("message"), chainOf(pki.selfSignedChain), 5),
              PLCertAlert::Continue);
    EXPECT_EQ(codeWhileViewing, 0);
    ASSERT_FALSE(rows.isEmpty());
    // The subject heads the tree with an empty second column.
    EXPECT_EQ(rows.first(), QStringLiteral("CN=ns.parley.test|"));
    EXPECT_TRUE(rows.contains(KCLocalizedString(QStringLiteral("CertIssuer")) + QStringLiteral("|CN=ns.parley.test")));
    // The fingerprint fills two lines of sixteen bytes. With the newline turned into ':' it reads
    // as 32 hex pairs and 31 colons.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const QString &row) {
        // Shown on two lines of sixteen bytes.
        return QString(row).replace(QLatin1Char('\n'), QLatin1Char(':'))
            .contains(QRegularExpression(QStringLiteral("\\|([0-9A-F]{2}:){31}[0-9A-F]{2}$")));
    }));
    // The time-out's moment passes after the answer.
    ASSERT_TRUE(parley::test::waitUntil([&] { return passed; }));
    // The time-out's moment came after Continue, and the answer did not change.
    EXPECT_EQ(alert.getReturnCode(), PLCertAlert::Continue);
}

TEST(KCCertAlertWindow, TheLinkOpensTheCertificateHelp)
{
    // The recording shell is installed so that the link's request shows up in calls().
    PLRecordingShell recording;
    recording.install();
    KCCertAlertWindow alert;
    whenShown(alert, [](QDialog *window) {
        QTest::mouseClick(button(window, "mLinkButton"), Qt::LeftButton);
        EXPECT_TRUE(window->isVisible()) << "the link does not end the alert";
        QTest::mouseClick(button(window, "mStopButton"), Qt::LeftButton);
    });
    // The link leaves the alert open. Stop ends it, and the only shell call recorded is
    // showCertFAQ.
    EXPECT_EQ(alert.showWindowWithMessage(QStringLiteral("message"), {}, 1), PLCertAlert::Stop);
    EXPECT_EQ(recording.calls(), QStringList{QStringLiteral("showCertFAQ")});
}

} // namespace
