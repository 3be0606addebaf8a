// The program as main() assembles it (ParleyProgram) signing out and
// quitting while the account has another login (parley-headless as alice)
// and the user chose the status that login is to see first: the status goes
// first and the line is left, or the program quits, once the server
// acknowledges it or once the wait for it ends; a quit the user asked for
// is not dropped whatever else the user does meanwhile. The service runs as
// a process of its own here, so that it can be frozen. And the questions of
// the sign-out and the quit, when the line goes while they are up.
#include "EndToEndSupport.h"
#include "ServiceProcess.h"
#include "ModalDialog.h"

#include "KCDialogAlertPresenter.h"

#include "../../facade/HeadlessPeer.h"
#include "../../transport/LogCapture.h"
#include "CutConnections.h"
#include "Memo/MemoInstallation.h"
#include "Memo/MessageWindowController.h"
#include "Memo/MessageWindowManager.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "Sessions/PLDPLSession.h"
#include "Sessions/PLDPSession.h"
#include "Utils/KCUtilities.h"
#include "NotificationNames.h"
#include "NotificationServer.h"
#include "Shell/PlugIns/PLSessionManager.h"
#include "Shell/Windows/SessionManagerWindow.h"
#include "UserDefaults.h"
#include "Utils/PLEndpoints.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <csignal>
#include <functional>
#include <sys/types.h>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

const QString kNoAcknowledgement = QStringLiteral("no acknowledgement of the status from the server; signing out");
const QString kNoAcknowledgementQuitting = QStringLiteral("no acknowledgement of the status from the server; quitting");

struct SignOutCase {
    const char *what;
    // What the user does at once on the signed-out view, if anything.
    std::function<void(LoginView &)> meanwhile;
};

void PrintTo(const SignOutCase &c, std::ostream *os) { *os << c.what; }

// Alice signed in to the program and once more elsewhere, the service a
// process of its own.
class ProgramLeaving : public ShellEndToEnd
{
protected:
    void TearDown() override
    {
        mAliceElsewhere.reset();
        ShellEndToEnd::TearDown();
        mServiceProcess.stop();
    }

    // parley-localservice started as a process, the program's endpoints
    // pointed at it.
    void startServiceProcess() { mServiceProcess.start(QStringLiteral("signout-endpoints.conf")); }

    // Alice signed in to the program and once more elsewhere; the program
    // has heard of the second login.
    void signInTwice()
    {
        program();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
        mAliceElsewhere =
            std::make_unique<facade::test::HeadlessPeer>(mServiceProcess.dispatchPort(), kAlice, QStringLiteral("alice-pw"));
        ASSERT_TRUE(mAliceElsewhere->waitFor(notifications::kLoginCompleted, {}, 20000));
        ASSERT_TRUE(parley::test::waitUntil([&] { return current().sessionCount() == 2; }, 15000))
            << current().sessionCount();
        // The other login opens the session list a moment after the count
        // changes (its list is asked for then): once it is up, the user
        // closes it, so that no child window is open, whatever the timing.
        ASSERT_TRUE(parley::test::waitUntil(
            [] { return PLSessionManager::isAvailable() && PLSessionManager::defaultController()->isVisible(); },
            15000))
            << "the session list never opened";
        shellWindows().sessionManagerWindow().closeWindow();
        ASSERT_FALSE(current().isExistVisibleChildWindows());
    }

    // The same, the other login to see "appear offline" (the session
    // list's sixth choice) as this one leaves.
    void signInTwiceLeavingAppearingOffline()
    {
        startServiceProcess();
        signInTwice();
        UserDefaults::standardUserDefaults().setInteger(6, QStringLiteral("statusSessionManager"));
    }

    ServiceProcess mServiceProcess;
    std::unique_ptr<facade::test::HeadlessPeer> mAliceElsewhere;
};

class ProgramSignOut : public ProgramLeaving, public ::testing::WithParamInterface<SignOutCase>
{
};

