// The memo windows with recording doubles: what a received memo brings by the
// "showMemoIndex" preference, one window per cookie, placement and the frames
// kept, the compose window's limit, checks and send, the read window's
// answers and thread, the message box's requests, and the records filed in
// the box.

#include "MemoWindowFixture.h"
#include "Utils/KCUtilities.h"
#include "BuddyList/BuddyListDragAndDrop.h"
#include "Conversation/EmoticonController.h"
#include "Conversation/KCEmoticonPaletteView.h"
#include "Conversation/KCWebView.h"
#include "Model/MemoTextLimit.h"
#include "Preferences/PrefsEmoticonTextEdit.h"
#include "TranscriptLinks.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>

namespace memo::test {
namespace {

// --- received memos

struct ShowCase {
    int showMemoIndex;
    int memoCount, toasters, windows, memoRequests;
};

class ReceivedByPreference : public MemoWindowTest, public ::testing::WithParamInterface<ShowCase> {};

// Each case sets the notice preference, lets one memo arrive, and then checks four counts that
// together tell whether the memo became a notice, a window or neither. The desktop notice is
// checked on its own because every case expects exactly one.
TEST_P(ReceivedByPreference, NoticeWindowOrNeitherAndAlwaysTheDesktopNotice)
{
    const ShowCase c = GetParam();
    // The preference is set before the memo arrives, so this memo is handled under it.
    setShowMemoType(c.showMemoIndex);
    receive(memo(QStringLiteral("c1")));
    EXPECT_EQ(services.memoCount, c.memoCount);
    EXPECT_EQ(services.toasters.size(), c.toasters);
    EXPECT_EQ(manager->recvMessageWindows().size(), c.windows);
    EXPECT_EQ(services.memoCookies.size(), c.memoRequests);
    // ASSERT rather than EXPECT, so that the index on the next line is never read from an empty
    // list.
    ASSERT_EQ(services.desktop.size(), 1);
    // The notice must name the default sender that the memo helper fills in.
    EXPECT_TRUE(services.desktop[0].contains(QStringLiteral("ann@parley.test")));
}

// Index 0 counts one memo and one toaster and opens no window. Index 1 opens a window and records
// one memo request by cookie. Index 2 adds nothing beyond the desktop notice. The name lambda
// turns each case into a test name such as showMemoIndex1.
INSTANTIATE_TEST_SUITE_P(ShowMemoIndex, ReceivedByPreference,
                         ::testing::Values(ShowCase{0, 1, 1, 0, 0}, ShowCase{1, 0, 0, 1, 1}, ShowCase{2, 0, 0, 0, 0}),
                         [](const auto &info) { return "showMemoIndex" + std::to_string(info.param.showMemoIndex); });

// With the buddy-only profile value set, a memo from an ID that is not on the buddy list leaves
// neither a window nor a desktop notice, while a listed buddy's memo gets both.
TEST_F(MemoWindowTest, OnlyBuddiesMayWriteDropsAStrangersMemoWithoutATrace)
{
    PLMyInfoManager::sharedManager().setProfileValue(QStringLiteral("Y"), QStringLiteral("allow_buddy_only"));
    addBuddy("1", "bob@parley.test", "Bob");
    receive(memo(QStringLiteral("c1"), QStringLiteral("stranger@parley.test")));
    EXPECT_TRUE(manager->recvMessageWindows().isEmpty());
    EXPECT_TRUE(services.desktop.isEmpty());
    // A second cookie is used so that the one-window-per-cookie rule cannot hide the buddy's
    // window.
    receive(memo(QStringLiteral("c2"), QStringLiteral("bob@parley.test")));
    EXPECT_EQ(manager->recvMessageWindows().size(), 1);
    EXPECT_EQ(services.desktop.size(), 1);
}

TEST_F(MemoWindowTest, TheSameCookieTwiceOpensOneWindow)
{
    receive(memo(QStringLiteral("c1")));
    // The repeated cookie is absorbed, so three arrivals give two windows, not three.
    receive(memo(QStringLiteral("c1")));
    receive(memo(QStringLiteral("c2")));
    EXPECT_EQ(manager->recvMessageWindows().size(), 2);
}

TEST_F(MemoWindowTest, TheReadWindowShowsSenderReceiversAndTextAsPlainText)
{
    // The display name holds markup so the test can tell whether it is rendered or kept as text.
    addBuddy("1", "ann@parley.test", "<b>Ann</b>");
    receive(memo(QStringLiteral("c1"), QStringLiteral("ann@parley.test"), QStringLiteral("<i>hi</i> there")));
    ASSERT_EQ(manager->recvMessageWindows().size(), 1);
    ReceiveMessageWindowController *window = manager->recvMessageWindows()[0];
    EXPECT_EQ(window->senderText()->textFormat(), Qt::PlainText);
    // The label holds the raw tags, followed by the memo helper's timestamp in parentheses, which
    // shows that the name was not interpreted as HTML.
    EXPECT_EQ(window->senderText()->text(), QStringLiteral("<b>Ann</b> (2024-03-01 12:00:00)"));
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("<b>Ann</b>")));
    // The body's tags survive as literal characters in toPlainText, so the body is shown as text,
    // not markup.
    EXPECT_TRUE(window->messageText()->toPlainText().contains(QStringLiteral("<i>hi</i> there")));
    // No related mark from the server: the pane may open but asks nothing.
    EXPECT_TRUE(window->refButton()->isEnabled());
    window->showRefMessagesAction();
    EXPECT_TRUE(services.relRequests.isEmpty());
}

