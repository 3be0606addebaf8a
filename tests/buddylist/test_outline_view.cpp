// The real outline with its controller: presses on the row buttons, the
// context menu's selection, renaming, the saved expansion across rebuilds and
// display types, the selection rules, double clicks, and the tab bar.

#include "BuddyListFixture.h"

#include "BuddyList/BuddyListDataSource.h"
#include "BuddyList/BuddyListView.h"
#include "BuddyList/BuddyTabView.h"
#include "BuddyList/KCOutlineView.h"
#include "ScriptedAlerts.h"
#include "NotificationNames.h"
#include "NotificationCenter.h"
#include "../services/chat/ChatDoubles.h"

#include <QContextMenuEvent>
#include "Utils/PLPeerText.h"

#include <QLineEdit>
#include <QTest>

namespace buddylist::test {
namespace {

// Group A ("1") holds x and y, both online with the memo button available; group B ("2") holds z
// at status 0. The source reports to recording doubles for the shell, memo windows and chat, and
// runs timed work on a manual scheduler, so a delayed rebuild happens only when a test advances
// the clock.
class OutlineViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestImages::install();
        store.group("1", "A");
        store.group("2", "B");
        x = store.buddy({"10", "x", "", 1, {"1"}});
        y = store.buddy({"11", "y", "", 1, {"1"}});
        z = store.buddy({"12", "z", "", 0, {"2"}});
        x->setTalkAvailable(true);
        y->setTalkAvailable(true);
        source.setShell(&shell);
        source.setMemoWindows(&memos);
        source.setChatManager(&chat);
        source.setScheduler(&clock);
        // Every status list the source posts is kept, so tests can count posts and read the last
        // one.
        source.setStatusListPoster([this](const QVariantMap &list) {
            statusLists.append(list);
            return true;
        });
        source.setMBuddyListView(view.outlineView());
        source.setIsLoginCompleted(true);
        view.resize(260, 300);
        view.show();
        // Waiting until the window is exposed and active lets key clicks and focus checks reach
        // the outline.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        // The forced reload builds the rows and makes the first status-list post.
        source.reloadBuddyData(true);
        // Every group is expanded so each buddy row has a visible rect to click.
        outline()->expandAll();
        paint();
    }
    KCOutlineView *outline() { return view.outlineView(); }
    // repaint() draws at once; tests call it again after changing a buddy's buttons so the drawn
    // row matches.
    void paint() { outline()->viewport()->repaint(); }
    // A buddy row is found by group ID and velaID together.
    QModelIndex row(const char *groupID, const PLBuddyPtr &buddy)
    {
        return source.model()->indexForBuddy(QLatin1String(groupID), buddy->velaID());
    }
    QModelIndex group(const char *groupID) { return source.model()->indexForGroupID(QLatin1String(groupID)); }
    // Splits the row's visible rect into that buddy's button rectangles, so a press can aim at
    // talkRect or orchardRect.
    KCParleyCellGeometry geometry(const QModelIndex &index)
    {
        return source.cell()->geometryForRow(outline()->visualRect(index),
                                             index.data(BuddyListModel::BuddyRole).value<PLBuddyPtr>().get());
    }
    // The context menu event goes straight to the viewport, where the outline's right-click
    // handling receives it.
    void rightClick(const QPoint &pos)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, outline()->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(outline()->viewport(), &event);
    }
    QPoint centre(const QModelIndex &index) { return outline()->visualRect(index).center(); }
    // What a double click delivers: press, release, press, the double click, release.
    void doubleClick(const QPoint &pos)
    {
        QWidget *viewport = outline()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, pos);
        QTest::mousePress(viewport, Qt::LeftButton, {}, pos);
        // Built by hand and sent between the second press and its release, where a double click
        // falls.
        QMouseEvent event(QEvent::MouseButtonDblClick, pos, viewport->mapToGlobal(pos), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, pos);
    }

    BuddyStore store;
    RecordingShell shell;
    RecordingMemoWindows memos;
    parley::test::RecordingChatWindows chat;
    ManualScheduler clock;
    QList<QVariantMap> statusLists;
    BuddyListDataSource source{BuddyListManager::sharedManager()};
    BuddyListView view;
    PLBuddyPtr x, y, z;
};