// While it lives, the kit's own dialogs, as the user sees them: the first
// question to come up is answered OK once `cut` has cut the line and
// `handled` says the program has dealt with the loss; stayedUp tells
// whether the question was up still.
class AnswerOnceTheLineIsCut
{
public:
    AnswerOnceTheLineIsCut(parley::test::ScriptedAlerts &scripted, const std::function<void()> &cut,
                           const std::function<bool()> &handled)
        : mScripted(scripted), mAnswer([this, cut, handled](QWidget *dialog) {
              asked = true;
              QPointer<QMessageBox> question = qobject_cast<QMessageBox *>(dialog);
              cut();
              ASSERT_TRUE(parley::test::waitUntil(handled, 20000));
              stayedUp = question && question->isVisible();
              if (stayedUp)
                  question->defaultButton()->click(); // OK
          })
    {
        KCSetAlertPresenter(nullptr);
    }
    ~AnswerOnceTheLineIsCut() { KCSetAlertPresenter(&mScripted); }
    AnswerOnceTheLineIsCut(const AnswerOnceTheLineIsCut &) = delete;
    AnswerOnceTheLineIsCut &operator=(const AnswerOnceTheLineIsCut &) = delete;

    bool asked = false;
    bool stayedUp = false;

private:
    parley::test::ScriptedAlerts &mScripted;
    parley::test::ModalAnswer mAnswer;
};

const SignOutCase kSignOutCases[] = {
    {"the wait ends", {}},
    {"another ID meanwhile", [](LoginView &login) { login.loginDiffIDButton->click(); }},
    {"sign in again meanwhile", [](LoginView &login) { login.loginAgainButton->click(); }},
};

} // namespace

// The server is frozen as the user signs out: the signed-out view comes at
// once and the status goes. Nothing acknowledges it: the line is left once,
// and the log says why, whether the wait ends or the user moves on first.
TEST_P(ProgramSignOut, AStatusFirstSignOutToAFrozenServerLeavesTheLineOnceAndSaysSo)
{
    signInTwiceLeavingAppearingOffline();

    parley::test::LogCapture log;
    ASSERT_TRUE(mServiceProcess.freeze());
    mSession.calls.clear();
    mAlerts.answer(0); // OK in the three-button question
    current().signInFlow().logoutAction();
    EXPECT_TRUE(current().isLogoutApplication()) << "the sign-out waits for the acknowledgement";
    EXPECT_EQ(mSession.calls, QStringList{QStringLiteral("status 0")});
    EXPECT_FALSE(showsBuddyView());
    if (GetParam().meanwhile)
        GetParam().meanwhile(login());

    ASSERT_TRUE(parley::test::waitUntil([&] { return log.contains(kNoAcknowledgement); }, 30000))
        << log.captured().join(QLatin1Char('\n')).toStdString();
    // The wait's own end, when it comes later, changes nothing more.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mScheduler.pending == 0; }, 30000)) << mScheduler.pending;
    EXPECT_EQ(log.count(kNoAcknowledgement), 1);
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("logout")), QStringList{QStringLiteral("logout 1")});
    EXPECT_FALSE(current().isLogoutApplication());
    EXPECT_FALSE(current().loginStatus());
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramSignOut, ::testing::ValuesIn(kSignOutCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// The quit waits for the server's acknowledgement of the status the other
// login is to see; the user signs out meanwhile (OK to the three-button
// question): the program quits all the same, at once, having left the line
// (the LOUT is out before the program's loop ends), and the log says why
// the quit did not wait.
TEST_F(ProgramLeaving, ASignOutWhileTheQuitWaitsQuits)
{
    signInTwiceLeavingAppearingOffline();

    parley::test::LogCapture log;
    mSession.calls.clear();
    current().signInFlow().closeAction();
    ASSERT_TRUE(current().isCloseApplication()) << "the quit waits for the acknowledgement";
    EXPECT_EQ(mQuits, 0);
    mAlerts.answer(0); // OK in the three-button question
    current().signInFlow().logoutAction();
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("MultiLogoutType2AlertMessage")});
    EXPECT_EQ(mQuits, 1) << "the sign-out dropped the quit";
    EXPECT_FALSE(mSignOutPendingAtQuit) << "the program ended before the LOUT was out";
    EXPECT_EQ(mSession.calls, (QStringList{QStringLiteral("status 0"), QStringLiteral("logout 1")}));
    EXPECT_EQ(log.count(kNoAcknowledgementQuitting), 1) << log.captured().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(kNoAcknowledgement), 0);
    // The quit's own wait, when it ends, changes nothing more.
    ASSERT_TRUE(parley::test::waitUntil([&] { return mScheduler.pending == 0; }, 30000)) << mScheduler.pending;
    EXPECT_EQ(mQuits, 1);
    EXPECT_EQ(log.count(kNoAcknowledgementQuitting), 1);
}