TEST_F(MemoWindowTest, EveryKindOfLinkInAMemoOpensWhatItShows)
{
    // The ticket feeds the bridge link's t= parameter. It lives in a shared singleton, so the test
    // clears it again at the end to keep later tests unaffected.
    PLMyInfoManager::sharedManager().setTicket(QStringLiteral("T1"));
    // The body mixes a bare URL with a query string, an emoticon token, an address followed by a
    // comma, a www address followed directly by non-Latin letters with no space, and a link
    // element with the bridge scheme. Each of these must become exactly one clickable link.
    receive(memo(QStringLiteral("c1"), QStringLiteral("ann@parley.test"),
                 QStringLiteral("intranet http://intranet.example/x?a=1&b=2 :) mail kim@parley.dev, "
                                "docs www.parley.dev/docs에서 "
                                "<link href=\"bridge://G125?http://mail.parley.test/\">your mail</link>")));
    ASSERT_EQ(manager->recvMessageWindows().size(), 1);
    ReceiveMessageWindowController *window = manager->recvMessageWindows()[0];
    window->show();
    QCoreApplication::processEvents();
    const std::pair<const char *, const char *> links[] = {
        {"http://intranet.example/x?a=1&b=2", "http://intranet.example/x?a=1&b=2"},
        {"mailto:kim@parley.dev", "mailto:kim@parley.dev"},
        {"www.parley.dev/docs", "http://www.parley.dev/docs"},
        {"bridge://G125?http://mail.parley.test/",
         "http://portal.test/bridge.php?t=T1&code=G125&r_url=http://mail.parley.test/"},
    };
    QStringList expected;
    for (const auto &[href, opened] : links) {
        // Names the href being clicked, so a failure points to the link that broke.
        SCOPED_TRACE(href);
        EXPECT_TRUE(parley::test::clickLink(*window->messageText(), QLatin1String(href)));
        expected << QLatin1String(opened);
    }
    // Comparing the whole list checks the order, and also that the emoticon and the trailing text
    // opened nothing extra.
    EXPECT_EQ(services.urls, expected);
    PLMyInfoManager::sharedManager().setTicket(QString());
}

// --- placement

TEST_F(MemoWindowTest, ComposeWindowsCascadeAndTheLastOneClosedKeepsItsFrame)
{
    // Centring is measured against the available area of the primary screen, not its full size.
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    manager->createMessageWindowWithTargets({}, QString());
    manager->createMessageWindowWithTargets({}, QString());
    ASSERT_EQ(manager->sendMessageWindows().size(), 2);
    MessageWindowController *first = manager->sendMessageWindows()[0];
    MessageWindowController *second = manager->sendMessageWindows()[1];
    // A new compose window is 375 by 240 and is centred horizontally. For example, an available
    // width of 1920 gives qRound(1545 / 2.0) = 773.
    EXPECT_EQ(first->geometry().size(), QSize(375, 240));
    EXPECT_EQ(first->geometry().x(), qRound((visible.width() - 375) / 2.0));
    // Each further window cascades 20 pixels right and 24 pixels down from the one before.
    EXPECT_EQ(second->geometry().topLeft(), first->geometry().topLeft() + QPoint(20, 24));

    // Closing a window while another is still open stores no frame. Only the last one closed does.
    second->close();
    EXPECT_TRUE(defaults->stringForKey(QStringLiteral("SendMessageWindowFrame")).isEmpty());
    // The 7-pixel nudge makes the stored frame distinguishable from the centred default: the next
    // window opens at the centred x plus 7.
    first->move(first->x() + 7, first->y());
    first->close();
    EXPECT_TRUE(manager->sendMessageWindows().isEmpty());
    manager->createMessageWindowWithTargets({}, QString());
    EXPECT_EQ(manager->sendMessageWindows()[0]->geometry().x(), qRound((visible.width() - 375) / 2.0) + 7);
}

TEST_F(MemoWindowTest, TheTextColourStartsBlackAndTheChosenOneStartsTheNextWindow)
{
    // A fresh manager starts with black, and the green component in the defaults reads 0.0.
    EXPECT_EQ(manager->fontColor(), QColor(Qt::black));
    EXPECT_EQ(defaults->doubleForKey(QStringLiteral("MemoFontColorG")), 0.0);
    // Checking objectForKey separately confirms that the key exists, not just that reading it gave
    // zero.
    EXPECT_TRUE(defaults->objectForKey(QStringLiteral("MemoFontColorG")).isValid());
    MessageWindowController *window = manager->createMessageWindow({}, QString());
    // The colour string is lowercase #rrggbb: 255, 128 and 0 give ff, 80 and 00.
    window->fontColorChanged(QColor(255, 128, 0));
    EXPECT_EQ(window->fontStringForColorWell(), QStringLiteral("#ff8000"));
    // The colour chosen in one window becomes the starting colour of the next window the manager
    // creates.
    MessageWindowController *next = manager->createMessageWindow({}, QString());
    EXPECT_EQ(next->fontStringForColorWell(), QStringLiteral("#ff8000"));
}

// --- the compose window

struct LimitCase {
    // Number of characters put into the text.
    int units;
    // Number of characters expected to remain after the cut.
    int kept;
    // Whether the overflow alert is expected.
    bool alert;
};

class ComposeLimit : public MemoWindowTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ComposeLimit, TheCounterAndTheCutAtTheLimit)
{
    MessageWindowController *window = manager->createMessageWindow({QStringLiteral("ann@parley.test")}, QString());
    // Filled with setPlainText, which goes through the same change handling as typing.
    window->messageText()->setPlainText(QString(GetParam().units, QLatin1Char('a')));
    EXPECT_EQ(alerts.keys().contains(QStringLiteral("OverflowMessageAlert")), GetParam().alert);
    // The cut is waited for rather than assumed to happen at once.
    EXPECT_TRUE(parley::test::waitUntil([&] { return window->textForm().size() == GetParam().kept; }));
    EXPECT_EQ(window->textForm().size(), GetParam().kept);
    // The counter counts two per character against 4000, so 2000 characters read "4000/4000". A
    // 2001-character text is cut to 2000, shows the same reading, and raises the alert.
    EXPECT_EQ(window->usedBytesField()->text(), QStringLiteral("%1/4000").arg(GetParam().kept * 2));
    // Send and rewrite are enabled only when text remains. With 0 characters both are disabled.
    EXPECT_EQ(window->sendButton()->isEnabled(), GetParam().kept > 0);
    EXPECT_EQ(window->rewriteButton()->isEnabled(), GetParam().kept > 0);
}