// The message box follows the buddies' statuses at the list's own pace: a
// burst of updates that changes statuses is one post of the list after the
// rebuild, an update that changes no status (a nickname) posts nothing.
TEST_F(OutlineViewTest, TheMessageBoxHearsStatusChangesOncePerRefresh)
{
    // The single post so far comes from the forced reload; five seconds with no change adds none.
    ASSERT_EQ(statusLists.size(), 1); // the forced reload's
    clock.advance(5000);
    ASSERT_EQ(statusLists.size(), 1);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const auto updated = [&](const PLBuddyPtr &buddy) {
        center.post(QLatin1String(notifications::kBuddyManagerBuddyUpdated), nullptr,
                    {{notifications::kKeyVelaID, buddy->velaID()}});
    };
    // Odd passes set x to 2 and even passes set z to 1; the last pass (4999) is odd, so x ends at
    // 2 and z at 1.
    for (int i = 0; i < 5000; ++i) {
        const PLBuddyPtr &buddy = i % 2 ? x : z;
        buddy->setStatus(i % 2 ? 2 : 1);
        updated(buddy);
    }
    clock.advance(5000);
    // Five thousand updates are coalesced into one post once the clock runs the refresh.
    ASSERT_EQ(statusLists.size(), 2);
    // The post carries every buddy's status, including y, which did not change.
    EXPECT_EQ(statusLists.last(), (QVariantMap{{x->velaID(), 2}, {y->velaID(), 1}, {z->velaID(), 1}}));

    // Only the nickname changes here, so the refresh posts no list.
    y->setNickName(QStringLiteral("new nick"));
    updated(y);
    clock.advance(5000);
    EXPECT_EQ(statusLists.size(), 2);

    y->setStatus(0);
    updated(y);
    clock.advance(5000);
    ASSERT_EQ(statusLists.size(), 3);
    EXPECT_EQ(statusLists.last().value(y->velaID()), QVariant(0));
}

TEST_F(OutlineViewTest, TheMemoGoesToTheBuddyUnderTheRelease)
{
    // A press on x's memo button marks the press as a memo press and selects no row.
    const QPoint memoOfX = geometry(row("1", x)).talkRect.center();
    QTest::mousePress(outline()->viewport(), Qt::LeftButton, {}, memoOfX);
    EXPECT_TRUE(outline()->mClickedTalkIcon());
    EXPECT_TRUE(source.selectedItemsInBuddyListViewItems().isEmpty()); // the press selected nothing
    // The memo goes to y, the buddy under the release, not x, under the press.
    QTest::mouseRelease(outline()->viewport(), Qt::LeftButton, {}, centre(row("1", y)));
    EXPECT_EQ(memos.opened, QList<QStringList>{{y->velaID()}});
    // Released over a group line: no memo.
    QTest::mousePress(outline()->viewport(), Qt::LeftButton, {}, memoOfX);
    // A release over a group row opens no memo, so the count stays at one.
    QTest::mouseRelease(outline()->viewport(), Qt::LeftButton, {}, centre(group("2")));
    EXPECT_EQ(memos.opened.size(), 1);
}

TEST_F(OutlineViewTest, OnlyTheLeftButtonsReleaseSendsTheMemoAndOnlyOnce)
{
    const QPoint memoOfX = geometry(row("1", x)).talkRect.center();
    QTest::mousePress(outline()->viewport(), Qt::LeftButton, {}, memoOfX);
    // Another button let go while the left one is down: no memo yet.
    QTest::mouseRelease(outline()->viewport(), Qt::RightButton, {}, centre(row("1", y)));
    EXPECT_TRUE(memos.opened.isEmpty());
    // The left release sends the memo to x and clears the memo-press flag.
    QTest::mouseRelease(outline()->viewport(), Qt::LeftButton, {}, memoOfX);
    ASSERT_EQ(memos.opened, QList<QStringList>{{x->velaID()}});
    EXPECT_FALSE(outline()->mClickedTalkIcon());
    // Later clicks of other buttons on buddies open nothing.
    for (const Qt::MouseButton button : {Qt::MiddleButton, Qt::RightButton}) {
        // Middle and right clicks, on a row or on the memo button, open no memo afterwards.
        QTest::mouseClick(outline()->viewport(), button, {}, centre(row("1", y)));
        QTest::mouseClick(outline()->viewport(), button, {}, memoOfX);
    }
    EXPECT_EQ(memos.opened.size(), 1);
}

