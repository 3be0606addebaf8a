// The program as main() assembles it asked to quit while the sign-out's
// question is up (the tray's menu can be reached meanwhile where the
// desktop draws that menu itself): one question at a time. The sign-out
// question gives way, unanswered, and the quit asks its own.
#include "EndToEndSupport.h"
#include "ModalDialog.h"

#include "KCDialogAlertPresenter.h"
#include "Memo/MemoInstallation.h"
#include "Memo/MessageWindowController.h"
#include "Memo/MessageWindowManager.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

using namespace parley;
using namespace parley::shell;
using namespace parley::shell::test;

// Named, as the shell's suites are built in batches whose anonymous
// namespaces are one.
namespace quit_over_signout {
namespace {

// The kit's own dialogs, keeping the keys of the questions asked and of
// those asked while another was up; the quit's question is answered at
// once with `quitAnswer`, without a dialog.
class QuestionsUp final : public KCAlertPresenter
{
public:
    QuestionsUp(parley::test::ScriptedAlerts &restored, int quitAnswer) : mRestored(restored), mQuitAnswer(quitAnswer)
    {
        KCSetAlertPresenter(this);
    }
    ~QuestionsUp() override { KCSetAlertPresenter(&mRestored); }
    QuestionsUp(const QuestionsUp &) = delete;
    QuestionsUp &operator=(const QuestionsUp &) = delete;

    KCAlertAnswer ask(const KCAlertRequest &request) override
    {
        asked << request.key;
        if (mUp > 0)
            overAnother << request.key;
        if (request.key == QLatin1String("AlertQuitMessage"))
            return {mQuitAnswer, false, {}};
        ++mUp;
        const KCAlertAnswer answer = mDialogs.ask(request);
        --mUp;
        return answer;
    }
    void show(const KCAlertRequest &request, std::function<void(const KCAlertAnswer &)> done) override
    {
        mDialogs.show(request, std::move(done));
    }
    void dismiss(const QString &key) override { mDialogs.dismiss(key); }

    QStringList asked;
    QStringList overAnother;

private:
    parley::test::ScriptedAlerts &mRestored;
    KCDialogAlertPresenter mDialogs;
    int mQuitAnswer;
    int mUp = 0;
};

struct QuitCase {
    const char *what;
    int quitAnswer; // 0 OK, 1 Cancel
    int quits;
};

void PrintTo(const QuitCase &c, std::ostream *os) { *os << c.what; }

class ProgramQuitWhileTheSignOutQuestionIsUp : public ShellEndToEnd, public ::testing::WithParamInterface<QuitCase>
{
};

const QuitCase kQuitCases[] = {
    {"OK to the quit: it quits", 0, 1},
    {"Cancel: everything stays", 1, 0},
};

} // namespace

// Signed in with a memo being written, the user asks to sign out; while
// that question is up the quit comes (as the tray's Quit sends it, from the
// event loop). The sign-out question goes unanswered, and only then is the
// quit's own question asked, over no other. Whatever its answer, nobody
// signed out: OK quits, Cancel leaves the program signed in with the memo.
TEST_P(ProgramQuitWhileTheSignOutQuestionIsUp, AsksOneQuestionAtATime)
{
    programSignedIn();
    parley::MessageWindowManager &memos = mProgram->memos().manager();
    memos.createMessageWindowWithTargets({kBob}, QString());
    ASSERT_EQ(memos.sendMessageWindows().size(), 1);
    QPointer<parley::MessageWindowController> memo = memos.sendMessageWindows().first();
    ASSERT_TRUE(current().isExistVisibleChildWindows());

    QuestionsUp questions(mAlerts, GetParam().quitAnswer);
    bool quitAsked = false;
    const parley::test::ModalAnswer quitMeanwhile([&](QWidget *) {
        quitAsked = true;
        QMetaObject::invokeMethod(&current().signInFlow(), [this] { current().signInFlow().closeAction(); },
                                  Qt::QueuedConnection);
    });
    // Should the question stay up, it goes after a while, so that the test ends.
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    bound.start(30000);
    mSession.calls.clear();
    current().signInFlow().logoutAction();
    ASSERT_TRUE(quitAsked);
    ASSERT_TRUE(bound.isActive()) << "the sign-out question stayed up";
    parley::test::runPostedEvents();

    EXPECT_EQ(questions.overAnother, QStringList()) << "a question came up over the sign-out question";
    EXPECT_EQ(questions.asked, (QStringList{QStringLiteral("LogoutAlertMessage"), QStringLiteral("AlertQuitMessage")}));
    EXPECT_EQ(mQuits, GetParam().quits);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(mSession.callsStartingWith(QStringLiteral("logout 1")), QStringList()) << "the sign-out went ahead";
    if (GetParam().quits == 0) {
        EXPECT_TRUE(current().loginStatus());
        ASSERT_TRUE(memo);
        EXPECT_TRUE(memo->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramQuitWhileTheSignOutQuestionIsUp, ::testing::ValuesIn(kQuitCases),
                         [](const auto &info) { return parley::test::caseName(info.param.what); });

} // namespace quit_over_signout