// Empty, one character, exactly at the limit, and one over the limit.
INSTANTIATE_TEST_SUITE_P(Units, ComposeLimit,
                         ::testing::Values(LimitCase{0, 0, false}, LimitCase{1, 1, false},
                                           LimitCase{2000, 2000, false}, LimitCase{2001, 2000, true}),
                         [](const auto &info) { return "units" + std::to_string(info.param.units); });

TEST_F(MemoWindowTest, AForwardedTextOverTheLimitIsCutAndSaysSo)
{
    // 1999 characters plus one two-unit pair make 2001 units, one over the limit, so the alert
    // comes while the window is created.
    MessageWindowController *window =
        manager->createMessageWindow({}, QString(1999, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("OverflowMessageAlert")});
    // Waits up to 2000 ms for the forwarded text to be placed.
    ASSERT_TRUE(parley::test::waitUntil([&] { return !window->textForm().isEmpty(); }, 2000));
    // The pair is not split: the cut stops before it.
    EXPECT_EQ(window->textForm(), QString(1999, QLatin1Char('x')));
}

struct SendCase {
    // Becomes the test name.
    const char *name;
    // Text typed into the receivers field.
    const char *field;
    // The answer the recording session gives to the send.
    bool sessionTakes;
    const char *alert; // nullptr: none
    // IDs in the note handed to the session, in order. Empty when no note is handed over.
    QStringList sentTo;
    // Whether the window goes away after the send.
    bool closes;
};

class ComposeSend : public MemoWindowTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(ComposeSend, ChecksTheReceiversAndClosesOnlyWhenTheSessionTakesTheMemo)
{
    const SendCase c = GetParam();
    // The recording double returns this value when the note is handed to it.
    services.sendAnswer = c.sessionTakes;
    addBuddy("1", "ann@parley.test", "Ann");
    // QPointer turns null when the window is deleted, so closing can be observed without touching
    // freed memory.
    QPointer<MessageWindowController> window = manager->createMessageWindow({}, QStringLiteral("hello /smile/"));
    window->receiversField()->setText(QLatin1String(c.field));
    window->sendAction();
    // Exactly the expected alert, or none at all.
    EXPECT_EQ(alerts.keys(), c.alert ? QStringList{QLatin1String(c.alert)} : QStringList());
    // ASSERT guards the index into notes below.
    ASSERT_EQ(services.notes.size(), c.sentTo.isEmpty() ? 0 : 1);
    if (!c.sentTo.isEmpty()) {
        const PLNote &note = services.notes[0];
        EXPECT_EQ(note.mTargetIDs(), c.sentTo);
        // The emoticon token goes out unchanged in the body.
        EXPECT_EQ(note.mBody(), QStringLiteral("hello /smile/"));
        // The header carries the default colour, black, and font size 9.
        EXPECT_EQ(note.mNoteHeader().mFontColor(), QStringLiteral("#000000"));
        EXPECT_EQ(note.mNoteHeader().mFontSize(), 9);
    }
    if (c.closes) {
        // Closing may be deferred, so the test waits for the deletion.
        EXPECT_TRUE(parley::test::waitUntil([&] { return window.isNull(); }));
    } else {
        // Posted events, including any deferred deletion, are run first, so a window still alive
        // here really stays open.
        parley::test::runPostedEvents();
        ASSERT_FALSE(window.isNull());
    }
    // The field is compared only when nothing was sent. In the Refused case a note was handed
    // over, so this check does not apply.
    if (!c.closes && c.sentTo.isEmpty()) {
        EXPECT_EQ(window->receiversField()->text(), QLatin1String(c.field)); // left as typed
    }
}