TEST_F(OutlineViewTest, APressOnADisabledButtonDoesNothing)
{
    x->setTalkAvailable(false); // and no home number: both disabled
    paint();
    const KCParleyCellGeometry g = geometry(row("1", x));
    // Pressing either disabled button neither starts a memo press nor selects the row.
    for (const QPoint &pos : {g.talkRect.center(), g.orchardRect.center()}) {
        QTest::mousePress(outline()->viewport(), Qt::LeftButton, {}, pos);
        EXPECT_FALSE(outline()->mClickedTalkIcon());
        QTest::mouseRelease(outline()->viewport(), Qt::LeftButton, {}, pos);
        EXPECT_TRUE(source.selectedItemsInBuddyListViewItems().isEmpty());
    }
    EXPECT_TRUE(memos.opened.isEmpty());
    EXPECT_TRUE(shell.mininooks.isEmpty());
    // A double click there is no row double click either.
    doubleClick(g.talkRect.center());
    EXPECT_TRUE(chat.openedRooms.isEmpty());
}

TEST_F(OutlineViewTest, TheHomeButtonOpensThePageOnThePress)
{
    // An orchard CMN enables the home button; the new-post flag lets the test see that the press
    // clears it.
    x->setOrchardCMN("77");
    x->setOrchardGuestBookHasNewPost(true);
    paint();
    // The home page opens on the press, before any release, and the new-post flag is cleared at
    // the same time.
    QTest::mousePress(outline()->viewport(), Qt::LeftButton, {}, geometry(row("1", x)).orchardRect.center());
    EXPECT_EQ(shell.mininooks, QStringList{x->velaID()});
    EXPECT_FALSE(x->isOrchardGuestBookHasNewPost());
    // Releasing after a home-button press sends no memo.
    QTest::mouseRelease(outline()->viewport(), Qt::LeftButton, {}, geometry(row("1", x)).orchardRect.center());
    EXPECT_TRUE(memos.opened.isEmpty());
}

TEST_F(OutlineViewTest, TheContextMenuSelection)
{
    // The recorder keeps each index it is asked about and returns no menu.
    struct Recorder : KCOutlineViewDelegate {
        QMenu *outlineViewMenuForEvent(KCOutlineView *, const QModelIndex &index) override
        {
            asked.append(index);
            return nullptr;
        }
        QList<QModelIndex> asked;
    } recorder;
    outline()->setOutlineDelegate(&recorder);
    QItemSelectionModel *selection = outline()->selectionModel();
    // x and y are selected first, so the first right click falls on a row that is already
    // selected.
    selection->select(row("1", x), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(row("1", y), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // On one of several selected rows: the selection stays.
    rightClick(centre(row("1", y)));
    EXPECT_EQ(source.selectedBuddyIDList(), (QStringList{x->velaID(), y->velaID()}));
    // On an unselected row: only that row.
    rightClick(centre(row("2", z)));
    EXPECT_EQ(source.selectedBuddyIDList(), QStringList{z->velaID()});
    // On empty space: nothing.
    rightClick(QPoint(10, outline()->viewport()->height() - 5));
    EXPECT_FALSE(source.selectedBuddies().has_value());
    // The delegate is asked once per right click; for empty space it receives an invalid index.
    ASSERT_EQ(recorder.asked.size(), 3);
    EXPECT_EQ(recorder.asked[0], row("1", y));
    EXPECT_FALSE(recorder.asked[2].isValid());
    // Hands the delegate role back to the source.
    outline()->setOutlineDelegate(&source);
}

TEST_F(OutlineViewTest, TheDeleteKeyAsksTheDelegateFirst)
{
    struct Recorder : KCOutlineViewDelegate {
        void outlineViewWillDeleteItem(KCOutlineView *) override { ++asked; }
        int asked = 0;
    } recorder;
    outline()->setOutlineDelegate(&recorder);
    outline()->setFocus();
    QTest::keyClick(outline(), Qt::Key_Delete);
    QTest::keyClick(outline(), Qt::Key_Backspace);
    // Only one of Delete and Backspace reaches the delegate, so the count ends at one.
    EXPECT_EQ(recorder.asked, 1);
    outline()->setOutlineDelegate(&source);
}

TEST_F(OutlineViewTest, ReturnOrTabEndsAGroupRenameWithoutOpeningTheNextEditor)
{
    // Return, Tab and Backtab each end the rename.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Backtab}) {
        SCOPED_TRACE(key);
        outline()->setCurrentIndex(group("1"));
        outline()->edit(group("1"));
        auto *editor = outline()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), QStringLiteral("A")); // the bare name, without the counts
        // The QPointer turns null if the editor is deleted, so the check below accepts an editor
        // that is either deleted or hidden.
        const QPointer<QLineEdit> closing(editor);
        QTest::keyClick(editor, key);
        QCoreApplication::processEvents(); // Return closes the editor through a queued call
        // No editor is left open, none opened on another row.
        EXPECT_TRUE(!closing || closing->isHidden());
        for (const QLineEdit *line : outline()->findChildren<QLineEdit *>())
            EXPECT_TRUE(line->isHidden());
        // Focus returns to the outline once the editor closes.
        EXPECT_TRUE(outline()->hasFocus());
    }
    // A buddy line is never edited.
    outline()->edit(row("1", x));
    for (const QLineEdit *line : outline()->findChildren<QLineEdit *>())
        EXPECT_TRUE(line->isHidden());
}

