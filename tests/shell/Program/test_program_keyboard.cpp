// The program as main() assembles it, driven from the keyboard and its
// menus: the login form's Tab order, Escape and Ctrl+W on its windows, the
// sign-out item, the Window menu and a second launch for another account.
#include "EndToEndSupport.h"

#include "AccountDirectory.h"
#include "NotificationServer.h"

#include "BuddyManagement/PLMyInfoManager.h"
#include "KCCustomWindow.h"
#include "Preferences/PrefsController.h"
#include "Sessions/PLParleySession.h"
#include "Shell/MainWindow/WindowMenuList.h"
#include "Transfer/TransferController.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QAbstractButton>
#include <QApplication>

#include "../../facade/HeadlessPeer.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/ShellWindows.h"
#include <QPushButton>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

using parley::localized::text;

bool activate(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// The program's transfer window once it shows, or null.
QWidget *shownTransferWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<parley::TransferController *>(w) && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// Tab from the ID field walks every control of the form, the kit's check
// boxes, the sign-in button and the two links included, and comes back.
TEST_F(ShellEndToEnd, TabWalksTheWholeLoginForm)
{
    program();
    ASSERT_TRUE(activate(current().window()));
    // Filled in, so that the sign-in button is enabled and takes its turn.
    login().idField->setText(QStringLiteral("alice"));
    login().passwordField->setText(QStringLiteral("alice-pw"));
    current().signInFlow().controlTextDidChange();
    login().idField->setFocus();
    QList<QWidget *> walked;
    for (int press = 0; press < 20; ++press) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        if (walked.contains(focus))
            break;
        walked << focus;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    for (QWidget *control : {static_cast<QWidget *>(login().loginAsInvisible), static_cast<QWidget *>(login().autoLoginButton),
                             static_cast<QWidget *>(login().loginButton), static_cast<QWidget *>(login().findIDButton),
                             static_cast<QWidget *>(login().signUpButton)})
        EXPECT_TRUE(walked.contains(control)) << control->objectName().toStdString() << " is never reached";
    EXPECT_LT(walked.indexOf(login().passwordField), walked.indexOf(login().loginAsInvisible));
    EXPECT_LT(walked.indexOf(login().loginButton), walked.indexOf(login().findIDButton));
    // Space works the focused check box.
    login().autoLoginButton->setFocus();
    const bool before = login().autoLoginButton->isChecked();
    QTest::keyClick(login().autoLoginButton, Qt::Key_Space);
    EXPECT_NE(login().autoLoginButton->isChecked(), before);
}

// The main window wears the kit's skin; Escape there does what its close
// button does (it hides: the messenger lives on).
TEST_F(ShellEndToEnd, TheMainWindowIsSkinnedAndEscapeHidesIt)
{
    program();
    MainWindow *window = current().window();
    auto *skinned = qobject_cast<KCCustomWindow *>(window);
    ASSERT_NE(skinned, nullptr);
    ASSERT_TRUE(activate(window));
    EXPECT_EQ(window->palette().window().textureImage().size(), window->size());
    // The login form's links stand above the skin's bottom band, not across its top line.
    const int bandTop = window->height() - KCCustomWindow::bottomBandHeight(false);
    ASSERT_GT(KCCustomWindow::bottomBandHeight(false), 0);
    for (QWidget *link : {static_cast<QWidget *>(login().findIDButton), static_cast<QWidget *>(login().signUpButton)})
        EXPECT_LE(link->mapTo(window, QPoint(0, link->height())).y(), bandTop) << link->objectName().toStdString();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(window, nullptr);
}

// Ctrl+W closes whichever window of the program is active; Escape closes the
// transfer window too.
TEST_F(ShellEndToEnd, CtrlWClosesTheTransferWindowAndPreferencesAndEscapeTheTransferWindow)
{
    program();
    current().openTransfer();
    QWidget *transfer = shownTransferWindow();
    ASSERT_NE(transfer, nullptr);
    ASSERT_TRUE(activate(transfer));
    QTest::keyClick(transfer, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(transfer->isVisible()) << "Ctrl+W";
    ASSERT_TRUE(activate(transfer));
    QTest::keyClick(transfer, Qt::Key_Escape);
    EXPECT_FALSE(transfer->isVisible()) << "Escape";

    current().window()->preferencesAction->trigger();
    parley::PrefsController *prefs = parley::PrefsController::defaultController();
    ASSERT_TRUE(activate(prefs));
    QTest::keyClick(prefs, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(parley::test::waitUntil([] { return !parley::PrefsController::isAvailable() || !parley::PrefsController::defaultController()->isVisible(); }));
}

// Preferences opens from the keyboard in every window of the program: with
// the platform's own key, or Ctrl+, where the platform names none (the
// generic desktops, where QKeySequence::Preferences is empty).
TEST_F(ShellEndToEnd, PreferencesOpensWithItsKeyFromAnyWindow)
{
    program();
    const QKeySequence key =
        QKeySequence::keyBindings(QKeySequence::Preferences).value(0, QKeySequence(Qt::CTRL | Qt::Key_Comma));
    EXPECT_EQ(current().window()->preferencesAction->shortcut().toString().toStdString(), key.toString().toStdString());
    const auto prefsShown = [] {
        return parley::PrefsController::isAvailable() && parley::PrefsController::defaultController()->isVisible();
    };
    ASSERT_FALSE(prefsShown());
    ASSERT_TRUE(activate(current().window()));
    QTest::keySequence(current().window(), key);
    EXPECT_TRUE(parley::test::waitUntil(prefsShown, 5000)) << "from the main window";

    parley::PrefsController::defaultController()->close();
    ASSERT_TRUE(parley::test::waitUntil([&] { return !prefsShown(); }, 5000));
    current().openTransfer();
    QWidget *transfer = shownTransferWindow();
    ASSERT_NE(transfer, nullptr);
    ASSERT_TRUE(activate(transfer));
    QTest::keySequence(transfer, key);
    EXPECT_TRUE(parley::test::waitUntil(prefsShown, 5000)) << "from another window of the program";
}

// Signed in: a chat window closes with Ctrl+W; the sign-out item is there
// only while somebody is signed in; the Window menu lists the transfer
// window once and names the message box in the interface language.
TEST_F(ShellEndToEnd, SignedInTheMenusAndCtrlWFollowTheSession)
{
    startService();
    facade::test::HeadlessPeer bob(mService->dispatchPort(), QStringLiteral("bob@parley.test"), QStringLiteral("bob-pw"),
                                   {QStringLiteral("--p2p-port"), QStringLiteral("0")});
    ASSERT_TRUE(bob.waitFor("ParleyLoginCompleted").has_value());
    program();
    MainWindow *window = current().window();
    EXPECT_FALSE(window->logoutAction->isEnabled()) << "nobody to sign out";
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    EXPECT_TRUE(window->logoutAction->isEnabled());

    shell::ChatDocument *chat = nullptr;
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return (chat = shellWindows().chatManager().openChatRoom({QStringLiteral("bob@parley.test")})) != nullptr; },
        10000));
    QWidget *chatWindow = chat->window();
    ASSERT_TRUE(activate(chatWindow));
    QTest::keyClick(chatWindow, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(chatWindow->isVisible()) << "Ctrl+W in a chat window";

    current().openTransfer();
    QMenu *menu = window->menuAt(MainWindow::WindowMenu);
    QStringList titles;
    // The box's item comes with the plug-in list, which a busy machine reads
    // after a quick sign-in.
    const bool boxListed = parley::test::waitUntil(
        [&] {
            emit menu->aboutToShow();
            titles.clear();
            for (QAction *item : menu->actions())
                titles << item->text();
            return titles.contains(text("Pigeonhole"));
        },
        10000);
    EXPECT_TRUE(boxListed) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titles.count(window->transferAction->text()), 1) << titles.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(titles.count(KCLocalizedString(QStringLiteral("FileTransferTitle"))) + titles.count(window->transferAction->text())
                  - (window->transferAction->text() == KCLocalizedString(QStringLiteral("FileTransferTitle")) ? 1 : 0),
              1);
    EXPECT_FALSE(titles.contains(QStringLiteral("Pigeonhole"))) << "the box by its file's English name";

    current().signInFlow().logoutAction();
    ASSERT_TRUE(parley::test::waitUntil([&] { return login().selectedTab() == LoginView::SignedOutTab; }, 10000));
    EXPECT_FALSE(window->logoutAction->isEnabled());
}

