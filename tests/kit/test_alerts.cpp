// Alert panels: the folding alert, the switch-option question and their
// answers, the kit presenter's choice of dialog, and the shell hooks' warning.
#include "KCAlertShellHooks.h"
#include "KCAlertWindow.h"
#include "KCDialogAlertPresenter.h"
#include "KCTextInputAlert.h"
#include "ModalDialog.h"
#include "ScriptedAlerts.h"
#include "SwitchOptionAlertController.h"
#include "TestSupport.h"
#include "Utils/KCRevealInFileManager.h"
#include "Utils/KCUtilities.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTextBrowser>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

using parley::KCLocalizedString;
using namespace parley::test;

namespace {

// Sends only a key press, with no release, and delivers it at once to the given widget itself
// rather than to whichever child holds the focus. The dialog's own key handling therefore sees
// Escape as if the user had pressed it.
void pressEscape(QWidget *widget)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &escape);
}

// Buttons are found and compared by their shown text. These two must come from the same localized
// lookup the kit uses, or every text comparison below would miss.
QString ok() { return KCLocalizedString(QStringLiteral("OK")); }
QString cancel() { return KCLocalizedString(QStringLiteral("Cancel")); }

// Folding is checked through the geometry. Unfolding adds exactly kDetailHeight to the height and
// keeps the top edge, so the window grows downward. Folding again restores the whole rectangle,
// width and position included.
TEST(AlertWindow, OpensFoldedAndUnfoldsByTheDetailHeight)
{
    KCAlertWindow alert;
    alert.setMessageString(QStringLiteral("서버 오류"), QStringLiteral("자세한 내용"));
    alert.showWindow();
    EXPECT_TRUE(alert.shown()); // folded: the next click shows the detail
    EXPECT_FALSE(alert.detailView()->isVisible());
    // Taken after showWindow, so it is the folded size the laid-out window really has.
    const QRect folded = alert.geometry();

    alert.detailButton()->click();
    EXPECT_TRUE(alert.detailView()->isVisible());
    EXPECT_FALSE(alert.shown());
    EXPECT_EQ(alert.geometry().height(), folded.height() + KCAlertWindow::kDetailHeight);
    EXPECT_EQ(alert.geometry().top(), folded.top());
    EXPECT_EQ(alert.detailView()->height(), KCAlertWindow::kDetailHeight);

    alert.detailButton()->click();
    EXPECT_FALSE(alert.detailView()->isVisible());
    // Compared whole, so folding may not leave the width or the left edge moved.
    EXPECT_EQ(alert.geometry(), folded);
}

// Markup in both texts must come out literally. The headline label has no accessor, so every label
// is searched for one that holds the raw "<b>" text in Qt::PlainText format.
TEST(AlertWindow, ShowsItsTextsAsPlainText)
{
    KCAlertWindow alert;
    alert.setMessageString(QStringLiteral("<b>헤드라인</b>"), QStringLiteral("<i>detail</i>"));
    const auto labels = alert.findChildren<QLabel *>();
    const bool headlineShown = std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
        return label->text() == QStringLiteral("<b>헤드라인</b>") && label->textFormat() == Qt::PlainText;
    });
    EXPECT_TRUE(headlineShown);
    // Had the detail been set as HTML, toPlainText would give "detail" without its tags. Equality
    // with the raw string shows it went in as plain text.
    EXPECT_EQ(alert.findChild<QTextEdit *>()->toPlainText(), QStringLiteral("<i>detail</i>"));
    EXPECT_EQ(alert.okButton()->text(), ok());
    EXPECT_EQ(alert.detailButton()->text(), KCLocalizedString(QStringLiteral("Detail")));
}

