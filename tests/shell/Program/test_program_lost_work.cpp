// The program as main() assembles it (ParleyProgram) keeping what the user
// was doing when the line goes: the preferences changed in the open window
// (kept on this computer, the server's named in one alert), a memo being
// written (held open until the account is signed in again, by the retry or
// by the user; a sign-in as another account asks first; the quit asks over
// it), and the windows a quit or sign-out question kept open through the
// loss, when the line is back before the answer Cancel.
#include "EndToEndSupport.h"
#include "ModalDialog.h"

#include "../../facade/HeadlessPeer.h"
#include "AccountDirectory.h"
#include "Memo/MemoInstallation.h"
#include "Memo/MessageWindowController.h"
#include "Memo/MessageWindowManager.h"
#include "Memo/ReceiveMessageWindowController.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "Preferences/GeneralPane.h"
#include "Preferences/MessagePane.h"
#include "Preferences/NotificationPane.h"
#include "Preferences/PrefsController.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "Preferences/PrivacyPane.h"
#include "Transfer/TransferController.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"
#include "Utils/PrefsManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <functional>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

// Named, as the shell's suites are built in batches whose anonymous
// namespaces are one.
namespace keeps_work {
namespace {

QString localized(const char *key) { return KCLocalizedString(QLatin1String(key)); }

bool isTransferWindowShown()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (qobject_cast<parley::TransferController *>(window) && window->isVisible())
            return true;
    return false;
}

// A case of the tables below: what the user does, by its name.
struct UserStep {
    const char *what;
    std::function<void(AppController &)> act;
};

void PrintTo(const UserStep &c, std::ostream *os) { *os << c.what; }

class ProgramKeepsWork : public ShellEndToEnd
{
protected:
    ProgramKeepsWork() { mSteadyPorts = true; }
    void TearDown() override
    {
        KCSetAlertPresenter(&mAlerts);
        mBob.reset();
        ShellEndToEnd::TearDown();
    }