// A second launch for the account the login form already holds (a second
// scripts/run) brings the window forward and keeps the password typed in it,
// so that Return still signs in; one for another account fills in that one.
TEST_F(ShellEndToEnd, ASecondLaunchKeepsThePasswordOfTheAccountInTheForm)
{
    program();
    login().idField->clear();
    login().passwordField->clear();
    QTest::keyClicks(login().idField, QStringLiteral("alice"));
    login().domainComboButton->setCurrentIndex(login().domainComboButton->findText(QStringLiteral("parley.test")));
    QTest::keyClicks(login().passwordField, QStringLiteral("alice-pw"));

    QTemporaryDir home;
    std::optional<SecondCopyEnd> second =
        runSecondCopy(home.path(), {QStringLiteral("--user"), QStringLiteral("alice@parley.test")});
    ASSERT_TRUE(second) << "a second copy kept running";
    EXPECT_EQ(second->exitCode, 0);
    EXPECT_EQ(login().passwordField->text(), QStringLiteral("alice-pw"));

    second = runSecondCopy(home.path(), {QStringLiteral("--user"), QStringLiteral("bob@parley.test")});
    ASSERT_TRUE(second) << "a second copy kept running";
    EXPECT_EQ(login().idField->text(), QStringLiteral("bob"));
    EXPECT_TRUE(login().passwordField->text().isEmpty()) << "alice's password stays with alice";
}