TEST_F(OutlineViewTest, OpenGroupsStayOpenAcrossRebuildsAndTypeTwoKeepsItsOwn)
{
    // Expansion is saved by group name: with B closed, only A remains.
    outline()->collapse(group("2"));
    EXPECT_EQ(PrefsManager::expandedGroupNames(), QStringList{"A"});
    // A burst of updates rebuilds; A stays open, B closed.
    store.buddies().postBuddyUpdatedNotification(y->velaID());
    // The update only schedules a rebuild; advancing the clock runs it.
    clock.advance(3000);
    EXPECT_TRUE(outline()->isExpanded(group("1")));
    EXPECT_FALSE(outline()->isExpanded(group("2")));
    EXPECT_EQ(PrefsManager::expandedGroupNames(), QStringList{"A"});

    // Type 2 starts with its first group closed and keeps its expansion in a separate list from
    // the group names.
    BuddyListManager::setBuddyListType(2);
    source.reloadBuddyData(true);
    const QModelIndex online = source.model()->index(0, 0);
    EXPECT_FALSE(outline()->isExpanded(online));
    outline()->expand(online);
    // Opening type 2's first group records its name in the online/offline list and leaves the
    // group-name list at A.
    EXPECT_EQ(PrefsManager::expandedGroupNamesForOnlineOffline(), QStringList{QStringLiteral("온라인")});
    EXPECT_EQ(PrefsManager::expandedGroupNames(), QStringList{"A"});

    BuddyListManager::setBuddyListType(0);
    source.reloadBuddyData(true);
    // Back on type 0, A is open and B closed again, as saved before the switch.
    EXPECT_TRUE(outline()->isExpanded(group("1")));
    EXPECT_FALSE(outline()->isExpanded(group("2")));
    BuddyListManager::setBuddyListType(2);
    source.reloadBuddyData(true);
    // Type 2 also gets back its own state: the first group open, the second closed.
    EXPECT_TRUE(outline()->isExpanded(source.model()->index(0, 0)));
    EXPECT_FALSE(outline()->isExpanded(source.model()->index(1, 0)));
}

TEST_F(OutlineViewTest, TheSelectionFollowsItsRowsThroughARebuild)
{
    outline()->selectionModel()->select(row("1", y), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QModelIndex before = row("1", y);
    // Renaming x to zz sorts y ahead of it, so y's row number changes in the rebuild.
    x->setName("zz"); // y now sorts first
    store.buddies().postBuddyUpdatedNotification(x->velaID());
    clock.advance(3000);
    EXPECT_NE(row("1", y).row(), before.row());
    // The selection still names y, even though its row number has changed.
    EXPECT_EQ(source.selectedBuddyIDList(), QStringList{y->velaID()});
}

TEST_F(OutlineViewTest, SelectionsNeverMixGroupsAndBuddies)
{
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, centre(group("1")));
    // Shift-click from group A to buddy z leaves just the group selected.
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(row("2", z)));
    EXPECT_TRUE(source.isSelectedGroupItem());
    EXPECT_EQ(source.selectedItemsInBuddyListViewItems().size(), 1);
    // Its rows, as the current view has them.
    EXPECT_EQ(source.selectedBuddyIDList(), (QStringList{x->velaID(), y->velaID()}));

    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, centre(row("1", x)));
    // Ctrl-clicking group B while buddy x is selected does not add the group; the ctrl-click on z
    // that follows does add z.
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(group("2")));
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(row("2", z)));
    EXPECT_TRUE(source.isSelectedMultiBuddyItems());
    EXPECT_EQ(source.selectedBuddyIDList(), (QStringList{x->velaID(), z->velaID()}));
    // z has status 0, so only x counts as online; group IDs come from the selected buddies'
    // groups.
    EXPECT_EQ(source.selectedOnlineBuddyIDList(), QStringList{x->velaID()});
    EXPECT_EQ(source.groupIDsForselectedBuddies(), (QStringList{"1", "2"}));
}