// defaultController hands back one shared window while it lives. OK schedules its deletion, and
// only after the posted DeferredDelete events run does the QPointer go null and the next call
// build a window with empty texts.
TEST(AlertWindow, SharedAlertIsFreshAfterItCloses)
{
    QPointer<KCAlertWindow> first = KCAlertWindow::defaultController();
    EXPECT_EQ(KCAlertWindow::defaultController(), first.data());
    first->setMessageString(QStringLiteral("첫 번째"), QStringLiteral("내용"));
    first->showWindow();
    first->okButton()->click();
    // Runs the pending deleteLater calls now, since no event loop turns in this test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    KCAlertWindow *second = KCAlertWindow::defaultController();
    EXPECT_TRUE(second->messageString().isEmpty());
    EXPECT_TRUE(second->contentString().isEmpty());
    EXPECT_TRUE(second->findChild<QTextEdit *>()->toPlainText().isEmpty());
    // Closing and flushing again keeps the second shared window from being handed to a later test.
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(AlertWindow, OKEndsTheModalSession)
{
    KCAlertWindow alert;
    // The callback clicks OK on the modal dialog that exec opens. It is held in a named local so
    // it stays in place while exec runs.
    const auto replying = whenModalDialog([](QWidget *modal) { qobject_cast<KCAlertWindow *>(modal)->okButton()->click(); });
    EXPECT_EQ(alert.exec(), QDialog::Accepted);
    EXPECT_FALSE(alert.isVisible());
}

// What the user does in the switch-option panel.
struct SwitchCase {
    const char *name;
    bool initiallyChecked;
    // Each click flips the box, so only the parity counts. For example, true with two clicks ends
    // checked and OK gives 0.
    int toggles;     // clicks on the check box
    const char *end; // "ok", "cancel" or "escape"
    int answer;
};

class SwitchOption : public ::testing::TestWithParam<SwitchCase>
{
};

TEST_P(SwitchOption, AnswersFromTheFinalStateOfTheBox)
{
    const SwitchCase &c = GetParam();
    // If the modal is not the switch-option panel, the row fails and the dialog is closed, so that
    // the blocking showAlertPanel call returns instead of waiting.
    const auto replying = whenModalDialog([&c](QWidget *modal) {
        auto *panel = qobject_cast<SwitchOptionAlertController *>(modal);
        if (!panel) {
            ADD_FAILURE() << "another dialog is up";
            modal->close();
            return;
        }
        for (int i = 0; i < c.toggles; ++i)
            panel->checkButton()->click();
        // Any end other than "ok" or "cancel" is played as Escape.
        if (qstrcmp(c.end, "ok") == 0)
            panel->okButton()->click();
        else if (qstrcmp(c.end, "cancel") == 0)
            panel->cancelButton()->click();
        else
            pressEscape(panel);
    });
    // Blocks until the panel ends. The arguments are title, message, option text and the box's
    // starting state.
    const int answer = SwitchOptionAlertController::showAlertPanel(
        QStringLiteral("친구 삭제"), QStringLiteral("친구를 삭제하시겠습니까?"), QStringLiteral("차단하기"),
        c.initiallyChecked);
    EXPECT_EQ(answer, c.answer) << c.name;
}

// The last argument names each instance after its row. For example, okAfterUnchecking starts true,
// one click makes it false, and OK returns 1. The three cancel rows and escapeChecked all return 2
// whatever the box holds.
INSTANTIATE_TEST_SUITE_P(Table, SwitchOption,
                         ::testing::Values(SwitchCase{"okChecked", true, 0, "ok", 0},
                                           SwitchCase{"okUnchecked", false, 0, "ok", 1},
                                           SwitchCase{"okAfterChecking", false, 1, "ok", 0},
                                           SwitchCase{"okAfterUnchecking", true, 1, "ok", 1},
                                           SwitchCase{"okAfterTwoClicks", true, 2, "ok", 0},
                                           SwitchCase{"cancelChecked", true, 0, "cancel", 2},
                                           SwitchCase{"cancelUnchecked", false, 0, "cancel", 2},
                                           SwitchCase{"cancelAfterChecking", false, 1, "cancel", 2},
                                           SwitchCase{"escapeChecked", true, 0, "escape", 2}),
                         [](const auto &info) { return std::string(info.param.name); });

// The title is not put in the window's title bar. A null pixmap passed to setImage leaves the
// panel's own picture in place, while a real one replaces it.
TEST(SwitchOptionPanel, ShowsItsTextsAndKeepsItsImageForANullOne)
{
    SwitchOptionAlertController panel;
    panel.setTitle(QStringLiteral("<b>제목</b>"));
    panel.setMessage(QStringLiteral("메시지"));
    panel.setOptionMessage(QStringLiteral("차단하기"), true);
    EXPECT_TRUE(panel.windowTitle().isEmpty());
    EXPECT_EQ(panel.checkButton()->text(), QStringLiteral("차단하기"));
    EXPECT_TRUE(panel.checkButton()->isChecked());
    EXPECT_EQ(panel.okButton()->text(), ok());
    EXPECT_EQ(panel.cancelButton()->text(), cancel());

    // cacheKey identifies the pixmap's data, so the same key after setImage(QPixmap()) shows the
    // null image was ignored.
    const qint64 own = panel.imageView()->pixmap().cacheKey();
    ASSERT_FALSE(panel.imageView()->pixmap().isNull());
    panel.setImage(QPixmap());
    EXPECT_EQ(panel.imageView()->pixmap().cacheKey(), own);
    QPixmap red(16, 16);
    red.fill(Qt::red);
    panel.setImage(red);
    // Checks the shown content at one pixel rather than identity. This holds whether the view
    // keeps the given pixmap or a copy of it.
    EXPECT_EQ(panel.imageView()->pixmap().toImage().pixelColor(3, 3), QColor(Qt::red));
}

// A request's shape and the dialog kind KCAlertDialogKindFor must pick for it. cancelButton -1
// means no button is marked as cancelling.
struct KindCase {
    const char *name;
    QString detail;
    QString checkBox;
    QStringList buttons;
    int cancelButton;
    KCAlertDialogKind kind;
};

class AlertDialogChoice : public ::testing::TestWithParam<KindCase>
{
};

TEST_P(AlertDialogChoice, FitsTheRequestToADialog)
{
    const KindCase &c = GetParam();
    KCAlertRequest request;
    request.title = QStringLiteral("제목");
    request.detail = c.detail;
    request.checkBoxText = c.checkBox;
    request.buttons = c.buttons;
    request.cancelButton = c.cancelButton;
    // KCAlertDialogKindFor decides from the request alone, so no dialog is shown here.
    EXPECT_EQ(KCAlertDialogKindFor(request), c.kind) << c.name;
}

// Traced through the rows: a detail with no buttons or only OK gets the AlertWindow, and a detail
// with two buttons gets a MessageBox. With no detail, a check box plus OK and Cancel with
// cancelButton 1 gets the SwitchOption. Dropping the cancel index, renaming OK, or having no
// buttons falls back to a MessageBox.
INSTANTIATE_TEST_SUITE_P(
    Table, AlertDialogChoice,
    ::testing::Values(KindCase{"detailOnly", "detail", {}, {}, -1, KCAlertDialogKind::AlertWindow},
                      KindCase{"detailWithOK", "detail", {}, {ok()}, -1, KCAlertDialogKind::AlertWindow},
                      KindCase{"detailWithTwoButtons", "detail", {}, {ok(), cancel()}, 1, KCAlertDialogKind::MessageBox},
                      KindCase{"detailWithCheckBox", "detail", "box", {ok(), cancel()}, 1, KCAlertDialogKind::MessageBox},
                      KindCase{"optionQuestion", {}, "box", {ok(), cancel()}, 1, KCAlertDialogKind::SwitchOption},
                      // The option panel's Cancel cancels: a request whose
                      // second button does not is drawn as it asks.
                      KindCase{"optionWithoutACancel", {}, "box", {ok(), cancel()}, -1, KCAlertDialogKind::MessageBox},
                      KindCase{"optionWithOtherButtons", {}, "box", {QStringLiteral("삭제"), cancel()}, 1,
                               KCAlertDialogKind::MessageBox},
                      KindCase{"optionWithOneButton", {}, "box", {}, -1, KCAlertDialogKind::MessageBox},
                      KindCase{"plain", {}, {}, {}, -1, KCAlertDialogKind::MessageBox}),
    [](const auto &info) { return std::string(info.param.name); });

// A request with a detail goes to the AlertWindow. Its title becomes messageString and its detail
// contentString. OK answers 0 and Escape answers -1, which stands for no button.
TEST(DialogPresenter, AnswersThroughTheAlertWindow)
{
    KCAlertRequest request;
    request.title = QStringLiteral("연결 오류");
    request.detail = QStringLiteral("서버가 응답하지 않습니다.");
    QString seen;
    const auto replying = whenModalDialog([&seen](QWidget *modal) {
        auto *alert = qobject_cast<KCAlertWindow *>(modal);
        if (!alert) {
            ADD_FAILURE() << "another dialog is up";
            modal->close();
            return;
        }
        // Joined with '|' so one comparison checks both texts and which field each landed in.
        seen = alert->messageString() + QLatin1Char('|') + alert->contentString();
        alert->okButton()->click();
    });
    KCDialogAlertPresenter presenter;
    const KCAlertAnswer answer = presenter.ask(request);
    EXPECT_EQ(answer.button, 0);
    EXPECT_EQ(seen, QStringLiteral("연결 오류|서버가 응답하지 않습니다."));

    // A fresh responder for the second ask. Escape must end the window without any button.
    const auto escaping = whenModalDialog([](QWidget *modal) { pressEscape(modal); });
    EXPECT_EQ(presenter.ask(request).button, -1);
}

// The presenter maps the panel onto the request's own indices: OK gives 0, Cancel gives the
// request's cancelButton 1, and Escape gives -1. checked carries the box's final state; the box
// starts unchecked, as one click and OK give checked true.
TEST(DialogPresenter, AnswersThroughTheSwitchOptionPanel)
{
    KCAlertRequest request;
    request.title = QStringLiteral("친구 삭제");
    request.message = QStringLiteral("삭제하시겠습니까?");
    request.checkBoxText = QStringLiteral("차단하기");
    request.buttons = {ok(), cancel()};
    request.cancelButton = 1;
    KCDialogAlertPresenter presenter;
    // Each run installs its own responder, which lasts only while that one ask blocks.
    const auto run = [&](const char *end, int toggles) {
        const auto replying = whenModalDialog([end, toggles](QWidget *modal) {
            auto *panel = qobject_cast<SwitchOptionAlertController *>(modal);
            if (!panel) {
            ADD_FAILURE() << "another dialog is up";
            modal->close();
            return;
        }
            for (int i = 0; i < toggles; ++i)
                panel->checkButton()->click();
            if (qstrcmp(end, "ok") == 0)
                panel->okButton()->click();
            else if (qstrcmp(end, "cancel") == 0)
                panel->cancelButton()->click();
            else
                pressEscape(panel);
        });
        return presenter.ask(request);
    };
    KCAlertAnswer a = run("ok", 1);
    EXPECT_EQ(a.button, 0);
    EXPECT_TRUE(a.checked);
    a = run("cancel", 0);
    EXPECT_EQ(a.button, 1);
    EXPECT_FALSE(a.checked);
    a = run("escape", 0);
    EXPECT_EQ(a.button, -1);
}

// A secure text field picks the TextInput kind. The field echoes as a password, accessoryHtml is
// shown as rich text (its plain text loses the tags), and the field message and label appear. The
// typed text comes back with the pressed button's index.
TEST(DialogPresenter, AnswersThroughTheTextInputAlertWithWhatWasTyped)
{
    KCAlertRequest request;
    request.title = QStringLiteral("일회용 비밀번호");
    request.message = QStringLiteral("번호를 입력해 주세요.");
    request.buttons = {ok(), cancel()};
    request.cancelButton = 1;
    request.secureTextField = true;
    request.accessoryHtml = QStringLiteral("<p>번호는 <b>잠시</b>만 쓸 수 있습니다.</p>");
    request.textFieldMessage = QStringLiteral("인증 장치의 번호");
    request.textFieldLabel = QStringLiteral("번호:");
    // A password field wins over the other kinds, even with a detail.
    request.detail = QStringLiteral("detail");
    EXPECT_EQ(KCAlertDialogKindFor(request), KCAlertDialogKind::TextInput);
    request.detail.clear();
    KCDialogAlertPresenter presenter;
    const auto run = [&](int button, const QString &typed) {
        const auto replying = whenModalDialog([button, typed](QWidget *modal) {
            auto *alert = qobject_cast<KCTextInputAlert *>(modal);
            if (!alert) {
                ADD_FAILURE() << "another dialog is up";
                modal->close();
                return;
            }
            EXPECT_EQ(alert->textField()->echoMode(), QLineEdit::Password);
            EXPECT_FALSE(alert->accessoryView()->isHidden());
            EXPECT_EQ(alert->accessoryView()->toPlainText(), QStringLiteral("번호는 잠시만 쓸 수 있습니다."));
            EXPECT_FALSE(alert->fieldMessage()->isHidden());
            EXPECT_EQ(alert->fieldMessage()->text(), QStringLiteral("인증 장치의 번호"));
            EXPECT_FALSE(alert->fieldLabel()->isHidden());
            EXPECT_EQ(alert->fieldLabel()->text(), QStringLiteral("번호:"));
            // Types the string key by key into the field, as a user would.
            QTest::keyClicks(alert->textField(), typed);
            if (button < 0)
                pressEscape(alert);
            else
                alert->buttons().at(button)->click();
        });
        return presenter.ask(request);
    };
    KCAlertAnswer a = run(0, QStringLiteral("424242"));
    EXPECT_EQ(a.button, 0);
    EXPECT_EQ(a.text, QStringLiteral("424242"));
    a = run(1, QStringLiteral("1"));
    EXPECT_EQ(a.button, 1);
    // Escape with nothing typed gives -1 and an empty text.
    a = run(-1, QString());
    EXPECT_EQ(a.button, -1);
    EXPECT_TRUE(a.text.isEmpty());
}

// An alert with an accessory: its own picture, the text with a link under the
// message, buttons there that act and leave it up, its check box, and no
// password field.
TEST(DialogPresenter, AnswersThroughTheAccessoryAlertWhoseButtonsLeaveItUp)
{
    // The accessory request carries HTML with a link, two action buttons with counters, an icon
    // name, one button and a check box. Clicking an action button runs its callback each time and
    // leaves the alert up, so the counts end at 1 and 2.
    KCAlertRequest request;
    request.key = QStringLiteral("notice");
    request.title = QStringLiteral("보관함");
    request.message = QStringLiteral("쪽지가 보관됩니다.");
    request.accessoryHtml = QStringLiteral("<p><b>웹에서도</b> <a href='http://example.test/x'>바로 가기</a></p>");
    int memoBox = 0;
    int chatBox = 0;
    request.accessoryButtons = {{QStringLiteral("웹 쪽지함"), [&memoBox] { ++memoBox; }},
                                {QStringLiteral("웹 대화함"), [&chatBox] { ++chatBox; }}};
    request.iconName = QStringLiteral("icon_viewer");
    request.buttons = {QStringLiteral("확인")};
    request.checkBoxText = QStringLiteral("다시 보지 않기");
    EXPECT_EQ(KCAlertDialogKindFor(request), KCAlertDialogKind::Accessory);
    // The accessory wins over the check-box question, as the field does.
    KCAlertRequest question = request;
    question.accessoryButtons.clear();
    question.buttons = {ok(), cancel()};
    question.cancelButton = 1;
    EXPECT_EQ(KCAlertDialogKindFor(question), KCAlertDialogKind::Accessory);

    KCDialogAlertPresenter presenter;
    const auto replying = whenModalDialog([&](QWidget *modal) {
        // The accessory kind is drawn by the text-input alert with its field hidden.
        auto *alert = qobject_cast<KCTextInputAlert *>(modal);
        if (!alert) {
            ADD_FAILURE() << "another dialog is up";
            modal->close();
            return;
        }
        EXPECT_TRUE(alert->textField()->isHidden());
        EXPECT_FALSE(alert->accessoryView()->isHidden());
        // Links in the accessory text open outside the program, and the href survives into the
        // view's HTML.
        EXPECT_TRUE(alert->accessoryView()->openExternalLinks());
        EXPECT_TRUE(alert->accessoryView()->toHtml().contains(QStringLiteral("http://example.test/x")));
        EXPECT_FALSE(alert->imageView()->pixmap().isNull());
        ASSERT_EQ(alert->accessoryButtons().size(), 2);
        EXPECT_EQ(alert->accessoryButtons().at(1)->text(), QStringLiteral("웹 대화함"));
        alert->accessoryButtons().at(0)->click();
        alert->accessoryButtons().at(1)->click();
        alert->accessoryButtons().at(1)->click();
        EXPECT_TRUE(alert->isVisible()); // still up
        // The action buttons are not the default button, so Return still goes to the request's own
        // button.
        EXPECT_FALSE(alert->accessoryButtons().at(0)->isDefault());
        ASSERT_FALSE(alert->checkBox()->isHidden());
        // Ticking the box is what makes answer.checked true after the single button is pressed.
        alert->checkBox()->click();
        ASSERT_EQ(alert->buttons().size(), 1);
        alert->buttons().at(0)->click();
    });
    const KCAlertAnswer answer = presenter.ask(request);
    EXPECT_EQ(answer.button, 0);
    EXPECT_TRUE(answer.checked);
    EXPECT_EQ(memoBox, 1);
    EXPECT_EQ(chatBox, 2);
}

// show returns at once and hands back no window, so the visible AlertWindow is looked up among the
// top-level widgets. The callback must not run until OK is clicked, and then exactly once, with
// button 0.
TEST(DialogPresenter, ShowReportsTheAnswerWhenTheAlertEnds)
{
    KCAlertRequest request;
    request.title = QStringLiteral("안내");
    request.detail = QStringLiteral("내용");
    KCDialogAlertPresenter presenter;
    std::vector<KCAlertAnswer> answers;
    presenter.show(request, [&answers](const KCAlertAnswer &a) { answers.push_back(a); });
    KCAlertWindow *alert = nullptr;
    // The last visible match wins; other top-level windows are skipped.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<KCAlertWindow *>(w); candidate && candidate->isVisible())
            alert = candidate;
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(answers.empty());
    alert->okButton()->click();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers.front().button, 0);
    // Runs the alert's scheduled deletion so it does not outlive the test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A box as narrow as its short texts leaves the window manager no room for
// its title ("P… ey"): it is as wide as its title with the title bar's icon
// and three buttons.
TEST(DialogPresenter, AMessageBoxHasRoomForItsWindowTitle)
{
    // Short texts alone would size the box narrower than its title bar needs. The title checked is
    // the window title, or the application display name when that is empty.
    KCAlertRequest request;
    request.title = QStringLiteral("대화 저장");
    request.message = QStringLiteral("대화 내용을 저장했습니다.");
    request.buttons = {KCLocalizedString(QStringLiteral("OK"))};
    ASSERT_EQ(KCAlertDialogKindFor(request), KCAlertDialogKind::MessageBox);
    KCDialogAlertPresenter presenter;
    // An empty callback: only the box's size is of interest.
    presenter.show(request, {});
    QMessageBox *box = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *candidate = qobject_cast<QMessageBox *>(w); candidate && candidate->isVisible())
            box = candidate;
    ASSERT_NE(box, nullptr);
    const QString title = box->windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : box->windowTitle();
    ASSERT_FALSE(title.isEmpty());
    const QFontMetrics metrics(box->font());
    // The room needed is the title's width plus four squares, each two lines of the font high: the
    // icon and three buttons. For example, a line height of 16 and a 100-pixel title ask for 100 +
    // 128 = 228 pixels.
    const int titleBar = metrics.horizontalAdvance(title) + 4 * 2 * metrics.height(); // icon, three buttons
    EXPECT_GE(box->width(), titleBar);
    // Closed and flushed so the box does not stay up into later tests.
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An alert shown without waiting over a window is a sheet: it takes the
// keyboard, also from its window just brought forward (as a second launch
// does), and the window's own keys wait until it is answered.
TEST(DialogPresenter, AShownAlertOverAWindowIsASheet)
{
    // A window with its own Close shortcut is made active first. An alert shown over it without
    // waiting must come up window-modal and take the activation. While it is up, the window's
    // Ctrl+W is not delivered, and Return answers the alert.
    QWidget window;
    int windowKeys = 0;
    auto *closeKey = new QShortcut(QKeySequence::Close, &window);
    QObject::connect(closeKey, &QShortcut::activated, &window, [&windowKeys] { ++windowKeys; });
    window.show();
    window.activateWindow();
    // Activation has to settle before the alert appears, or its taking of the keyboard could not
    // be told apart.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    KCAlertRequest request;
    request.title = QStringLiteral("Parley");
    request.message = QStringLiteral("다른 계정으로 실행 중입니다.");
    request.parent = &window;
    KCDialogAlertPresenter presenter;
    bool answered = false;
    presenter.show(request, [&answered](const KCAlertAnswer &) { answered = true; });
    QWidget *alert = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible() && w->isWindow())
            alert = w;
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    // Waits, with a limit of 2000, until the alert is the active window.
    EXPECT_TRUE(parley::test::waitUntil([alert] { return QApplication::activeWindow() == alert; }, 2000));
    // The window's Ctrl+W (which would hide it under its sheet) waits.
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(windowKeys, 0);
    EXPECT_FALSE(answered);
    // Return goes to the active window, which is the alert by now, and ends it. The callback then
    // reports.
    QTest::keyClick(QApplication::activeWindow(), Qt::Key_Return);
    EXPECT_TRUE(parley::test::waitUntil([&answered] { return answered; }, 2000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The OK/Cancel questions of every kind (quit, logout, appear offline, past
// chats): Escape and the window's close button mean Cancel, and OK and
// Cancel stand in the desktop's order, the same in each.
struct QuestionCase {
    const char *name;
    KCAlertDialogKind kind;
    const char *end; // "escape" or "close"
};

// Lets gtest print a row by its name in messages instead of dumping its bytes.
void PrintTo(const QuestionCase &c, std::ostream *os) { *os << c.name; }

class Question : public ::testing::TestWithParam<QuestionCase>
{
};

// The base request, OK and Cancel with cancelButton 1, is a MessageBox. Check-box text turns it
// into the SwitchOption and accessoryHtml into the Accessory kind. Any other kind gets the base
// request unchanged.
KCAlertRequest questionOfKind(KCAlertDialogKind kind)
{
    KCAlertRequest request;
    request.title = QStringLiteral("Parley");
    request.message = QStringLiteral("종료하시겠습니까?");
    request.buttons = {ok(), cancel()};
    request.cancelButton = 1;
    if (kind == KCAlertDialogKind::SwitchOption)
        request.checkBoxText = QStringLiteral("차단하기");
    if (kind == KCAlertDialogKind::Accessory)
        request.accessoryHtml = QStringLiteral("<p>안내</p>");
    return request;
}

// Where OK stands against Cancel in a window of this kind: -1 left of it, 1 right.
int okSide(QWidget *dialog)
{
    // Returns 0 when either button is not found by its text, so callers can tell "no pair" from an
    // order.
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == ok())
            okButton = button;
        else if (button->text() == cancel())
            cancelButton = button;
    }
    if (!okButton || !cancelButton)
        return 0;
    // mapTo gives each button's top-left in the dialog's own coordinates, so buttons nested at
    // different depths still compare.
    return okButton->mapTo(dialog, QPoint()).x() < cancelButton->mapTo(dialog, QPoint()).x() ? -1 : 1;
}

// Right after the key or the close the question is on its way down: hidden,
// or its Cancel pressed (a message box may let the click go a moment
// later). One that let them pass stays up: a failure, and OK ends it so that
// the test goes on.
void expectOnItsWayDown(QWidget *modal)
{
    // A hidden dialog counts as ending. So does one with any button held down, push button or not.
    bool ending = !modal->isVisible();
    for (QAbstractButton *button : modal->findChildren<QAbstractButton *>())
        ending = ending || button->isDown();
    if (ending)
        return;
    ADD_FAILURE() << "the question stayed up";
    // Every push button reading OK is clicked, so the blocking ask returns and the rest of the run
    // goes on.
    for (QPushButton *button : modal->findChildren<QPushButton *>())
        if (button->text() == ok())
            button->click();
}

// A QDialogButtonBox is shown once to learn the desktop's OK/Cancel order from the platform style;
// it must be shown for its buttons to have positions. The question then has to match that order,
// and Escape or close may answer anything but 0.
TEST_P(Question, EscapeAndTheCloseButtonCancelInTheDesktopsOrder)
{
    const QuestionCase &c = GetParam();
    const KCAlertRequest request = questionOfKind(c.kind);
    ASSERT_EQ(KCAlertDialogKindFor(request), c.kind);
    QDialogButtonBox reference;
    reference.addButton(ok(), QDialogButtonBox::AcceptRole);
    reference.addButton(cancel(), QDialogButtonBox::RejectRole);
    reference.show();
    const int desktopSide = okSide(&reference);
    reference.hide();
    ASSERT_NE(desktopSide, 0);

    int side = 0;
    const auto replying = whenModalDialog([&](QWidget *modal) {
        side = okSide(modal);
        if (qstrcmp(c.end, "escape") == 0) {
            QTest::keyClick(modal, Qt::Key_Escape);
        } else {
            // Sent directly, as the window manager's close button would deliver it.
            QCloseEvent close;
            QApplication::sendEvent(modal, &close);
        }
        expectOnItsWayDown(modal);
    });
    KCDialogAlertPresenter presenter;
    const KCAlertAnswer answer = presenter.ask(request);
    // The cancel index 1 and the unanswered -1 both pass; only OK's 0 fails.
    EXPECT_NE(answer.button, 0) << "only OK answers 0";
    EXPECT_EQ(side, desktopSide);
}

// Three kinds times two ways of ending.
INSTANTIATE_TEST_SUITE_P(Table, Question,
                         ::testing::Values(QuestionCase{"messageBoxEscape", KCAlertDialogKind::MessageBox, "escape"},
                                           QuestionCase{"messageBoxClose", KCAlertDialogKind::MessageBox, "close"},
                                           QuestionCase{"switchOptionEscape", KCAlertDialogKind::SwitchOption, "escape"},
                                           QuestionCase{"switchOptionClose", KCAlertDialogKind::SwitchOption, "close"},
                                           QuestionCase{"accessoryEscape", KCAlertDialogKind::Accessory, "escape"},
                                           QuestionCase{"accessoryClose", KCAlertDialogKind::Accessory, "close"}),
                         [](const ::testing::TestParamInfo<QuestionCase> &info) { return std::string(info.param.name); });

// A question (quit, leave the group chat, ...) is a dialog, on its own or
// over the window it asks about: the window manager is asked for a title and
// a close button, and neither minimize nor maximize.
TEST(DialogPresenter, AQuestionIsADialogWithoutMinimizeOrMaximize)
{
    // Each of the three question kinds is asked alone and over a shown window. The flags are read
    // from the platform window while the question is up, and Escape then ends it.
    QWidget window;
    window.show();
    for (const KCAlertDialogKind kind :
         {KCAlertDialogKind::MessageBox, KCAlertDialogKind::SwitchOption, KCAlertDialogKind::Accessory}) {
        for (QWidget *parent : {static_cast<QWidget *>(nullptr), &window}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << (parent ? ", over a window" : ", alone"));
            KCAlertRequest request = questionOfKind(kind);
            request.parent = parent;
            Qt::WindowFlags flags;
            const auto replying = whenModalDialog([&](QWidget *modal) {
                // With no platform window the flags stay empty, and the checks below fail.
                flags = modal->windowHandle() ? modal->windowHandle()->flags() : Qt::WindowFlags();
                QTest::keyClick(modal, Qt::Key_Escape);
                expectOnItsWayDown(modal);
            });
            KCDialogAlertPresenter presenter;
            presenter.ask(request);
            // The type bits are masked out and compared whole because the types overlap as flags.
            // For example, Qt::Tool (0xb) contains every bit of Qt::Dialog (0x3), so
            // testFlag(Qt::Dialog) would pass a tool window.
            const Qt::WindowType type = Qt::WindowType(int(flags & Qt::WindowType_Mask));
            // On failure the flags are printed as an integer.
            EXPECT_TRUE(type == Qt::Dialog || type == Qt::Sheet) << Qt::WindowFlags::Int(flags);
            EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint) && flags.testFlag(Qt::WindowCloseButtonHint))
                << Qt::WindowFlags::Int(flags);
            EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                                  | Qt::WindowFullscreenButtonHint))
                << Qt::WindowFlags::Int(flags);
        }
    }
}

