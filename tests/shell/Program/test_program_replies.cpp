// Replies the assembled program (ParleyProgram) waits for, against the local
// service: a wait ends with its line. The link button of the preferences
// window stops waiting when the line its request went out on is lost, and
// so does a memo window asking for its related memos, whether the service
// drops the line instead of answering or the line is killed while the
// answer is awaited. The program then signs out and closes its windows; the
// wait is looked at when the loss is told, before they go.
#include "EndToEndSupport.h"

#include "NotificationServer.h"

#include "Memo/MemoInstallation.h"
#include "Memo/MessageWindowManager.h"
#include "Memo/ReceiveMessageWindowController.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Preferences/AccountLinkPane.h"
#include "Preferences/OrchardPane.h"
#include "Preferences/PrefsController.h"
#include "Preferences/VelaComPane.h"
#include "Utils/PrefsManager.h"

#include "../../facade/HeadlessPeer.h"

#include <QLineEdit>
#include <QPointer>

#include <optional>
#include <QPushButton>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

namespace {

// How the line of the awaited answer is lost: the service's fault at the
// request (the rule's word), or the line killed once the request is out.
struct LineLoss {
    const char *name;
    const char *fault; // the rule's kind, struck at the request's word
    bool killed;       // the test kills the line once the request is out
};

void PrintTo(const LineLoss &loss, std::ostream *os) { *os << loss.name; }

class ProgramReplies : public ShellEndToEnd, public ::testing::WithParamInterface<LineLoss>
{
protected:
    // The program, alice signed in, the service misbehaving at `word`.
    void signIn(const char *word)
    {
        const QString rule = QLatin1String(GetParam().fault) + QLatin1Char(':') + QLatin1String(word);
        startService(parley::test::TestPki::shared().goodChain, QString(), {rule});
        program();
        typeAndSignIn();
        ASSERT_TRUE(waitForBuddyView());
    }
    // Once the request is out: the line is killed (or the service already
    // dropped it). Answers whether `waiting` held when the loss was told.
    std::optional<bool> loseTheLine(const std::function<bool()> &waiting)
    {
        std::optional<bool> whenLost;
        QObject listening;
        NotificationCenter::defaultCenter().addObserver(&listening, QLatin1String(notifications::kSessionClosed),
                                                        nullptr, [&](const Notification &) {
                                                            if (!whenLost)
                                                                whenLost = waiting();
                                                        });
        if (GetParam().killed) {
            EXPECT_EQ(mService->notificationServer()->dropSignedIn(kAlice), 1);
        }
        parley::test::waitUntil([&] { return whenLost.has_value(); }, 15000);
        return whenLost;
    }
};

} // namespace

// The link button's request is never answered: its wait ends with the line,
// and the button is live again.
TEST_P(ProgramReplies, ALinkButtonsWaitEndsWithItsLine)
{
    signIn("CPRF");
    current().window()->preferencesAction->trigger();
    ASSERT_TRUE(parley::test::waitUntil([] { return parley::PrefsController::isAvailable(); }, 5000));
    QPointer<parley::PrefsController> prefs = parley::PrefsController::defaultController();
    AccountLinkPane *pane = nullptr;
    if (prefs->isVelaMode()) {
        prefs->showOrchard();
        pane = prefs->orchardPane();
    } else {
        prefs->showVelaCom();
        pane = prefs->velaComPane();
    }
    pane->idField()->setText(QStringLiteral("erin"));
    pane->passwordField()->setText(QStringLiteral("erin-pw"));
    pane->couplingButton()->click();
    ASSERT_TRUE(prefs->linking().isWaiting()) << "the request went out";

    const std::optional<bool> waiting = loseTheLine([&] { return prefs && prefs->linking().isWaiting(); });
    ASSERT_TRUE(waiting) << "the loss was told";
    EXPECT_FALSE(*waiting) << "the button still waited for the lost line's answer";
}

// A memo window asks for the memos of its thread; the answer never comes:
// the window's wait ends with the line.
TEST_P(ProgramReplies, AMemoWindowsWaitForItsRelatedMemosEndsWithItsLine)
{
    signIn("WGET");
    PrefsManager::setNoti_IsShowMemoType(0); // a notice only: no window, and nothing asked
    QList<QVariantMap> received;
    QObject listening;
    NotificationCenter::defaultCenter().addObserver(&listening, QLatin1String(notifications::kMessageReceived),
                                                    nullptr,
                                                    [&received](const Notification &n) { received << n.userInfo; });
    facade::test::HeadlessPeer bob(mService->dispatchPort(), kBob, QStringLiteral("bob-pw"));
    ASSERT_TRUE(bob.waitFor(notifications::kLoginCompleted));
    bob.command(QStringLiteral("memo %1 \"Lunch?\"").arg(kAlice));
    ASSERT_TRUE(parley::test::waitUntil([&] { return received.size() == 1; }, 15000));
    bob.command(QStringLiteral("memo-reply %1 %2 \"At noon\"")
                    .arg(received[0].value(QStringLiteral("cookie")).toString(), kAlice));
    ASSERT_TRUE(parley::test::waitUntil([&] { return received.size() == 2; }, 15000));
    ASSERT_EQ(received[1].value(QStringLiteral("related")).toString(), QStringLiteral("Y"));

    parley::MessageWindowManager &memos = mProgram->memos().manager();
    memos.createReceiveMessageWindowWithInfo(received[1]);
    ASSERT_EQ(memos.recvMessageWindows().size(), 1);
    QPointer<parley::ReceiveMessageWindowController> window = memos.recvMessageWindows().first();
    window->showRefMessagesAction();
    ASSERT_TRUE(window->isWaitingForRelatedMemos()) << "the request went out";

    const std::optional<bool> waiting = loseTheLine([&] { return window && window->isWaitingForRelatedMemos(); });
    ASSERT_TRUE(waiting) << "the loss was told";
    EXPECT_FALSE(*waiting) << "the window still waited for the lost line's answer";
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramReplies,
                         ::testing::Values(LineLoss{"TheServiceDropsTheLineAtTheRequest", "drop", false},
                                           LineLoss{"TheLineIsKilledWhileTheAnswerIsAwaited", "silent", true}),
                         [](const auto &info) { return std::string(info.param.name); });