// Quit pressed twice while the server is frozen: the second press quits at
// once, sends the status no second time and starts no second wait.
TEST_F(ProgramLeaving, ASecondQuitWhileTheQuitWaitsQuitsAtOnce)
{
    signInTwiceLeavingAppearingOffline();

    parley::test::LogCapture log;
    ASSERT_TRUE(mServiceProcess.freeze());
    mSession.calls.clear();
    current().signInFlow().closeAction();
    ASSERT_TRUE(current().isCloseApplication());
    // What was scheduled so far: the quit may let the event loop run (the
    // sign-out being written), in which timers fire, so the count of those
    // still to fire says nothing; what was asked for does.
    const qsizetype scheduled = mScheduler.delays.size();
    current().signInFlow().closeAction();
    EXPECT_EQ(mQuits, 1) << "the second quit waited again";
    EXPECT_EQ(mScheduler.delays.size(), scheduled) << "a second wait";
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("status")), QStringList{QStringLiteral("status 0")});
    EXPECT_EQ(log.count(kNoAcknowledgementQuitting), 1) << log.captured().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(parley::test::waitUntil([&] { return mScheduler.pending == 0; }, 30000)) << mScheduler.pending;
    EXPECT_EQ(mQuits, 1);
    EXPECT_EQ(log.count(kNoAcknowledgementQuitting), 1);
}

// The quit waits for the acknowledgement from a frozen server, and the line
// is cut meanwhile (the server's process killed): the program quits at once
// on the loss. The line is gone: no LOUT is written on it and nothing waits
// for one (no sign-out is drained before the program ends), and neither a
// guard line of the line's session nor a warning of Qt's comes out.
TEST_F(ProgramLeaving, AQuitDuringTheStatusWaitWhoseLineIsCutEndsAtOnceAndQuietly)
{
    signInTwiceLeavingAppearingOffline();
    static QStringList qtMessages;
    qtMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) {
            // The offscreen platform's own notes are the test's, not the user's;
            // a web query in flight when the service is killed can be failed
            // twice inside Qt's HTTP stack (its own queued error calls, no
            // call of ours), which the line being gone does not govern.
            if (!message.startsWith(QLatin1String("This plugin does not support"))
                && !message.startsWith(QLatin1String("QNetworkReplyImplPrivate::error: Internal problem")))
                qtMessages << message;
        });
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    bool drained = false;
    QObject::connect(mSession.facade(), &PLParleySession::signOutFinished, [&] { drained = true; });

    // The wait outlasts the loss by far (the tests' clock runs 50 times
    // fast: 3 s would be 60 ms, which a loaded machine can spend before
    // the loss is read): the loss, not the wait's end, ends the quit.
    PLEndpoints endpoints = PLEndpoints::current();
    const PLEndpoints before = endpoints;
    endpoints.signoutTimeout = 600;
    PLEndpoints::setCurrent(endpoints);
    const auto endpointsBack = qScopeGuard([before] { PLEndpoints::setCurrent(before); });

    parley::test::LogCapture log;
    ASSERT_TRUE(mServiceProcess.freeze());
    current().signInFlow().closeAction();
    ASSERT_TRUE(current().isCloseApplication()) << "the quit waits for the acknowledgement";
    ASSERT_EQ(mQuits, 0);
    mServiceProcess.process().kill();
    ASSERT_TRUE(parley::test::waitUntil([&] { return mQuits == 1; }, 30000)) << "the loss did not end the wait";
    EXPECT_FALSE(drained) << "the quit waited to write a sign-out on a line already gone";
    EXPECT_FALSE(mSignOutPendingAtQuit);
    EXPECT_EQ(log.count(kNoAcknowledgementQuitting), 1) << log.captured().join(QLatin1Char('\n')).toStdString();
    // Nothing tried to send on the line (a sign-in's web queries the
    // service's end cut short say so themselves).
    EXPECT_EQ(log.count(QStringLiteral("Sessions/PLSession.cpp")) + log.count(QStringLiteral("Sessions/PLDPSession")), 0)
        << log.captured().join(QLatin1Char('\n')).toStdString();
    parley::test::runPostedEvents();
    EXPECT_EQ(qtMessages, QStringList());
}