// A message box answers Escape with its Cancel button, so a three-button
// question (OK, another action, Cancel) knows Escape from its middle button.
TEST(DialogPresenter, EscapeInAThreeButtonQuestionIsItsCancel)
{
    // OK, a middle action and Cancel, with cancelButton 2. Escape must answer 2, which sets it
    // apart from the middle button's 1.
    KCAlertRequest request = questionOfKind(KCAlertDialogKind::MessageBox);
    request.buttons = {ok(), QStringLiteral("다른 곳 보기"), cancel()};
    request.cancelButton = 2;
    const auto replying = whenModalDialog([](QWidget *modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
        expectOnItsWayDown(modal);
    });
    EXPECT_EQ(KCDialogAlertPresenter().ask(request).button, 2);
}

// Which button cancels is the request's to say, whatever the button reads:
// a question whose cancel button has a title of its own (the message box's
// lower-case "cancel", a "Don't save") still takes Escape with it, in every
// kind of window that draws the request's own buttons.
TEST(DialogPresenter, TheRequestsCancelButtonTakesEscapeWhateverItReads)
{
    // Per kind, what Escape answers: the message box gives the request's cancel index 1, while the
    // accessory alert gives -1. The accessory alert must still place its cancel button in the
    // reject role, where the desktop puts Cancel.
    const struct {
        const char *name;
        bool accessory; // drawn by the text-input alert rather than a message box
        int cancelAnswer; // what Escape answers there
    } cases[] = {{"message box", false, 1}, {"accessory", true, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KCAlertRequest request = questionOfKind(c.accessory ? KCAlertDialogKind::Accessory : KCAlertDialogKind::MessageBox);
        request.buttons = {ok(), QStringLiteral("저장 안 함")};
        request.cancelButton = 1;
        QDialogButtonBox::ButtonRole role = QDialogButtonBox::InvalidRole;
        const auto replying = whenModalDialog([&](QWidget *modal) {
            // The role is read from the button box that is the button's parent. If the button sits
            // elsewhere the role stays InvalidRole, and the accessory check fails.
            for (QPushButton *button : modal->findChildren<QPushButton *>())
                if (button->text() == QStringLiteral("저장 안 함"))
                    if (auto *box = qobject_cast<QDialogButtonBox *>(button->parentWidget()))
                        role = box->buttonRole(button);
            QTest::keyClick(modal, Qt::Key_Escape);
            expectOnItsWayDown(modal);
        });
        EXPECT_EQ(KCDialogAlertPresenter().ask(request).button, c.cancelAnswer);
        if (c.accessory) {
            EXPECT_EQ(role, QDialogButtonBox::RejectRole) << "laid out where the desktop puts Cancel";
        }
    }
}

// An alert asked and waited for is ended from outside by its key, unanswered,
// whatever dialog draws it; one asked with another key stays up. Each is
// known as an alert of the kit's own, and a window of the program is not.
TEST(DialogPresenter, DismissEndsTheAlertsOfItsKeyUnanswered)
{
    // All five kinds are covered. A secure field makes the TextInput kind, and dropping the
    // buttons while adding a detail makes the AlertWindow, as in the kind table.
    const KCAlertDialogKind kinds[] = {KCAlertDialogKind::MessageBox, KCAlertDialogKind::SwitchOption,
                                       KCAlertDialogKind::TextInput, KCAlertDialogKind::Accessory,
                                       KCAlertDialogKind::AlertWindow};
    for (const KCAlertDialogKind kind : kinds) {
        SCOPED_TRACE(int(kind));
        KCAlertRequest request = questionOfKind(kind);
        if (kind == KCAlertDialogKind::TextInput)
            request.secureTextField = true;
        if (kind == KCAlertDialogKind::AlertWindow) {
            request.buttons = {};
            request.detail = QStringLiteral("자세히");
        }
        request.key = QStringLiteral("LogoutAlertMessage");
        ASSERT_EQ(KCAlertDialogKindFor(request), kind);
        KCDialogAlertPresenter presenter;
        bool stayedUp = false;
        bool known = false;
        const auto dismissing = whenModalDialog([&](QWidget *modal) {
            known = KCDialogAlertPresenter::isAlert(modal);
            // A different key is dismissed first. The alert has to stay visible through it before
            // its own key is dismissed.
            presenter.dismiss(QStringLiteral("AlertQuitMessage"));
            stayedUp = modal->isVisible();
            presenter.dismiss(QStringLiteral("LogoutAlertMessage"));
            expectOnItsWayDown(modal);
        });
        // Dismissed by its key, the ask returns -1, the same as no button pressed.
        EXPECT_EQ(presenter.ask(request).button, -1);
        EXPECT_TRUE(stayedUp) << "an alert of another key ended";
        EXPECT_TRUE(known);
    }
    // A plain program window must not be taken for a kit alert.
    QWidget window;
    window.show();
    EXPECT_FALSE(KCDialogAlertPresenter::isAlert(&window));
}

TEST(AlertShellHooks, TheCoresFileWarningBecomesAKitAlert)
{
    // ScriptedAlerts installs itself as the presenter for its lifetime and records each alert.
    ScriptedAlerts alerts;
    KCAlertShellHooks hooks;
    parley::KCSetShellHooks(&hooks);
    // No file to show and no bus: the core warns through the hooks.
    parley::KCRevealSelectedItemsInFinder({QStringLiteral("/nonexistent/parley-file")},
                                          QDBusConnection(QStringLiteral("parley-no-bus")));
    // Cleared before the assertions, so an early return from a failed ASSERT cannot leave the core
    // holding the local hooks.
    parley::KCSetShellHooks(nullptr);
    // Exactly one alert: a repeated warning fails here too.
    ASSERT_EQ(alerts.shown.size(), 1u);
    const KCAlertRequest &shown = alerts.shown.front();
    EXPECT_EQ(shown.key, QLatin1String(KCAlertShellHooks::kAlertKey));
    EXPECT_EQ(shown.title, KCLocalizedString(QStringLiteral("FileErrorTitle")));
    EXPECT_EQ(shown.message, KCLocalizedString(QStringLiteral("FileErrorMessage")));
    EXPECT_EQ(shown.style, KCAlertRequest::Style::Warning);
    // The warning carries no buttons of its own.
    EXPECT_TRUE(shown.buttons.isEmpty());
}

} // namespace