TEST_F(OutlineViewTest, DoubleClicks)
{
    // Alerts are recorded by key rather than shown.
    parley::test::ScriptedAlerts alerts;
    doubleClick(centre(row("1", x)));
    EXPECT_EQ(chat.openedRooms, QList<QStringList>{{x->velaID()}});
    // z is offline, so the double click opens a memo, not a chat.
    doubleClick(centre(row("2", z)));
    EXPECT_EQ(memos.opened, QList<QStringList>{{z->velaID()}});
    // With our own status at 0, a double click on x raises ChatErrorForOffline and opens no room.
    PLMyInfoManager::sharedManager().setStatus(0);
    doubleClick(centre(row("1", x)));
    EXPECT_EQ(alerts.keys(), QStringList{"ChatErrorForOffline"});
    EXPECT_EQ(chat.openedRooms.size(), 1);
    // Return on the current row is the keyboard's double click.
    PLMyInfoManager::sharedManager().setStatus(1);
    outline()->setCurrentIndex(row("1", y));
    outline()->setFocus();
    QTest::keyClick(outline(), Qt::Key_Return);
    EXPECT_EQ(chat.openedRooms, (QList<QStringList>{{x->velaID()}, {y->velaID()}}));
    // A group opens and closes.
    doubleClick(centre(group("2")));
    EXPECT_FALSE(outline()->isExpanded(group("2")));
    doubleClick(centre(group("2")));
    EXPECT_TRUE(outline()->isExpanded(group("2")));
}

TEST_F(OutlineViewTest, ToolTipsOfRowsAndButtons)
{
    const QModelIndex index = row("1", x);
    const KCParleyCellGeometry g = geometry(index);
    // buttonAt works from the x coordinate within a row; a group row has no buttons at the same x.
    EXPECT_EQ(outline()->buttonAt(index, g.talkRect.left()), BuddyListDecisions::RowButton::Talk);
    EXPECT_EQ(outline()->buttonAt(index, g.orchardRect.left()), BuddyListDecisions::RowButton::Orchard);
    EXPECT_EQ(outline()->buttonAt(group("1"), g.talkRect.left()), BuddyListDecisions::RowButton::None);
    EXPECT_EQ(source.outlineViewToolTip(outline(), index, BuddyListDecisions::RowButton::Talk),
              KCLocalizedString("ToolTipTalkMemo"));
    // Over no button, the tooltip is the shown name followed by the localized status word in
    // brackets.
    EXPECT_EQ(source.outlineViewToolTip(outline(), index, BuddyListDecisions::RowButton::None),
              QStringLiteral("x (%1)").arg(KCLocalizedString("Online")));
    // Group rows have no tooltip.
    EXPECT_TRUE(source.outlineViewToolTip(outline(), group("1"), BuddyListDecisions::RowButton::None).isEmpty());
}

// A row and its tooltips join the peer's name, nickname and ID with our own
// brackets and words: each of the peer's texts sits in an isolate of its
// own, so that an override in the name reorders neither the nickname nor
// the brackets, nor the rest of the tooltip.
TEST_F(OutlineViewTest, RowsAndToolTipsIsolateEachOfThePeersTexts)
{
    // The name begins with a direction override character, the case that the comment above
    // describes.
    const QString name = QStringLiteral("\u202Eevil");
    const QString nick = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    const PLBuddyPtr w = store.buddy({"13", "\u202Eevil", "\u05E9\u05DC\u05D5\u05DD", 1, {"1"}});
    // The name-and-nickname style makes the row join both of the peer's texts with brackets.
    BuddyString::setBuddyStringType(QLatin1String(BuddyString::kShowAsNameNickName));
    source.reloadBuddyData(true);
    outline()->expandAll();
    const QModelIndex index = row("1", w);
    ASSERT_TRUE(index.isValid());
    // Each peer text passes through shownName on its own, and our brackets stay outside them.
    const QString shown = PLPeerText::shownName(name) + QStringLiteral(" (") + PLPeerText::shownName(nick)
                          + QLatin1Char(')');
    EXPECT_EQ(index.data(Qt::DisplayRole).toString(), shown);
    EXPECT_EQ(source.outlineViewToolTip(outline(), index, BuddyListDecisions::RowButton::None),
              QStringLiteral("%1 (%2)").arg(shown, KCLocalizedString("Online")));
    // The home-button tooltip carries the name in its isolated form, too.
    EXPECT_TRUE(source.outlineViewToolTip(outline(), index, BuddyListDecisions::RowButton::Orchard)
                    .contains(PLPeerText::shownName(name)));
    // Plain names stay as they are.
    EXPECT_EQ(row("1", x).data(Qt::DisplayRole).toString(), QStringLiteral("x"));
}