// With a child window open the quit asks its question before the status
// goes, and the service ends while it is up, while the retry tries to sign
// in again and lets the old connection go. The question stays up and OK
// ends the program, without waiting for an acknowledgement that can no
// longer come, and once only.
TEST_F(ProgramLeaving, TheQuitQuestionOutlivesTheLineItWasAskedOn)
{
    signInTwiceLeavingAppearingOffline();
    current().openTransfer();
    ASSERT_TRUE(current().isExistVisibleChildWindows());

    const AnswerOnceTheLineIsCut answer(
        mAlerts,
        [&] {
            mSession.calls.clear();
            mServiceProcess.process().kill();
            mServiceProcess.process().waitForFinished(5000);
        },
        // The retry has tried twice: the first attempt's sign-in let the
        // old connection go.
        [&] { return mSession.callsStartingWith(QStringLiteral("login")).size() >= 2; });
    current().signInFlow().closeAction();
    ASSERT_TRUE(parley::test::waitUntil([&] { return mQuits == 1; }, 30000)) << "the quit was lost";
    EXPECT_TRUE(answer.stayedUp);
    // Every wait it asked for ends without a second quit.
    parley::test::runPostedEvents();
    ASSERT_TRUE(parley::test::waitUntil([&] { return mScheduler.pending == 0; }, 30000)) << mScheduler.pending;
    EXPECT_EQ(mQuits, 1);
}

namespace {

// The kit's own dialogs, as the user sees them, keeping the keys of the
// questions asked and of those asked while another was up; a question named
// in `scripted` is answered at once with its answer, without a dialog.
class QuestionsAsked final : public KCAlertPresenter
{
public:
    explicit QuestionsAsked(parley::test::ScriptedAlerts &restored) : mRestored(restored)
    {
        KCSetAlertPresenter(this);
    }
    ~QuestionsAsked() override { KCSetAlertPresenter(&mRestored); }
    QuestionsAsked(const QuestionsAsked &) = delete;
    QuestionsAsked &operator=(const QuestionsAsked &) = delete;

    KCAlertAnswer ask(const KCAlertRequest &request) override
    {
        asked << request.key;
        if (mUp > 0)
            overAnother << request.key;
        if (scripted.contains(request.key))
            return {scripted.value(request.key), false, {}};
        ++mUp;
        const KCAlertAnswer answer = mDialogs.ask(request);
        --mUp;
        return answer;
    }
    void show(const KCAlertRequest &request, std::function<void(const KCAlertAnswer &)> done) override
    {
        shown << request.key;
        mDialogs.show(request, std::move(done));
    }
    void dismiss(const QString &key) override { mDialogs.dismiss(key); }

    QMap<QString, int> scripted;
    QStringList asked;
    QStringList overAnother;
    QStringList shown;

private:
    parley::test::ScriptedAlerts &mRestored;
    KCDialogAlertPresenter mDialogs;
    int mUp = 0;
};

struct QuitOverSignOutCase {
    const char *what;
    bool transferWindowOpen;
    QStringList asked; // the questions asked, in order
};

void PrintTo(const QuitOverSignOutCase &c, std::ostream *os) { *os << c.what; }

class ProgramQuitOverTheSignOutQuestion : public ProgramLeaving,
                                          public ::testing::WithParamInterface<QuitOverSignOutCase>
{
};

const QuitOverSignOutCase kQuitOverSignOutCases[] = {
    {"no window open", false, {QStringLiteral("MultiLogoutType2AlertMessage")}},
    {"the transfer window open", true,
     {QStringLiteral("AlertQuitMessage"), QStringLiteral("MultiLogoutType1AlertMessage")}},
};

} // namespace