// A second launch for another account brings the window forward and says
// in it which account runs.
TEST_F(ShellEndToEnd, ASecondLaunchForAnotherAccountHearsWhichOneRuns)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    QWidget *window = current().window();
    window->hide();

    QTemporaryDir home;
    const std::optional<SecondCopyEnd> second =
        runSecondCopy(home.path(), {QStringLiteral("--user"), QStringLiteral("bob@parley.test")});
    ASSERT_TRUE(second) << "a second copy kept running";
    EXPECT_EQ(second->exitCode, 0);
    EXPECT_TRUE(window->isVisible());
    ASSERT_EQ(mAlerts.keys(), QStringList{QStringLiteral("AnotherAccountRuns")});
    const KCAlertRequest &said = mAlerts.shown.back();
    EXPECT_TRUE(said.message.contains(QStringLiteral("alice@parley.test"))) << said.message.toStdString();
    EXPECT_EQ(said.parent, window);
}

// "Memos from buddies only" is the server profile's: set, it comes back
// with the profile at the next sign-in.
TEST_F(ShellEndToEnd, MemosFromBuddiesOnlyComesBackAtTheNextSignIn)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_FALSE(PrefsManager::privacy_IsReceiveMessageToOnlyBuddy());
    ASSERT_TRUE(mSession.facade()->setCPRF({{QStringLiteral("allow_buddy_only"), QStringLiteral("Y")}}, nullptr));
    ASSERT_TRUE(parley::test::waitUntil([&] {
        const auto *alice = mService->notificationServer()->directory().account(QStringLiteral("alice@parley.test"));
        return alice && alice->profile.value(QStringLiteral("allow_buddy_only")) == QLatin1String("Y");
    }, 10000));

    current().signInFlow().logoutAction();
    ASSERT_TRUE(parley::test::waitUntil([&] { return login().selectedTab() == LoginView::SignedOutTab; }, 10000));
    EXPECT_FALSE(PrefsManager::privacy_IsReceiveMessageToOnlyBuddy()) << "signed out, the profile is gone";
    login().loginAgainButton->click();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    EXPECT_TRUE(parley::test::waitUntil([] { return PrefsManager::privacy_IsReceiveMessageToOnlyBuddy(); }, 10000));
}

// A sister-service link the server refuses (309) says the link failed, not
// that signing in is impossible.
TEST_F(ShellEndToEnd, ARefusedOrchardLinkSaysTheLinkFailed)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(mSession.facade()->setCPRF({{QStringLiteral("orchard_id"), QStringLiteral("carol@parley.test")},
                                            {QStringLiteral("orchard_pw"), QStringLiteral("wrong")}},
                                           nullptr));
    ASSERT_TRUE(parley::test::waitUntil([&] { return !mAlerts.keys().isEmpty(); }, 10000));
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("OrchardCoupleErrMsg")});
    EXPECT_TRUE(showsBuddyView()) << "still signed in";
}