    void signIn()
    {
        startService();
        program();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    QPointer<parley::PrefsController> openPreferences()
    {
        current().window()->preferencesAction->trigger();
        if (!parley::test::waitUntil(
                [] { return parley::PrefsController::isAvailable() && parley::PrefsController::defaultController()->isVisible(); },
                5000))
            return nullptr;
        return parley::PrefsController::defaultController();
    }
    // What the user changes in the window: two choices kept here, the
    // chat-saving choice (kept here too, the server holding none), and two
    // of the server's (the display name, who may chat).
    static void changePreferences(parley::PrefsController &prefs)
    {
        prefs.showNotification();
        prefs.notificationPane()->showBounceButton()->setChecked(false);
        prefs.generalPane()->showEmoticonButton()->setChecked(false);
        prefs.showMessage();
        prefs.messagePane()->saveDialogPopup()->setCurrentIndex(2);
        prefs.showGeneral();
        prefs.generalPane()->displayNameView()->setPlainText(QStringLiteral("Alice on the road"));
        prefs.showPrivacy();
        QCheckBox *onlyAllowed = prefs.privacyPane()->checkBuddyButton();
        onlyAllowed->setChecked(!onlyAllowed->isChecked());
    }
    // The choices kept here reached alice's dictionary; the server's never
    // went (checked on the server, after the program signed in again).
    void expectKeptHereAndNothingSent()
    {
        const QVariantMap stored = UserDefaults::standardUserDefaults().userDictionary(kAlice);
        EXPECT_FALSE(stored.value(QStringLiteral("showBounce")).toBool());
        EXPECT_FALSE(stored.value(QStringLiteral("showEmoticon")).toBool());
        EXPECT_EQ(stored.value(QStringLiteral("saveDialogIndex")).toInt(), 2);
        const localservice::Account *alice = mService->notificationServer()->directory().account(kAlice);
        ASSERT_TRUE(alice);
        EXPECT_NE(alice->nickName, QStringLiteral("Alice on the road"));
        EXPECT_FALSE(alice->profile.contains(QStringLiteral("allow_nonbuddy_chat")));
        EXPECT_NE(PLMyInfoManager::sharedManager().nickName(), QStringLiteral("Alice on the road"));
    }
    // One alert named the display name and the privacy switch, and nothing kept here.
    void expectOneAlertNamingTheServersChoices()
    {
        int found = 0;
        for (const KCAlertRequest &request : mAlerts.shown) {
            if (request.key != QLatin1String("PrefsNotSavedSignedOut"))
                continue;
            ++found;
            EXPECT_TRUE(request.message.contains(localized("UnsavedDisplayName"))) << request.message.toStdString();
            EXPECT_TRUE(request.message.contains(localized("PrivacyCheckBuddy"))) << request.message.toStdString();
            EXPECT_FALSE(request.message.contains(localized("SaveDialog"))) << "kept here, it was saved";
        }
        EXPECT_EQ(found, 1);
    }

    parley::MessageWindowManager &memos() { return mProgram->memos().manager(); }
    // A compose window to bob with `text` typed: a new memo, or a reply to
    // the memo bob sends first.
    QPointer<parley::MessageWindowController> memoBeingWritten(bool reply, const QString &text)
    {
        const qsizetype before = memos().sendMessageWindows().size();
        if (reply) {
            PrefsManager::setNoti_IsShowMemoType(1); // a memo opens its window
            bob().command(QStringLiteral("memo alice@parley.test \"lunch?\""));
            if (!parley::test::waitUntil([&] { return !memos().recvMessageWindows().isEmpty(); }, 15000))
                return nullptr;
            memos().recvMessageWindows().first()->replyAction();
        } else {
            memos().createMessageWindowWithTargets({kBob}, QString());
        }
        if (!parley::test::waitUntil([&] { return memos().sendMessageWindows().size() > before; }, 10000))
            return nullptr;
        QPointer<parley::MessageWindowController> window = memos().sendMessageWindows().last();
        QTest::keyClicks(window->messageText(), text);
        return window;
    }
    facade::test::HeadlessPeer &bob()
    {
        if (!mBob) {
            mBob = std::make_unique<facade::test::HeadlessPeer>(mService->dispatchPort(), kBob,
                                                                QStringLiteral("bob-pw"));
            EXPECT_TRUE(mBob->waitFor(notifications::kLoginCompleted));
        }
        return *mBob;
    }
    // The memo to bob is open with `text`, its sending held, saying `notice`.
    static void expectHeld(const QPointer<parley::MessageWindowController> &window, const QString &text,
                           const QString &notice)
    {
        ASSERT_TRUE(window) << "the memo was thrown away";
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->textForm(), text);
        EXPECT_EQ(window->tokenizeTargetIDs(), QStringList{kBob});
        EXPECT_TRUE(window->heldNotice()->isVisible());
        EXPECT_EQ(window->heldNotice()->text(), notice);
        EXPECT_FALSE(window->sendButton()->isEnabled());
    }
    // Signed in again, the memo is no longer held: Send sends it, and bob gets it.
    void expectSentOnceReleased(const QPointer<parley::MessageWindowController> &window, const QString &text)
    {
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->heldNotice()->isVisible());
        ASSERT_TRUE(window->sendButton()->isEnabled());
        bob();
        QTest::mouseClick(window->sendButton(), Qt::LeftButton);
        EXPECT_TRUE(parley::test::waitUntil([&] { return !window || !window->isVisible(); }, 10000));
        EXPECT_TRUE(mBob->waitFor(notifications::kMessageReceived, [&](const QVariantMap &info) {
            return info.value(QStringLiteral("message")).toString() == text;
        }));
    }

    std::unique_ptr<facade::test::HeadlessPeer> mBob;
};

// --- 1. The preferences window closing once signed out

struct CloseCase {
    const char *what;
    // Closes the open window signed out.
    std::function<void(ProgramKeepsWork &, AppController &, localservice::LocalService &)> close;
    QStringList alerts;
};

void PrintTo(const CloseCase &c, std::ostream *os) { *os << c.what; }

class ProgramPreferencesSignedOut : public ProgramKeepsWork, public ::testing::WithParamInterface<CloseCase>
{
};

const CloseCase kCloseCases[] = {
    {"the line is lost",
     [](ProgramKeepsWork &, AppController &, localservice::LocalService &service) {
         EXPECT_EQ(service.notificationServer()->dropSignedIn(kAlice), 1);
     },
     {QStringLiteral("PrefsNotSavedSignedOut")}},
    {"the user signs out",
     [](ProgramKeepsWork &, AppController &program, localservice::LocalService &) {
         program.signInFlow().logoutAction(); // OK to the question over the open window
     },
     {QStringLiteral("LogoutAlertMessage"), QStringLiteral("PrefsNotSavedSignedOut")}},
};