// Sent: a quoted display name with the ID in angle brackets, a semicolon, and a plain ID parse
// into two IDs in order. ToMe: including one's own ID alerts and sends nothing, even beside a
// valid receiver. NoValidReceiver: neither entry counts as a receiver. Refused: the note is handed
// over but declined, so the window stays open with an alert.
INSTANTIATE_TEST_SUITE_P(
    Cases, ComposeSend,
    ::testing::Values(
        SendCase{"Sent", "\"Ann\"<ann@parley.test>; bob@parley.test", true, nullptr,
                 {QStringLiteral("ann@parley.test"), QStringLiteral("bob@parley.test")}, true},
        SendCase{"ToMe", "ann@parley.test me@parley.test", true, "SendToMeErrorMsg", {}, false},
        SendCase{"NoValidReceiver", "ann bob@nowhere", true, "NoReceiverMsg", {}, false},
        SendCase{"Refused", "ann@parley.test", false, "FailSendMessageAlert", {QStringLiteral("ann@parley.test")}, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(MemoWindowTest, ClearAsksFirstAndOnlyOKEmptiesTheText)
{
    MessageWindowController *window = manager->createMessageWindow({}, QStringLiteral("draft"));
    // Queues the reply index for the next alert. Index 1 is Cancel, so the draft survives.
    alerts.answer(1); // Cancel
    window->rewriteAction();
    EXPECT_EQ(window->textForm(), QStringLiteral("draft"));
    // Index 0 is OK, so the text is emptied.
    alerts.answer(0);
    window->rewriteAction();
    EXPECT_TRUE(window->textForm().isEmpty());
    // An emptied text disables sending, as in the limit cases.
    EXPECT_FALSE(window->sendButton()->isEnabled());
    // Both attempts showed the same confirmation, whatever the answer.
    EXPECT_EQ(alerts.keys(), (QStringList{QStringLiteral("RemoveMessageAlert"), QStringLiteral("RemoveMessageAlert")}));
}

TEST_F(MemoWindowTest, EscapeClosesAComposeWindowOnlyWhenItHoldsNoText)
{
    QPointer<MessageWindowController> window = manager->createMessageWindow({}, QStringLiteral("draft"));
    window->show();
    // The window has to be active before a key is clicked, or the key may never reach it.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Escape is sent to the text editor, where the user's focus would be.
    QTest::keyClick(window->messageText(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    // While the draft holds text, the window survives Escape and stays visible.
    ASSERT_TRUE(window) << "a draft is not thrown away by Escape";
    EXPECT_TRUE(window->isVisible());
    window->messageText()->clear();
    QTest::keyClick(window->messageText(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    // Once empty, the window is either deleted or hidden, and the test accepts both.
    EXPECT_TRUE(!window || !window->isVisible());
}

// Ctrl+W closes a memo window as its close button does: the read window and
// the compose window, a draft in it included (the close button asks nothing
// either), with the focus in its text.
TEST_F(MemoWindowTest, CtrlWClosesTheReadAndTheComposeWindow)
{
    receive(memo(QStringLiteral("c1")));
    ASSERT_EQ(manager->recvMessageWindows().size(), 1);
    ReceiveMessageWindowController *read = manager->recvMessageWindows()[0];
    MessageWindowController *compose = manager->createMessageWindow({}, QStringLiteral("draft"));
    // Pairs each window, guarded by a QPointer so the check survives deletion, with the text
    // widget that receives the shortcut.
    const std::pair<QPointer<QWidget>, QWidget *> windows[] = {{read, read->messageText()},
                                                               {compose, compose->messageText()}};
    for (const auto &[window, text] : windows) {
        // The class name is read before the window is closed, while the pointer is still valid.
        SCOPED_TRACE(window->metaObject()->className());
        window->show();
        window->raise();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        text->setFocus();
        QTest::keyClick(text, Qt::Key_W, Qt::ControlModifier);
        QCoreApplication::processEvents();
        // The window is either deleted or hidden after the shortcut.
        EXPECT_TRUE(!window || !window->isVisible());
    }
    // Both manager lists empty out once the closes have finished, within 2000 ms.
    EXPECT_TRUE(parley::test::waitUntil(
        [&] { return manager->recvMessageWindows().isEmpty() && manager->sendMessageWindows().isEmpty(); }, 2000));
}

TEST_F(MemoWindowTest, BuddiesDroppedOnTheWindowJoinTheReceiversOnce)
{
    addBuddy("1", "ann@parley.test", "Ann");
    MessageWindowController *window = manager->createMessageWindow({QStringLiteral("ann@parley.test")}, QString());
    QMimeData data;
    // Three entries: a new buddy, the ID already in the field, and the new buddy again from
    // another group. They must add the new ID once, after the existing one.
    data.setData(QLatin1String(BuddyListDragAndDrop::kDragAndDropOutlineType),
                 R"([{"velaID": "bob@parley.test", "groupID": "1"}, {"velaID": "ann@parley.test", "groupID": "1"},
                     {"velaID": "bob@parley.test", "groupID": "2"}])");
    // A drag enters before it drops (the application delivers no drop otherwise).
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &enter);
    // The buddy-list drag type is accepted at the enter event.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(window, &drop);
    EXPECT_EQ(window->tokenizeTargetIDs(), (QStringList{QStringLiteral("ann@parley.test"), QStringLiteral("bob@parley.test")}));
    // The field is rewritten with a semicolon after each entry. The added buddy shows a quoted
    // name before its bracketed ID. An ID without a buddy name stands alone in brackets.
    EXPECT_EQ(window->receiversField()->text(), QStringLiteral("\"Ann\"<ann@parley.test>;<bob@parley.test>;"));
    // Anything else dropped changes nothing.
    QMimeData text;
    text.setText(QStringLiteral("carol@parley.test"));
    // Plain text is a different MIME type, so its drag is refused at the enter event.
    QDragEnterEvent refused(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(window, &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDropEvent other(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(window, &other);
    // The drop that follows changes nothing, and the receivers stay at two.
    EXPECT_EQ(window->tokenizeTargetIDs().size(), 2);
}

TEST_F(MemoWindowTest, AnEmoticonPickedInThePaletteGoesIntoTheTextAsItsToken)
{
    MessageWindowController *window = manager->createMessageWindow({}, QStringLiteral("hi "));
    // The cursor is moved to the end so the token lands after "hi ".
    QTextCursor end = window->messageText()->textCursor();
    end.movePosition(QTextCursor::End);
    window->messageText()->setTextCursor(end);
    window->showEmoticonPaletteAction();
    // The palette comes from the default controller's singleton, so it is the one opened by the
    // action.
    KCEmoticonPaletteView *grid = EmoticonController::defaultController()->paletteView();
    ASSERT_FALSE(grid->cells().isEmpty());
    // The token is read before the click, so the expected text does not depend on the palette's
    // contents.
    const QString token = grid->cells()[0].token;
    // Clicks the centre of the first cell's image rectangle.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cells()[0].image.center());
    EXPECT_EQ(window->textForm(), QStringLiteral("hi ") + token);
    // The token is inserted as text and counted like any other characters. For example, a
    // 7-character token gives (3 + 7) * 2 = 20.
    EXPECT_EQ(window->usedBytesField()->text(), QStringLiteral("%1/4000").arg((3 + token.size()) * 2));
}

// --- answers and threads

TEST_F(MemoWindowTest, ReplyReplyAllAndForwardOpenComposeWindowsAndCloseTheMemo)
{
    addBuddy("1", "ann@parley.test", "Ann");
    addBuddy("2", "bob@parley.test", "Bob");
    // One answer: the read window's action, the receivers expected in the compose window, and
    // whether the original text is quoted.
    struct Step {
        void (ReceiveMessageWindowController::*action)();
        QStringList targets;
        bool forwardsText;
    };
    // Reply goes to the sender alone. Reply to all puts the other receivers first and the sender
    // last, leaving out one's own ID. Forward has no receivers and quotes the original under its
    // header.
    const Step steps[] = {
        {&ReceiveMessageWindowController::replyAction, {QStringLiteral("ann@parley.test")}, false},
        {&ReceiveMessageWindowController::replyToAllAction,
         {QStringLiteral("bob@parley.test"), QStringLiteral("ann@parley.test")}, false},
        {&ReceiveMessageWindowController::forwardingAction, {}, true},
    };
    // Each step uses a fresh cookie so that it gets a read window of its own.
    int cookie = 0;
    for (const Step &step : steps) {
        // Opened directly, whatever the notice preference.
        manager->createReceiveMessageWindowWithInfo(memo(QStringLiteral("c%1").arg(++cookie)));
        QPointer<ReceiveMessageWindowController> read = manager->recvMessageWindows().last();
        (read->*step.action)();
        // The read window closes itself after answering.
        ASSERT_TRUE(parley::test::waitUntil([&] { return read.isNull(); }, 2000));
        MessageWindowController *compose = manager->sendMessageWindows().last();
        EXPECT_EQ(compose->tokenizeTargetIDs(), step.targets);
        // The compose window keeps the cookie of the memo it answers.
        EXPECT_EQ(compose->cookie(), QStringLiteral("c%1").arg(cookie));
        EXPECT_EQ(compose->textForm().contains(QStringLiteral("----- Original Message -----")), step.forwardsText);
        EXPECT_EQ(compose->textForm().contains(QStringLiteral("Lunch at noon?")), step.forwardsText);
    }
    // A reply of a memo without related memos shows the memo answered alone.
    MessageWindowController *compose = manager->sendMessageWindows().first();
    // The first compose window is the plain reply.
    ASSERT_TRUE(compose->refButton()->isEnabled());
    compose->showRefMessagesAction();
    EXPECT_TRUE(services.relRequests.isEmpty());
    EXPECT_TRUE(compose->refMessagesText()->toPlainText().contains(QStringLiteral("Lunch at noon?")));
}

// A memo whose ref came as "%00" (how a memo text writes an empty one) has
// no receivers: none shown, reply to all goes to the sender alone, and the
// memo answered shows none in the reply's pane either.
TEST_F(MemoWindowTest, AMemoWhoseRefIsTheEmptyMarkShowsAndAnswersNoReceivers)
{
    addBuddy("1", "ann@parley.test", "Ann");
    QVariantMap info = memo(QStringLiteral("c1"));
    // The empty mark is put in as the memo text writes it.
    info.insert(QStringLiteral("ref"), QStringLiteral("%00"));
    receive(info);
    ASSERT_EQ(manager->recvMessageWindows().size(), 1);
    QPointer<ReceiveMessageWindowController> read = manager->recvMessageWindows()[0];
    // No receivers are shown, not even the mark itself.
    EXPECT_EQ(read->receiverText()->text(), QString());
    read->replyToAllAction();
    ASSERT_TRUE(parley::test::waitUntil([&] { return read.isNull(); }, 2000));
    MessageWindowController *compose = manager->sendMessageWindows().last();
    // With no other receivers, reply to all reaches only the sender.
    EXPECT_EQ(compose->tokenizeTargetIDs(), QStringList{QStringLiteral("ann@parley.test")});
    compose->showRefMessagesAction();
    ASSERT_TRUE(compose->refMessagesText()->toPlainText().contains(QStringLiteral("Lunch at noon?")));
    EXPECT_FALSE(compose->refMessagesText()->toPlainText().contains(QStringLiteral("%00")));
}

TEST_F(MemoWindowTest, TheThreadIsAskedInBatchesAndRoutedToTheWindowThatAsked)
{
    QVariantMap info = memo(QStringLiteral("c9"));
    // "Y" marks the memo as having related memos, so opening the pane asks the server.
    info.insert(QStringLiteral("related"), QStringLiteral("Y"));
    manager->createReceiveMessageWindowWithInfo(info);
    // A second window with another cookie checks that answers go only to the window that asked.
    manager->createReceiveMessageWindowWithInfo(memo(QStringLiteral("other")));
    ReceiveMessageWindowController *window = manager->recvMessageWindows().first();
    window->showRefMessagesAction();
    EXPECT_TRUE(window->isRelatedPaneShown());
    ASSERT_EQ(services.relRequests.size(), 1);
    // The first request is for cookie c9, with -1 in the second field because nothing has been
    // received yet, and 5 in the third.
    EXPECT_EQ(services.relRequests[0], (RelRequest{QStringLiteral("c9"), -1, 5, false}));

    // Builds one thread line: a CRLF, the sequence number, fixed fields, and the text run through
    // the encoding helper.
    const auto line = [](int seq, const QString &text) {
        return QStringLiteral("\r\n%1 0 0 R ann@parley.test me@parley.test 20240301120000 Y f %2")
            .arg(seq)
            .arg(stringByParleyEncoding(text));
    };
    // A batch opens with "Y", which asks for more, followed by five lines numbered 1 to 5.
    QString batch = QStringLiteral("Y");
    for (int i = 1; i <= 5; ++i)
        batch += line(i, QStringLiteral("<b>part %1</b>").arg(i));
    // Registers a pending transaction with tid 41, and setCookie ties c9 to it. This is how an
    // answer carrying tid 41 finds the c9 window.
    services.line.add(41, QStringLiteral("WGET"), {});
    manager->setCookie(QStringLiteral("c9"), QStringLiteral("41"));
    center.post(QLatin1String(notifications::kNoteRelation), nullptr,
                {{QStringLiteral("tid"), 41}, {QStringLiteral("data"), batch}});
    ASSERT_EQ(services.relRequests.size(), 2);
    // The next request carries 5, the last sequence number received, and again asks for 5.
    EXPECT_EQ(services.relRequests[1], (RelRequest{QStringLiteral("c9"), 5, 5, false}));
    EXPECT_TRUE(window->refMessagesText()->toPlainText().isEmpty()); // filled only at the end

    // An answer whose tid names no request goes nowhere.
    EXPECT_FALSE(manager->relStringToMemo(QStringLiteral("99"), QStringLiteral("N")));
    // The second request gets its own tid, 42, tied to the same cookie.
    services.line.add(42, QStringLiteral("WGET"), {});
    manager->setCookie(QStringLiteral("c9"), QStringLiteral("42"));
    // A final answer opens with "N" and is accepted for tid 42.
    EXPECT_TRUE(manager->relStringToMemo(QStringLiteral("42"), QStringLiteral("N") + line(6, QStringLiteral("end"))));
    // After "N" no further request is made.
    EXPECT_EQ(services.relRequests.size(), 2);
    const QString pane = window->refMessagesText()->toPlainText();
    EXPECT_TRUE(pane.contains(QStringLiteral("<b>part 1</b>"))); // server text stays text
    EXPECT_TRUE(pane.contains(QStringLiteral("end")));
    // The other window's pane stays empty, so the thread was routed only to the window that asked.
    EXPECT_TRUE(manager->recvMessageWindows().last()->refMessagesText()->toPlainText().isEmpty());
}

TEST_F(MemoWindowTest, RelatedNoneDisablesThePane)
{
    QVariantMap info = memo(QStringLiteral("c1"));
    info.insert(QStringLiteral("related"), QStringLiteral("N"));
    manager->createReceiveMessageWindowWithInfo(info);
    // "N" disables the button, while a memo with no related field at all leaves it enabled.
    EXPECT_FALSE(manager->recvMessageWindows()[0]->refButton()->isEnabled());
}

TEST_F(MemoWindowTest, TheOptionBoxStoresTheNoticeChoice)
{
    manager->createReceiveMessageWindowWithInfo(memo(QStringLiteral("c1")));
    ReceiveMessageWindowController *window = manager->recvMessageWindows()[0];
    EXPECT_FALSE(window->showMessageOptionButton()->isChecked());
    // Clicking the unchecked box stores 0, the value that in the first test gives a notice instead
    // of a window, and reloads the preferences once.
    window->showMessageOptionButton()->click();
    EXPECT_EQ(PrefsManager::noti_showMemoType(), 0);
    EXPECT_EQ(services.preferencesReloaded, 1);
}

TEST_F(MemoWindowTest, ASendFailureReportedByTheSessionListsTheIDs)
{
    // A report without IDs shows nothing.
    center.post(QLatin1String(notifications::kSendNoteErrorReceived), nullptr, {});
    EXPECT_TRUE(alerts.shown.empty());
    center.post(QLatin1String(notifications::kSendNoteErrorReceived), nullptr,
                {{QStringLiteral("failIDArray"), QStringList{QStringLiteral("x@parley.test")}}});
    ASSERT_EQ(alerts.shown.size(), 1u);
    // The alert names the ID that failed.
    EXPECT_TRUE(alerts.shown[0].message.contains(QStringLiteral("x@parley.test")));
}

// Memos a lost line never sent (they waited for the tunnel) are told
// together, in one alert that names each by its receivers and the beginning
// of its text and says that it was not sent; a refused memo still has an
// alert of its own.
TEST_F(MemoWindowTest, MemosThatNeverLeftAreNamedTogetherInOneAlert)
{
    // Builds a report of a memo that never left: its receivers, the notSent flag, and the start of
    // its text.
    const auto notSent = [](const QStringList &ids, const QString &excerpt) {
        return QVariantMap{{QStringLiteral("failIDArray"), ids},
                           {QStringLiteral("notSent"), true},
                           {QStringLiteral("excerpt"), excerpt}};
    };
    const QString name = QLatin1String(notifications::kSendNoteErrorReceived);
    center.post(name, nullptr, notSent({QStringLiteral("x@parley.test"), QStringLiteral("y@parley.test")},
                                       QStringLiteral("see you at noon")));
    center.post(name, nullptr, notSent({QStringLiteral("z@parley.test")}, QStringLiteral("the minutes")));
    // Without notSent, this is a refusal, which gets an alert of its own.
    center.post(name, nullptr, {{QStringLiteral("failIDArray"), QStringList{QStringLiteral("r@parley.test")}}});
    // The refusal alert comes before the grouped one although it was posted last, so the not-sent
    // reports are gathered and shown only after posted events run.
    parley::test::runPostedEvents();
    ASSERT_EQ(alerts.keys(), (QStringList{QStringLiteral("FailSendMessageIDs"), QStringLiteral("MemoNotSent")}));
    const QString message = alerts.shown[1].message;
    // Only the part of the localized plural text before its first '%' is compared, so the check
    // does not depend on what fills its placeholders.
    EXPECT_TRUE(message.startsWith(parley::localized::text("MemosNotSent").section(QLatin1Char('%'), 0, 0)))
        << message.toStdString();
    // The IDs of one memo are joined with a comma and a space.
    EXPECT_TRUE(message.contains(QStringLiteral("x@parley.test, y@parley.test")));
    EXPECT_TRUE(message.contains(QStringLiteral("see you at noon")));
    EXPECT_TRUE(message.contains(QStringLiteral("z@parley.test")));
    EXPECT_TRUE(message.contains(QStringLiteral("the minutes")));
    // The refused memo's ID stays out of the grouped alert.
    EXPECT_FALSE(message.contains(QStringLiteral("r@parley.test")));

    // One alone, later: an alert of its own, in the singular.
    center.post(name, nullptr, notSent({QStringLiteral("w@parley.test")}, QStringLiteral("hello")));
    parley::test::runPostedEvents();
    // The later single report opens a third alert instead of joining the earlier ones.
    ASSERT_EQ(alerts.shown.size(), 3u);
    EXPECT_TRUE(alerts.shown[2].message.startsWith(
        parley::localized::text("MemoNotSent").section(QLatin1Char('%'), 0, 0)));
    EXPECT_TRUE(alerts.shown[2].message.contains(QStringLiteral("w@parley.test")));
}

// A memo whose tunnel exchange failed may or may not have reached the
// server: those of one pass are named together in an alert of their own,
// which says that they may not have been sent, beside the one of the memos
// that never left. While the messenger quits, no alert is shown (its
// windows are gone; the account session logs each memo).
TEST_F(MemoWindowTest, MemosThatMayNotHaveArrivedHaveAnAlertOfTheirOwn)
{
    // Like the not-sent builder, with a flag that separates memos that may have arrived from those
    // that only waited.
    const auto told = [](const QString &id, const QString &excerpt, bool mayHaveArrived) {
        return QVariantMap{{QStringLiteral("failIDArray"), QStringList{id}},
                           {QStringLiteral("notSent"), true},
                           {QStringLiteral("mayHaveArrived"), mayHaveArrived},
                           {QStringLiteral("excerpt"), excerpt}};
    };
    const QString name = QLatin1String(notifications::kSendNoteErrorReceived);
    // The part of the plural may-not text before its first '%'.
    const QString mayNot = parley::localized::text("MemosMayNotHaveBeenSent").section(QLatin1Char('%'), 0, 0);
    center.post(name, nullptr, told(QStringLiteral("x@parley.test"), QStringLiteral("in the failed exchange"), true));
    center.post(name, nullptr, told(QStringLiteral("y@parley.test"), QStringLiteral("also in it"), true));
    center.post(name, nullptr, told(QStringLiteral("z@parley.test"), QStringLiteral("waited"), false));
    parley::test::runPostedEvents();
    // The may-not alert comes first, then the not-sent one, and each holds only its own kind.
    ASSERT_EQ(alerts.keys(), (QStringList{QStringLiteral("MemoMayNotHaveBeenSent"), QStringLiteral("MemoNotSent")}));
    EXPECT_TRUE(alerts.shown[0].message.startsWith(mayNot)) << alerts.shown[0].message.toStdString();
    EXPECT_TRUE(alerts.shown[0].message.contains(QStringLiteral("in the failed exchange")));
    EXPECT_TRUE(alerts.shown[0].message.contains(QStringLiteral("also in it")));
    EXPECT_FALSE(alerts.shown[0].message.contains(QStringLiteral("waited")));
    EXPECT_TRUE(alerts.shown[1].message.contains(QStringLiteral("waited")));
    EXPECT_FALSE(alerts.shown[1].message.contains(QStringLiteral("in the failed exchange")));
    center.post(name, nullptr, told(QStringLiteral("w@parley.test"), QStringLiteral("alone"), true));
    parley::test::runPostedEvents();
    // A later single report again gets its own alert, this time with the singular text.
    ASSERT_EQ(alerts.shown.size(), 3u);
    EXPECT_TRUE(alerts.shown[2].message.startsWith(
        parley::localized::text("MemoMayNotHaveBeenSent").section(QLatin1Char('%'), 0, 0)));

    // While quitting, neither kind of report shows an alert, so the count stays at 3.
    services.quitting = true;
    center.post(name, nullptr, told(QStringLiteral("q@parley.test"), QStringLiteral("at the quit"), true));
    center.post(name, nullptr, told(QStringLiteral("q@parley.test"), QStringLiteral("at the quit too"), false));
    parley::test::runPostedEvents();
    EXPECT_EQ(alerts.shown.size(), 3u);
}

TEST_F(MemoWindowTest, TransparencyNeverGoesBelowATenth)
{
    manager->createReceiveMessageWindowWithInfo(memo(QStringLiteral("c1")));
    ReceiveMessageWindowController *read = manager->recvMessageWindows()[0];
    MessageWindowController *compose = manager->createMessageWindow({}, QString());
    const struct {
        double asked, kept;
    } cases[] = {{0.05, 0.1}, {0.0, 0.1}, {0.5, 0.5}, {1.0, 1.0}};
    for (const auto &c : cases) {
        read->fadeAction(c.asked);
        compose->fadeAction(c.asked);
        EXPECT_NEAR(read->windowOpacity(), c.kept, 0.01) << c.asked;
        EXPECT_NEAR(compose->windowOpacity(), c.kept, 0.01) << c.asked;
    }
}

// --- the message box

QVariantMap boxPayload()
{
    // The fields a box request carries: the sender ID, the receiver IDs as a list, the subject,
    // the date, the body and the uuid. The test below breaks them by changing a type or removing a
    // key.
    return {{QStringLiteral("suserID"), QStringLiteral("ann@parley.test")},
            {QStringLiteral("ruserID"), QStringList{QStringLiteral("me@parley.test"), QStringLiteral("bob@parley.test")}},
            {QStringLiteral("subject"), QStringLiteral("Filed")},
            {QStringLiteral("date"), QDateTime(QDate(2024, 3, 1), QTime(9, 30))},
            {QStringLiteral("bodyData"), QStringLiteral("From the box")},
            {QStringLiteral("uuid"), QStringLiteral("box-uuid")}};
}

TEST_F(MemoWindowTest, TheBoxsRequestsOpenWindowsAndBadPayloadsNothing)
{
    using R = MessageWindowManager::BoxRequest;
    QVariantMap bad = boxPayload();
    // ruserID given as an integer instead of a list.
    bad.insert(QStringLiteral("ruserID"), 7);
    manager->memoDocumentRequest(R::Read, bad);
    bad = boxPayload();
    // A payload without a subject.
    bad.remove(QStringLiteral("subject"));
    manager->memoDocumentRequest(R::Reply, bad);
    // Neither bad payload opens a window of either kind.
    EXPECT_TRUE(manager->recvMessageWindows().isEmpty());
    EXPECT_TRUE(manager->sendMessageWindows().isEmpty());

    manager->memoDocumentRequest(R::Read, boxPayload());
    ASSERT_EQ(manager->recvMessageWindows().size(), 1);
    EXPECT_TRUE(manager->recvMessageWindows()[0]->messageText()->toPlainText().contains(QStringLiteral("From the box")));
    manager->memoDocumentRequest(R::ReplyAll, boxPayload());
    ASSERT_EQ(manager->sendMessageWindows().size(), 1);
    // Reply to all from the box orders the receivers as for a received memo: the other receivers
    // first, the sender last, one's own ID left out.
    EXPECT_EQ(manager->sendMessageWindows()[0]->tokenizeTargetIDs(),
              (QStringList{QStringLiteral("bob@parley.test"), QStringLiteral("ann@parley.test")}));
    // Opens a compose window addressed to the one given ID.
    manager->writeMemoDocument(QStringLiteral("carol@parley.test"));
    EXPECT_EQ(manager->sendMessageWindows()[1]->tokenizeTargetIDs(), QStringList{QStringLiteral("carol@parley.test")});
}

TEST_F(MemoWindowTest, EveryMemoReceivedOpenedOrSentIsFiledOnceAndNothingForOneFromTheBox)
{
    // Filing goes through a private bus, and without one the test is skipped.
    if (!busReady())
        GTEST_SKIP() << "no private bus";
    addBuddy("1", "ann@parley.test", "Ann");
    // Notice only: no window opens, yet the memo is still filed.
    setShowMemoType(0);
    receive(memo(QStringLiteral("c1")));
    // Waits until the box has recorded one memo.
    ASSERT_TRUE(waitForSaved(1));
    const QVariantMap inbox = saved[0];
    EXPECT_EQ(inbox.value(QStringLiteral("msgType")), QStringLiteral("inbox"));
    EXPECT_EQ(inbox.value(QStringLiteral("uuid")), QStringLiteral("uuid-c1"));
    // A received memo is filed as unread.
    EXPECT_EQ(inbox.value(QStringLiteral("unread")).toInt(), 1);
    EXPECT_EQ(inbox.value(QStringLiteral("suserID")), QStringLiteral("ann@parley.test"));
    EXPECT_EQ(inbox.value(QStringLiteral("suser")), QStringLiteral("Ann"));
    EXPECT_EQ(inbox.value(QStringLiteral("ruserID")).toStringList(),
              (QStringList{QStringLiteral("me@parley.test"), QStringLiteral("bob@parley.test")}));
    // One's own ID is shown as "Me", and an ID without a buddy name keeps the ID as its name.
    EXPECT_EQ(inbox.value(QStringLiteral("ruser")).toStringList(), (QStringList{QStringLiteral("Me"), QStringLiteral("bob@parley.test")}));
    EXPECT_EQ(inbox.value(QStringLiteral("bodyData")), QStringLiteral("Lunch at noon?"));
    EXPECT_EQ(inbox.value(QStringLiteral("size")).toInt(), 1);
    EXPECT_EQ(inbox.value(QStringLiteral("date")).toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(12, 0)));

    // Opened from its notice: filed again under the same uuid (the box marks it read).
    manager->createReceiveMessageWindowWithInfo(memo(QStringLiteral("c1")));
    ASSERT_TRUE(waitForSaved(2));
    EXPECT_EQ(saved[1].value(QStringLiteral("uuid")), QStringLiteral("uuid-c1"));

    // Opened from the box: nothing.
    manager->memoDocumentRequest(MessageWindowManager::BoxRequest::Read, boxPayload());
    // The marks show that everything posted before has reached the box, so the count below is not
    // read too early.
    parley::test::BusMarks marks(*box);
    ASSERT_TRUE(marks.heardAllPostedBefore(*messenger)); // all the messenger posted has reached the box
    EXPECT_EQ(saved.size(), 2);

    // A memo sent from a compose window is filed as the third record.
    MessageWindowController *window = manager->createMessageWindow({QStringLiteral("ann@parley.test")}, QStringLiteral("Yes"));
    window->sendAction();
    ASSERT_TRUE(waitForSaved(3));
    const QVariantMap outbox = saved[2];
    EXPECT_EQ(outbox.value(QStringLiteral("msgType")), QStringLiteral("outbox"));
    EXPECT_EQ(outbox.value(QStringLiteral("unread")).toInt(), 0);
    // The filed uuid is the one in the header of the note handed to the session.
    EXPECT_EQ(outbox.value(QStringLiteral("uuid")), services.notes[0].mNoteHeader().mUUID());
    EXPECT_EQ(outbox.value(QStringLiteral("suserID")), QStringLiteral("me@parley.test"));
    EXPECT_EQ(outbox.value(QStringLiteral("ruserID")).toStringList(), QStringList{QStringLiteral("ann@parley.test")});
    EXPECT_EQ(outbox.value(QStringLiteral("bodyData")), QStringLiteral("Yes"));
    // The send was filed once and nothing more.
    EXPECT_EQ(saved.size(), 3);
}

} // namespace
} // namespace memo::test