TEST_F(OutlineViewTest, GroupTitlesCountTheirBuddies)
{
    // Titles count online over total: A has two online out of two; B has none online, since z is
    // offline, out of one.
    EXPECT_EQ(group("1").data().toString(), QStringLiteral("A (2/2)"));
    EXPECT_EQ(group("2").data().toString(), QStringLiteral("B (0/1)"));
    // Type 1 shows a single count and no offline rows: B reads 0 and has no rows, yet can still be
    // opened.
    BuddyListManager::setBuddyListType(1);
    source.reloadBuddyData(true);
    EXPECT_EQ(group("2").data().toString(), QStringLiteral("B (0)"));
    EXPECT_TRUE(source.model()->hasChildren(group("2"))); // an empty group can still be opened
    EXPECT_EQ(source.model()->rowCount(group("2")), 0);
}

TEST(BuddyTabViewTest, TabUnderAPoint)
{
    struct Case {
        qreal x;
        int tab;
    };
    // Width 200 gives each tab 100: x below 100 is tab 0, 100 and above is tab 1, and -5 and 250
    // clamp to 0 and 1.
    const Case cases[] = {{-5, 0}, {0, 0}, {99.9, 0}, {100, 1}, {199, 1}, {200, 1}, {250, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(BuddyTabView::tabForX(c.x, 200), c.tab) << c.x;
}

TEST(BuddyTabViewTest, PressesAndDragsStayWithinTheTwoTabs)
{
    TestImages::install();
    QWidget content;
    QWidget add, search;
    BuddyTabView bar;
    bar.setAddBuddyView(&add);
    bar.setSearchBuddyView(&search);
    bar.setContentView(&content);
    bar.resize(200, BuddyTabView::kBarHeight);
    bar.show();
    // A press on the very right edge is tab 1, never beyond.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(199, 10));
    EXPECT_EQ(bar.selectedTab(), 1);
    EXPECT_TRUE(bar.isDragging());
    // Dragging past the right edge keeps tab 1; dragging past the left edge selects tab 0.
    QMouseEvent drag(QEvent::MouseMove, QPointF(260, 10), bar.mapToGlobal(QPointF(260, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &drag);
    EXPECT_EQ(bar.selectedTab(), 1);
    QMouseEvent back(QEvent::MouseMove, QPointF(-30, 10), bar.mapToGlobal(QPointF(-30, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &back);
    EXPECT_EQ(bar.selectedTab(), 0);
    // Pressed: the chosen tab's background is the pressed one and its icon darker.
    QImage pressed = bar.grab().toImage();
    EXPECT_EQ(pressed.pixelColor(10, 12), TestImages::colourOf("middle_bar_down"));
    EXPECT_EQ(pressed.pixelColor(110, 12), TestImages::colourOf("middle_bar_normal"));
    // The pressed icon at x = 50 is darker than the plain icon colour.
    EXPECT_LT(qGray(pressed.pixel(50, 12)), qGray(TestImages::colourOf("18x18_buddyAdd").rgb()));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(-30, 10));
    EXPECT_FALSE(bar.isDragging());
    // Arrow keys switch tabs: tab 1 hides the add view, and tab 0 shows it again inside the
    // content view.
    QTest::keyClick(&bar, Qt::Key_Right);
    EXPECT_EQ(bar.selectedTab(), 1);
    EXPECT_TRUE(add.isHidden());
    QTest::keyClick(&bar, Qt::Key_Left);
    EXPECT_EQ(bar.selectedTab(), 0);
    EXPECT_EQ(add.parentWidget(), &content);
    EXPECT_FALSE(add.isHidden());
    // Drawn bottom-up: the icons sit 5 above the bar's bottom edge.
    const QImage released = bar.grab().toImage();
    // A pixel 6 above the bottom is icon, and 4 above is bar background, so the icon's bottom edge
    // sits 5 above the bar's bottom edge.
    EXPECT_EQ(released.pixelColor(50, BuddyTabView::kBarHeight - 6), TestImages::colourOf("18x18_buddyAdd"));
    EXPECT_EQ(released.pixelColor(50, BuddyTabView::kBarHeight - 4), TestImages::colourOf("middle_bar_selected"));
}

} // namespace
} // namespace buddylist::test