// The window is open with changes when the program signs out (the line
// lost, or the user's sign-out, in its own order): it closes, the choices
// kept on this computer are in alice's dictionary, the server's never go
// (not later either), and one alert names them.
TEST_P(ProgramPreferencesSignedOut, KeepsTheLocalChoicesAndNamesTheServersInOneAlert)
{
    signIn();
    QPointer<parley::PrefsController> prefs = openPreferences();
    ASSERT_TRUE(prefs);
    changePreferences(*prefs);

    GetParam().close(*this, current(), *mService);
    ASSERT_TRUE(parley::test::waitUntil([&] { return !prefs; }, 20000)) << "the window stayed";
    if (!current().lifecycle().isRetrying()) {
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    } else {
        ASSERT_TRUE(signedInAgain());
    }
    EXPECT_EQ(mAlerts.keys(), GetParam().alerts);
    expectOneAlertNamingTheServersChoices();
    expectKeptHereAndNothingSent();
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramPreferencesSignedOut, ::testing::ValuesIn(kCloseCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// The quit question is up over the window when the line goes: the window
// stays for the answer, which is OK. The quit closes it signed out: the
// choices kept here are written, and the alert naming the server's is
// waited for before the program ends.
TEST_F(ProgramKeepsWork, AQuitAfterTheLineWentKeepsThePreferencesAndWaitsForTheAlert)
{
    signIn();
    QPointer<parley::PrefsController> prefs = openPreferences();
    ASSERT_TRUE(prefs);
    changePreferences(*prefs);

    bool stayedOpen = false;
    KCSetAlertPresenter(nullptr); // the kit's own question, as the user sees it
    const parley::test::ModalAnswer answer([&](QWidget *dialog) {
        QPointer<QMessageBox> question = qobject_cast<QMessageBox *>(dialog);
        stopService();
        ASSERT_TRUE(lossHandled());
        stayedOpen = prefs && prefs->isVisible();
        KCSetAlertPresenter(&mAlerts);
        if (question)
            question->defaultButton()->click(); // OK
    });
    current().signInFlow().closeAction();
    ASSERT_TRUE(parley::test::waitUntil([&] { return mQuits == 1; }, 30000)) << "the quit was lost";
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(!prefs || !prefs->isVisible()) << "the quit left the window open";
    EXPECT_EQ(mAlerts.asked, std::vector<QString>{QStringLiteral("PrefsNotSavedSignedOut")});
    expectOneAlertNamingTheServersChoices();
    const QVariantMap stored = UserDefaults::standardUserDefaults().userDictionary(kAlice);
    EXPECT_FALSE(stored.value(QStringLiteral("showBounce")).toBool());
    EXPECT_EQ(stored.value(QStringLiteral("saveDialogIndex")).toInt(), 2);
}

// --- 2. A memo being written

struct MemoCase {
    const char *what;
    bool reply;
};

void PrintTo(const MemoCase &c, std::ostream *os) { *os << c.what; }

class ProgramMemoAtALostLine : public ProgramKeepsWork, public ::testing::WithParamInterface<MemoCase>
{
};

const MemoCase kMemoCases[] = {{"a new memo", false}, {"a reply", true}};

// The line goes (the service away) while a memo is being written: the
// window stays with its receivers and text, sending held and saying so,
// while the rest close; once the program is signed in again as alice it
// sends, and bob gets the memo.
TEST_P(ProgramMemoAtALostLine, StaysOpenWithSendingHeldAndGoesOnceSignedInAgain)
{
    signIn();
    const QString text = QStringLiteral("draft two");
    QPointer<parley::MessageWindowController> window = memoBeingWritten(GetParam().reply, text);
    ASSERT_TRUE(window);
    ASSERT_EQ(window->tokenizeTargetIDs(), QStringList{kBob});
    current().openTransfer();
    ASSERT_TRUE(isTransferWindowShown());
    mBob.reset();

    const localservice::ServiceOptions ports = stopService();
    ASSERT_TRUE(lossHandled());
    expectHeld(window, text, localized("MemoHeldAtLostLine"));
    EXPECT_FALSE(isTransferWindowShown()) << "the other windows close as before";
    EXPECT_TRUE(memos().recvMessageWindows().isEmpty() || !memos().recvMessageWindows().first()->isVisible());

    restartService(ports);
    ASSERT_TRUE(signedInAgain());
    expectSentOnceReleased(window, text);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramMemoAtALostLine, ::testing::ValuesIn(kMemoCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

struct EndCase {
    const char *what;
    // Ends the retry without signing alice in (the service is stopped; `ports` start it again).
    std::function<void(ProgramKeepsWork &, localservice::ServiceOptions &ports)> end;
};

void PrintTo(const EndCase &c, std::ostream *os) { *os << c.what; }

class ProgramHeldMemoEnds : public ProgramKeepsWork, public ::testing::WithParamInterface<EndCase>
{
public:
    void cancel() { login().loginCancelButton->click(); }
    void refuseTheToken(localservice::ServiceOptions &ports)
    {
        ports.dataFile = accountsWithAlicesTokenRenewed(mSettings->root());
        ASSERT_FALSE(ports.dataFile.isEmpty());
        restartService(ports);
        ASSERT_TRUE(parley::test::waitUntil([&] { return mAlerts.keys().contains(QStringLiteral("AlertRetryRefused")); },
                                            60000));
        // Back with the demo accounts, bob among them, for what follows.
        ports = stopService();
    }
    void signOut()
    {
        // The memos stay: no question over them.
        current().signInFlow().logoutAction();
        EXPECT_EQ(mAlerts.keys(), QStringList());
    }
    void anotherID() { login().loginDiffIDButton->click(); }
};

const EndCase kEndCases[] = {
    {"the user cancels", [](ProgramKeepsWork &t, localservice::ServiceOptions &) {
         static_cast<ProgramHeldMemoEnds &>(t).cancel();
     }},
    {"the token is refused", [](ProgramKeepsWork &t, localservice::ServiceOptions &ports) {
         static_cast<ProgramHeldMemoEnds &>(t).refuseTheToken(ports);
     }},
    {"the user signs out", [](ProgramKeepsWork &t, localservice::ServiceOptions &) {
         static_cast<ProgramHeldMemoEnds &>(t).signOut();
     }},
    {"the user moves on to another ID", [](ProgramKeepsWork &t, localservice::ServiceOptions &) {
         static_cast<ProgramHeldMemoEnds &>(t).anotherID();
     }},
};

// The retry ends without signing alice in: the memo she wrote stays, held,
// saying that it goes once alice is signed in again, while a held window
// with nothing written in it closes. Alice signs in by her password: Send
// works, and bob (parley-headless) gets the memo.
TEST_P(ProgramHeldMemoEnds, KeepsTheWrittenMemoUntilTheAccountIsSignedInAgain)
{
    signIn();
    const QString text = QStringLiteral("draft two");
    QPointer<parley::MessageWindowController> window = memoBeingWritten(false, text);
    ASSERT_TRUE(window);
    memos().createMessageWindowWithTargets({}, QString());
    QPointer<parley::MessageWindowController> empty = memos().sendMessageWindows().last();
    ASSERT_NE(empty, window);
    mBob.reset();
    localservice::ServiceOptions ports = stopService();
    ASSERT_TRUE(lossHandled());
    ASSERT_TRUE(window && window->isVisible() && window->isSendingHeld()) << "the memo went with the line";
    ASSERT_TRUE(empty && empty->isSendingHeld());

    GetParam().end(*this, ports);
    EXPECT_FALSE(current().lifecycle().isRetrying());
    EXPECT_TRUE(parley::test::waitUntil([&] { return !empty || !empty->isVisible(); }, 10000))
        << "the empty window stayed";
    expectHeld(window, text, localized("MemoHeldUntilSignedIn").arg(kAlice));

    if (!mService)
        restartService(ports);
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    expectSentOnceReleased(window, text);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramHeldMemoEnds, ::testing::ValuesIn(kEndCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// The retry has ended (cancelled) with alice's memo held; the user signs
// in as carol. The sign-in asks first: Cancel keeps the memo and signs
// nobody in, OK closes it and signs carol in.
TEST_F(ProgramKeepsWork, ASignInAsAnotherAccountAsksBeforeTheHeldMemoCloses)
{
    signIn();
    QPointer<parley::MessageWindowController> window = memoBeingWritten(false, QStringLiteral("draft two"));
    ASSERT_TRUE(window);
    const localservice::ServiceOptions ports = stopService();
    ASSERT_TRUE(lossHandled());
    login().loginCancelButton->click();
    restartService(ports);
    ASSERT_TRUE(window && window->isVisible());

    mSession.calls.clear();
    mAlerts.answer(1); // Cancel
    typeAndSignIn(QStringLiteral("carol"), QStringLiteral("carol-pw"));
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("HeldMemosCloseAtSignIn")});
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("login")), QStringList()) << "signed in over the answer";
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());

    mAlerts.answer(0); // OK
    typeAndSignIn(QStringLiteral("carol"), QStringLiteral("carol-pw"));
    EXPECT_TRUE(parley::test::waitUntil([&] { return !window || !window->isVisible(); }, 10000));
    ASSERT_TRUE(waitForBuddyView());
    EXPECT_EQ(current().currentUserID(), kCarol);
    EXPECT_EQ(mAlerts.keys(),
              (QStringList{QStringLiteral("HeldMemosCloseAtSignIn"), QStringLiteral("HeldMemosCloseAtSignIn")}));
}

class ProgramQuitOverAHeldMemo : public ProgramKeepsWork, public ::testing::WithParamInterface<UserStep>
{
};

// What the user does before quitting.
const UserStep kQuitCases[] = {
    {"during the retry", {}},
    {"after the retry's cancel", [](AppController &c) { c.loginView()->loginCancelButton->click(); }},
};

// The line went while a memo was being written; signed out, the user
// quits. The quit asks over the memo: Cancel keeps the program and the
// memo, OK quits.
TEST_P(ProgramQuitOverAHeldMemo, AsksBeforeTheMemoGoes)
{
    signIn();
    QPointer<parley::MessageWindowController> window = memoBeingWritten(false, QStringLiteral("draft two"));
    ASSERT_TRUE(window);
    stopService();
    ASSERT_TRUE(lossHandled());
    if (GetParam().act)
        GetParam().act(current());

    mAlerts.answer(1); // Cancel
    current().signInFlow().closeAction();
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("AlertQuitMessage")});
    EXPECT_EQ(mQuits, 0);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->textForm(), QStringLiteral("draft two"));

    mAlerts.answer(0); // OK
    current().signInFlow().closeAction();
    EXPECT_EQ(mQuits, 1);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramQuitOverAHeldMemo, ::testing::ValuesIn(kQuitCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// --- 3. Cancel once the line is back

class ProgramCancelAfterTheReturn : public ProgramKeepsWork, public ::testing::WithParamInterface<UserStep>
{
};

// How the question is asked.
const UserStep kQuestionCases[] = {
    {"the quit question", [](AppController &c) { c.signInFlow().closeAction(); }},
    {"the sign-out question", [](AppController &c) { c.signInFlow().logoutAction(); }},
};

// The question is up over an open window when the line goes; the program
// signs in again as alice before the user answers Cancel: the windows the
// loss left for the answer stay, and the program stays signed in.
TEST_P(ProgramCancelAfterTheReturn, KeepsTheWindowsOfTheSignInThatCameBack)
{
    signIn();
    current().openTransfer();
    ASSERT_TRUE(isTransferWindowShown());

    bool back = false;
    bool stayedUp = false;
    KCSetAlertPresenter(nullptr); // the kit's own question, as the user sees it
    const parley::test::ModalAnswer answer([&](QWidget *dialog) {
        QPointer<QMessageBox> question = qobject_cast<QMessageBox *>(dialog);
        EXPECT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
        back = signedInAgain();
        stayedUp = question && question->isVisible();
        KCSetAlertPresenter(&mAlerts);
        if (question)
            question->escapeButton()->click(); // Cancel
    });
    GetParam().act(current());
    ASSERT_TRUE(back) << "not signed in again";
    ASSERT_TRUE(stayedUp);
    EXPECT_TRUE(isTransferWindowShown()) << "Cancel closed the windows of the sign-in that came back";
    EXPECT_EQ(mQuits, 0);
    EXPECT_TRUE(current().loginStatus());
    EXPECT_TRUE(showsBuddyView());
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramCancelAfterTheReturn, ::testing::ValuesIn(kQuestionCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

} // namespace
} // namespace keeps_work