// The server frozen, the quit waits for the acknowledgement of the status
// the other login is to see; meanwhile the user asks to sign out and leaves
// the three-button question up until the wait has ended. The quit takes the
// question's place: the question goes unanswered (no sign-out) and the
// program quits. The quit asked its own question first, and only over a
// window the user works in; never again over the sign-out question nor
// because of it.
TEST_P(ProgramQuitOverTheSignOutQuestion, TheQuitAfterTheWaitTakesTheQuestionsPlace)
{
    signInTwiceLeavingAppearingOffline();
    if (GetParam().transferWindowOpen)
        current().openTransfer();

    parley::test::LogCapture log;
    ASSERT_TRUE(mServiceProcess.freeze());
    mSession.calls.clear();
    QuestionsAsked questions(mAlerts);
    questions.scripted.insert(QStringLiteral("AlertQuitMessage"), 0); // OK
    current().signInFlow().closeAction();
    ASSERT_TRUE(current().isCloseApplication()) << "the quit waits for the acknowledgement";

    bool gaveWay = false;
    const parley::test::ModalAnswer leftUp([&](QWidget *dialog) {
        QPointer<QDialog> question = qobject_cast<QDialog *>(dialog);
        ASSERT_TRUE(parley::test::waitUntil([&] { return log.contains(kNoAcknowledgementQuitting); }, 30000));
        parley::test::waitUntil([&] { return !question || !question->isVisible() || !questions.overAnother.isEmpty(); },
                                10000);
        gaveWay = !question || !question->isVisible();
        if (question && question->isVisible())
            question->reject();
    });
    current().signInFlow().logoutAction();
    // Seen from the loop, or gone before the loop looked.
    EXPECT_TRUE(gaveWay || !questions.asked.isEmpty());
    EXPECT_EQ(questions.overAnother, QStringList()) << "a question came up over the sign-out question";
    EXPECT_EQ(questions.asked, GetParam().asked);
    ASSERT_TRUE(parley::test::waitUntil([&] { return mQuits == 1; }, 30000)) << "the quit was lost";
    EXPECT_EQ(log.count(kNoAcknowledgementQuitting), 1) << log.captured().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.count(kNoAcknowledgement), 0) << "signed out";
    // The status went once, the line was left by the quit (not by a sign-out).
    EXPECT_EQ(mSession.calls, (QStringList{QStringLiteral("status 0"), QStringLiteral("logout 0")}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(parley::test::waitUntil([&] { return mScheduler.pending == 0; }, 30000)) << mScheduler.pending;
    EXPECT_EQ(mQuits, 1);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramQuitOverTheSignOutQuestion, ::testing::ValuesIn(kQuitOverSignOutCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// Signed in alone, with nothing open but an alert of the program's own (it
// needs no answer): the quit goes without its question.
TEST_F(ProgramLeaving, AnAlertOfTheProgramsOwnIsNoWindowToAskTheQuitOver)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    QuestionsAsked questions(mAlerts);
    questions.scripted.insert(QStringLiteral("AlertQuitMessage"), 1); // Cancel
    current().secondLaunch(kBob);
    ASSERT_EQ(questions.shown, QStringList{QStringLiteral("AnotherAccountRuns")});
    ASSERT_TRUE(current().isExistVisibleChildWindows()) << "the alert is up";

    current().signInFlow().closeAction();
    EXPECT_EQ(questions.asked, QStringList());
    EXPECT_EQ(mQuits, 1);
}

namespace {

struct QuestionCase {
    const char *what;
    // Asks the question (and returns once it is answered).
    std::function<void(AppController &)> ask;
    const char *key;
    // What the answer OK did, checked once it is answered.
    std::function<void(AppController &, int quits)> check;
};

void PrintTo(const QuestionCase &c, std::ostream *os) { *os << c.what; }

class ProgramQuestionAtALostLine : public ShellEndToEnd, public ::testing::WithParamInterface<QuestionCase>
{
};

const QuestionCase kQuestionCases[] = {
    {"the quit question", [](AppController &c) { c.signInFlow().closeAction(); }, "AlertQuitMessage",
     [](AppController &, int quits) { EXPECT_EQ(quits, 1) << "the quit was lost"; }},
    {"the sign-out question", [](AppController &c) { c.signInFlow().logoutAction(); }, "LogoutAlertMessage",
     [](AppController &c, int quits) {
         EXPECT_EQ(quits, 0);
         EXPECT_FALSE(c.lifecycle().isRetrying()) << "the sign-out was lost: the retry goes on";
         EXPECT_FALSE(c.loginStatus());
     }},
};

} // namespace

// Signed in alone with a child window open, the user asks to quit or to
// sign out, and the line is cut while the question is up: the lost line's
// own sign-out (the retry's) leaves the question up, and its answer, OK,
// does what it asked. The kit's own dialogs, as the user sees them.
TEST_P(ProgramQuestionAtALostLine, StaysUpAndItsAnswerIsKept)
{
    startService();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    current().openTransfer();
    ASSERT_TRUE(current().isExistVisibleChildWindows());

    const AnswerOnceTheLineIsCut answer(
        mAlerts, [&] { EXPECT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1); },
        // The loss is handled: the account signed out here, the retry waiting.
        [&] { return current().lifecycle().isRetryRunning() && current().currentUserID().isEmpty(); });
    GetParam().ask(current());
    EXPECT_TRUE(answer.asked);
    EXPECT_TRUE(answer.stayedUp) << GetParam().key << " went with the line";
    GetParam().check(current(), mQuits);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramQuestionAtALostLine, ::testing::ValuesIn(kQuestionCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

// The user signs out with a memo being written; while the question is up
// the line is cut, the service frozen, and the retry's attempt waits on it
// when the user answers OK. The attempt ends with the sign-out: once the
// service runs again,
// bob (parley-headless) sees alice leave, and nothing of the program's can
// sign her in again; the memo stays with its text, held until alice is
// signed in again.
TEST_F(ProgramLeaving, ASignOutDuringTheRetrysAttemptEndsItAndNobodySignsInAfterwards)
{
    startServiceProcess();
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    facade::test::HeadlessPeer bob(mServiceProcess.dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor(notifications::kLoginCompleted, {}, 20000));
    ASSERT_TRUE(parley::test::waitUntil([&] { return bob.buddyStatus(kAlice) > 0; }, 15000))
        << "bob does not see alice online";
    parley::MessageWindowManager &memos = mProgram->memos().manager();
    memos.createMessageWindowWithTargets({kBob}, QString());
    ASSERT_EQ(memos.sendMessageWindows().size(), 1);
    QPointer<parley::MessageWindowController> memo = memos.sendMessageWindows().first();
    QTest::keyClicks(memo->messageText(), QStringLiteral("see you at five"));

    // The question is up over the memo when the line is cut; the user
    // answers OK once the retry's attempt is under way.
    const AnswerOnceTheLineIsCut answer(
        mAlerts,
        [&] {
            ASSERT_TRUE(mServiceProcess.freeze());
            ASSERT_GE(parley::test::cutConnectionsTo(mServiceProcess.notificationPort()), 1);
        },
        [&] { return current().lifecycle().state() == ConnectionLifecycle::State::Retrying; });
    mSession.calls.clear();
    current().signInFlow().logoutAction();
    ASSERT_TRUE(answer.stayedUp);
    // The attempt's sign-in, then its stop.
    const QStringList calls = mSession.calls;
    const auto attempt = std::find_if(calls.rbegin(), calls.rend(),
                                      [](const QString &call) { return call.startsWith(QLatin1String("login ")); });
    ASSERT_NE(attempt, calls.rend()) << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(std::find(calls.rbegin(), attempt, QStringLiteral("stopLogin")) != attempt)
        << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(current().lifecycle().isRetrying());

    ASSERT_TRUE(mServiceProcess.resume());
    const auto isAlice = [](const QVariantMap &info) {
        return info.value(QLatin1String(notifications::kKeyVelaID)).toString() == kAlice;
    };
    ASSERT_TRUE(bob.waitFor(notifications::kBuddyManagerBuddyLogout, isAlice, 20000));
    // The program signed in again, or has nothing left that could: no
    // sign-in's connection, no retry.
    PLParleySession *facade = mSession.facade();
    ASSERT_TRUE(parley::test::waitUntil(
        [&] {
            const bool lineUnderWay = facade->mDPLSession() || (facade->mDPSession() && facade->mDPSession()->isConnected());
            return facade->isLoggedIn() || (!lineUnderWay && !current().lifecycle().isRetryRunning());
        },
        20000));
    EXPECT_FALSE(facade->isLoggedIn());
    EXPECT_FALSE(current().loginStatus());
    EXPECT_EQ(bob.buddyStatus(kAlice), 0) << "bob sees alice online again";
    ASSERT_TRUE(memo);
    EXPECT_TRUE(memo->isVisible());
    EXPECT_EQ(memo->textForm(), QStringLiteral("see you at five"));
    EXPECT_EQ(memo->heldNotice()->text(), KCLocalizedString(QStringLiteral("MemoHeldUntilSignedIn")).arg(kAlice));
}

// Alice is signed in elsewhere, then here, this login to leave "on the
// phone" for the other; bob (parley-headless) sees the status of this
// login, the newer. She quits with a memo being written and answers
// Cancel: nothing of the quit was sent, so bob sees her as before (the
// memo, sent after the answer on the same line, reaches bob behind
// anything the quit could have sent). Then OK: the status goes, and the
// quit follows its acknowledgement.
TEST_F(ProgramLeaving, AQuitCancelledHasSentNoLeavingStatus)
{
    startServiceProcess();
    mAliceElsewhere = std::make_unique<facade::test::HeadlessPeer>(mServiceProcess.dispatchPort(), kAlice, QStringLiteral("alice-pw"));
    ASSERT_TRUE(mAliceElsewhere->waitFor(notifications::kLoginCompleted, {}, 20000));
    program();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(parley::test::waitUntil([&] { return current().sessionCount() == 2; }, 15000));
    UserDefaults::standardUserDefaults().setInteger(4, QStringLiteral("statusSessionManager")); // on the phone
    facade::test::HeadlessPeer bob(mServiceProcess.dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor(notifications::kLoginCompleted, {}, 20000));
    int seen = 0;
    ASSERT_TRUE(parley::test::waitUntil([&] { return (seen = bob.buddyStatus(kAlice)) > 0; }, 15000))
        << "bob does not see alice online";
    parley::MessageWindowManager &memos = mProgram->memos().manager();
    memos.createMessageWindowWithTargets({kBob}, QString());
    ASSERT_EQ(memos.sendMessageWindows().size(), 1);
    QPointer<parley::MessageWindowController> memo = memos.sendMessageWindows().first();
    const QString text = QStringLiteral("still here");
    QTest::keyClicks(memo->messageText(), text);

    mSession.calls.clear();
    mAlerts.answer(1); // Cancel
    current().signInFlow().closeAction();
    EXPECT_EQ(mAlerts.keys(), QStringList{QStringLiteral("AlertQuitMessage")});
    EXPECT_EQ(mQuits, 0);
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("status")), QStringList());
    EXPECT_FALSE(current().isCloseApplication());

    ASSERT_TRUE(memo);
    QTest::mouseClick(memo->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(bob.waitFor(notifications::kMessageReceived, [&](const QVariantMap &info) {
        return info.value(QStringLiteral("message")).toString() == text;
    }));
    EXPECT_EQ(bob.buddyStatus(kAlice), seen) << "bob sees the status of a quit that did not happen";
    EXPECT_TRUE(current().loginStatus());

    current().openTransfer();
    mAlerts.answer(0); // OK
    current().signInFlow().closeAction();
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("status")), QStringList{QStringLiteral("status 4")});
    ASSERT_TRUE(parley::test::waitUntil([&] { return mQuits == 1; }, 30000));
    EXPECT_EQ(mAlerts.keys(), (QStringList{QStringLiteral("AlertQuitMessage"), QStringLiteral("AlertQuitMessage")}));
}
