// The buddy list's commands on a real outline: removing (one group with and
// without the block option, several groups, several buddies, display type 2,
// the Delete key), blocking, the move and copy sub-menus, the group rules,
// the status items, chat and the context menus, against a recording session,
// a recording shell and scripted alerts.
#include "BuddyDialogDoubles.h"
#include "BuddyListFixture.h"

#include "BuddyList/BuddyGroupActions.h"
#include "BuddyList/BuddyListActions.h"
#include "BuddyList/BuddyListDataSource.h"
#include "BuddyList/BuddyListMenus.h"
#include "BuddyList/BuddyListView.h"
#include "BuddyList/BuddyString.h"
#include "BuddyList/GroupNameSheet.h"
#include "BuddyList/KCOutlineView.h"
#include "ScriptedAlerts.h"
#include "UserDefaults.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace buddydialogs::test {
namespace {

using buddylist::test::BuddyStore;
using buddylist::test::RecordingShell;
using buddylist::test::TestImages;
using parley::test::ScriptedAlerts;

using parley::localized::text;

// Fixture with five groups and four buddies, shown in a real outline view. The groups are Alpha,
// beta, the catch-all, an empty one and R&D. The list actions, the group actions and the menus all
// share one data source, one recording session and one recording shell. The scripted alerts answer
// each question in the order it was queued and record every alert they show.
class BuddyListCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestImages::install();
        // Group IDs are strings. Helpers such as row() and group() find rows by these IDs, never
        // by position.
        store.group("1", "Alpha");
        store.group("2", "beta");
        // Group 3 takes the localized catch-all name; the rename and remove tests expect every
        // change to it to be refused.
        store.group("3", text("EtcGroupName"));
        // Group 4 never gets a buddy. The remove-group rules and the Delete-key test rely on it
        // being empty.
        store.group("4", "Empty");
        // The ampersand makes the menus double it ("R&&D"), so Qt shows it as text instead of a
        // mnemonic.
        store.group("5", "R&D");
        // Xavier is only in Alpha, so removing him offers the block option and takes him off the
        // list.
        x = store.buddy({"10", "Xavier", "", 1, {"1"}});
        // Yuna is in Alpha and beta, so removing her from one group sends removeBuddies for that
        // group only.
        y = store.buddy({"11", "Yuna", "", 1, {"1", "2"}});
        // Zed's fourth field is 0, where the others have 1. The chat test relies on Zed being the
        // one buddy left out as offline.
        z = store.buddy({"12", "Zed", "", 0, {"2"}});
        // Won alone carries a flags string; the block test relies on it for the Unblock case.
        w = store.buddy({"13", "Won", "", 1, {"5"}, "1010"});
        // The source is wired to its shell, its view and a completed login before the reload below
        // fills the outline.
        source.setShell(&listShell);
        source.setMBuddyListView(view.outlineView());
        source.setIsLoginCompleted(true);
        view.resize(260, 400);
        view.show();
        source.reloadBuddyData(true);
        // Every group is expanded so its buddy rows exist in the view when the Delete-key tests
        // act on it.
        view.outlineView()->expandAll();
        actions.setChatManager(&chat);
        // Clearing the don't-show key makes every test start out being asked before a block.
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(BuddyListActions::kBlockDontShowKey));
    }
    void TearDown() override
    {
        // Both keys are cleared because the block test ticks the box and setDisplayType changes
        // the display type; otherwise later tests would inherit that state.
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(BuddyListActions::kBlockDontShowKey));
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(BuddyListManager::kDisplayBuddyTypeKey));
    }

    // A buddy has one row per group it is in, so the group ID picks the row. For example, row("2",
    // y) is Yuna under beta.
    QModelIndex row(const char *groupID, const PLBuddyPtr &buddy)
    {
        return source.model()->indexForBuddy(QLatin1String(groupID), buddy->velaID());
    }
    QModelIndex group(const char *groupID) { return source.model()->indexForGroupID(QLatin1String(groupID)); }
    // ClearAndSelect with Rows replaces any earlier selection with whole rows; an empty list
    // clears it.
    void select(const QList<QModelIndex> &indexes)
    {
        QItemSelection selection;
        for (const QModelIndex &index : indexes)
            selection.select(index, index);
        view.outlineView()->selectionModel()->select(selection,
                                                     QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Changing the type rebuilds the outline, so the data is reloaded and expanded again. With
    // type 2, the tests find the group of online buddies at top-level row 0.
    void setDisplayType(int type)
    {
        BuddyListManager::setBuddyListType(type);
        source.reloadBuddyData(true);
        view.outlineView()->expandAll();
    }
    // Finds a menu item by its BuddyMenuAction, not by its text, since the text is localized.
    // Returns nullptr when no item matches.
    static QAction *item(QMenu *menu, BuddyMenuAction action)
    {
        for (QAction *a : menu->actions())
            if (BuddyListMenus::actionOf(a) == action)
                return a;
        return nullptr;
    }
    static QString record(const char *cmn, const char *from, const char *target = nullptr)
    {
        QVariantMap r{{"buddyCMN", QLatin1String(cmn)},
                      {"buddyID", QLatin1String(cmn) + QStringLiteral("@parley.test")},
                      {"fromGID", QLatin1String(from)}};
        if (target)
            r.insert(QStringLiteral("targetGID"), QLatin1String(target));
        return RecordingSession::json({r});
    }

    BuddyStore store;
    BuddyListDataSource source;
    BuddyListView view;
    // The data source's shell; the actions and menus record into the separate shell field below.
    RecordingShell listShell;
    RecordingSession session;
    RecordingActionsShell shell;
    RecordingChat chat;
    // Members are built in declaration order, so source, session and shell already exist when
    // these three are constructed from them.
    BuddyListActions actions{source, session, shell};
    BuddyGroupActions groups{source, session, shell};
    BuddyListMenus menus{source, session, shell, actions, groups};
    // answer() queues the reply for the next alert; shown and keys() tell what was asked.
    ScriptedAlerts alerts;
    PLBuddyPtr x, y, z, w;
};

// One case of removing Xavier from his only group. button is the index of the button pressed, -1
// for closing the alert, and checked is the block box. calls are the expected session calls, and
// removedLocally tells whether the store drops him from Alpha.
struct OneGroupCase {
    const char *name;
    int button;
    bool checked;
    QStringList calls;
    bool removedLocally;
};

class RemoveFromOneGroup : public BuddyListCommandsTest, public ::testing::WithParamInterface<OneGroupCase> {};

TEST_P(RemoveFromOneGroup, AsksWithTheBlockOption)
{
    select({row("1", x)});
    // The checkbox state is scripted along with the button; the alert itself must still open
    // unticked.
    alerts.answer(GetParam().button, GetParam().checked);
    actions.removeBuddyAction();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].checkBoxText, text("BuddyBlockOption"));
    EXPECT_FALSE(alerts.shown[0].checkBoxChecked);
    EXPECT_EQ(alerts.shown[0].message, text("BuddyRemoveMessage").arg(QStringLiteral("Xavier"), x->velaID()));
    // Leaving the last group uses removeFlag on the FL list. With the box ticked, the block comes
    // first.
    EXPECT_EQ(session.calls, GetParam().calls) << GetParam().name;
    // Checks the store itself, not just the session: cancelling or closing must leave Xavier in
    // Alpha.
    EXPECT_EQ(!store.buddies().groupForID(QStringLiteral("1"))->containsBuddy(x), GetParam().removedLocally);
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, RemoveFromOneGroup,
    ::testing::Values(OneGroupCase{"ok", 0, false, {"removeFlag 10@parley.test FL"}, true},
                      OneGroupCase{"ok and block", 0, true, {"block 10@parley.test", "removeFlag 10@parley.test FL"}, true},
                      OneGroupCase{"cancel", 1, true, {}, false},
                      OneGroupCase{"closed", -1, false, {}, false}),
    [](const auto &info) {
        // gtest accepts only letters, digits and underscores in test names, so "ok and block"
        // becomes "ok_and_block".
        std::string n = info.param.name;
        for (char &c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST_F(BuddyListCommandsTest, ABuddyInSeveralGroupsLeavesOnlyTheGroupItWasSelectedIn)
{
    // Yuna is selected under beta, so only beta loses her.
    select({row("2", y)});
    alerts.answer(0);
    actions.removeBuddyAction();
    ASSERT_EQ(alerts.shown.size(), 1u);
    // No block option here, because she stays on the list through Alpha.
    EXPECT_TRUE(alerts.shown[0].checkBoxText.isEmpty());
    // removeBuddies with fromGID 2, not removeFlag, since she is still in another group.
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("removeBuddies ") + record("11", "2")});
    // Cancel sends nothing.
    session.calls.clear();
    alerts.answer(1);
    actions.removeBuddyAction();
    EXPECT_TRUE(session.calls.isEmpty());
}

TEST_F(BuddyListCommandsTest, SeveralBuddiesAreAskedOnceThenEachLeavesListOrGroup)
{
    // Both rows are under Alpha, but only Xavier has no other group.
    select({row("1", x), row("1", y)});
    alerts.answer(0);
    actions.removeBuddyAction();
    ASSERT_EQ(alerts.shown.size(), 1u);
    // A single question with the count, not one per buddy.
    EXPECT_EQ(alerts.shown[0].message, text("BuddysRemoveMessage").arg(2));
    // Calls follow the selection order: Xavier leaves the list, and Yuna leaves Alpha only.
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("removeFlag 10@parley.test FL"),
                                          QStringLiteral("removeBuddies ") + record("11", "1")}));
}

TEST_F(BuddyListCommandsTest, DisplayTypeTwoTakesBuddiesOffTheListWithoutAsking)
{
    setDisplayType(2);
    // In display type 2 the first top-level row is a group holding the online buddies; the
    // assertion below checks it is a group.
    const QModelIndex online = source.model()->index(0, 0);
    ASSERT_TRUE(source.model()->isGroup(online));
    QList<QModelIndex> rows;
    for (int i = 0; i < source.model()->rowCount(online); ++i)
        rows << source.model()->index(i, 0, online);
    // Xavier, Yuna and Won, the three buddies with 1 in their fourth field.
    ASSERT_EQ(rows.size(), 3);
    select(rows);
    actions.removeBuddyAction();
    EXPECT_TRUE(alerts.shown.empty());
    // Each row leaves the list outright, since this view has no real group to leave.
    EXPECT_EQ(session.calls.size(), 3);
    for (const QString &call : std::as_const(session.calls))
        EXPECT_TRUE(call.startsWith(QStringLiteral("removeFlag ")) && call.endsWith(QStringLiteral(" FL"))) << call.toStdString();
}

TEST_F(BuddyListCommandsTest, TheDeleteKeyLeavesADisplayTypeTwoGroupAlone)
{
    setDisplayType(2);
    select({source.model()->index(0, 0)});
    // The Delete key reaches the action through the outline view itself.
    QTest::keyClick(view.outlineView(), Qt::Key_Delete);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(session.calls.isEmpty());
}

TEST_F(BuddyListCommandsTest, TheDeleteKeyOnAGroupAsksForAllItsRows)
{
    // Alpha holds Xavier and Yuna, so the question counts 2 rows; answer 1 cancels, and nothing is
    // sent.
    select({group("1")});
    alerts.answer(1);
    QTest::keyClick(view.outlineView(), Qt::Key_Delete);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].message, text("BuddysRemoveMessage").arg(2));
    EXPECT_TRUE(session.calls.isEmpty());
    // An empty group: nothing to ask.
    select({group("4")});
    QTest::keyClick(view.outlineView(), Qt::Key_Delete);
    // Still one alert: deleting an empty group asks nothing.
    EXPECT_EQ(alerts.shown.size(), 1u);
}

// The menu items that name the selected buddy set the peer's name apart, as
// its row does: an override in the name turned the ID, the nickname and
// the words after it around.
TEST_F(BuddyListCommandsTest, TheItemsNamingTheBuddySetItsNameApart)
{
    x->setName(QStringLiteral("\u202Eevil"));
    select({row("1", x)});
    menus.validateMenu(menus.buddyMenu());
    // The name is wrapped in first-strong isolate and pop directional isolate, so the override
    // cannot reach the ID that follows.
    const QString name = QStringLiteral("\u2068\u202Eevil\u2069");
    EXPECT_EQ(item(menus.buddyMenu(), BuddyMenuAction::BuddyName)->text(),
              name + QStringLiteral(" (10@parley.test)"));
    // The profile item builds its title from BuddyString's shown string, which carries the same
    // isolated name.
    EXPECT_EQ(item(menus.buddyMenu(), BuddyMenuAction::BuddyProfile)->text(),
              text("ShowBuddyProfile").arg(BuddyString::shownStringWithBuddy(*x)));
    EXPECT_TRUE(item(menus.buddyMenu(), BuddyMenuAction::BuddyProfile)->text().contains(name));
}

TEST_F(BuddyListCommandsTest, BlockFollowsTheBlockedFlagAndAsksOnceWhenTold)
{
    // Neither allowed nor blocked: the item says Block and blocks.
    x->setBuddyFlags(QStringLiteral("1000"));
    select({row("1", x)});
    menus.validateMenu(menus.buddyMenu());
    EXPECT_EQ(item(menus.buddyMenu(), BuddyMenuAction::BlockUnblockBuddy)->text(), text("BlockBuddy"));
    // OK with the don't-show box ticked; this also stores the answer for the later calls.
    alerts.answer(0, true);
    actions.blockUnblockBuddyAction();
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].checkBoxText, text("DontShowMe"));
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("block 10@parley.test")});
    // The box was ticked: no more questions, for a group either.
    select({group("2")});
    // Blocking beta blocks each of its buddies, Yuna and Zed, without a new question.
    actions.blockGroupAction();
    EXPECT_EQ(alerts.shown.size(), 1u);
    // mid(1) skips Xavier's block from the first step.
    EXPECT_EQ(session.calls.mid(1), (QStringList{QStringLiteral("block 11@parley.test"), QStringLiteral("block 12@parley.test")}));

    // A blocked buddy: the item says Unblock and unblocks at once.
    session.calls.clear();
    select({row("5", w)});
    menus.validateMenu(menus.buddyMenu());
    EXPECT_EQ(item(menus.buddyMenu(), BuddyMenuAction::BlockUnblockBuddy)->text(), text("UnblockBuddy"));
    // Unblocking asks nothing: the alert count stays at one.
    actions.blockUnblockBuddyAction();
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("unblock 13@parley.test")});
    EXPECT_EQ(alerts.shown.size(), 1u);
}

TEST_F(BuddyListCommandsTest, BlockIsAskedEveryTimeUntilTheBoxIsTicked)
{
    select({row("1", x)});
    // Cancelling the first question sends nothing.
    alerts.answer(1);
    actions.blockUnblockBuddyAction();
    alerts.answer(0, false);
    actions.blockUnblockBuddyAction();
    alerts.answer(0, false);
    actions.blockUnblockBuddyAction();
    // Each try asks, because the box is never ticked, and only the two OKs send a block.
    EXPECT_EQ(alerts.shown.size(), 3u);
    EXPECT_EQ(session.calls, (QStringList{QStringLiteral("block 10@parley.test"), QStringLiteral("block 10@parley.test")}));
}

TEST_F(BuddyListCommandsTest, MoveAndCopyOfferEveryOtherGroupByIDAndName)
{
    // Selects rows in Alpha and beta, so both groups drop out of the destinations.
    select({row("1", x), row("2", z)});
    menus.validateMenu(menus.buddyMenu());
    QAction *move = item(menus.buddyMenu(), BuddyMenuAction::MoveBuddy);
    ASSERT_TRUE(move->isEnabled());
    QStringList titles;
    QStringList ids;
    for (QAction *a : move->menu()->actions()) {
        titles << a->text();
        // Each sub-menu item holds its group ID as data, so the call does not depend on the shown
        // title.
        ids << a->data().toString();
    }
    // Neither Alpha nor beta; sorted without case; "&" doubled; IDs as data.
    QStringList expected{"Empty", "R&&D", text("EtcGroupName")};
    // The expected list is sorted the same way because the localized catch-all name has no fixed
    // place.
    std::sort(expected.begin(), expected.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    EXPECT_EQ(titles, expected);
    EXPECT_FALSE(ids.contains(QStringLiteral("1")));
    EXPECT_FALSE(ids.contains(QStringLiteral("2")));
    // R&D is located by title, and its data must be group ID 5.
    const qsizetype rnd = titles.indexOf(QStringLiteral("R&&D"));
    ASSERT_GE(rnd, 0);
    EXPECT_EQ(ids[rnd], QStringLiteral("5"));

    // Copy keeps the selection; move clears it.
    QAction *copyTo = item(menus.buddyMenu(), BuddyMenuAction::CopyBuddy)->menu()->actions().at(int(rnd));
    copyTo->trigger();
    // One copy call holds both buddies, each with the group it was selected in as fromGID and 5 as
    // targetGID.
    EXPECT_EQ(session.calls.value(0), QStringLiteral("copy ") + RecordingSession::json(
        {QVariantMap{{"buddyCMN", "10"}, {"buddyID", "10@parley.test"}, {"fromGID", "1"}, {"targetGID", "5"}},
         QVariantMap{{"buddyCMN", "12"}, {"buddyID", "12@parley.test"}, {"fromGID", "2"}, {"targetGID", "5"}}}));
    EXPECT_EQ(source.selectedBuddyIDList().size(), 2);
    move->menu()->actions().at(int(rnd))->trigger();
    EXPECT_TRUE(session.calls.value(1).startsWith(QStringLiteral("move ")));
    // After a move the selected rows no longer exist, and the selection is empty.
    EXPECT_TRUE(source.selectedBuddyIDList().isEmpty());
}

TEST_F(BuddyListCommandsTest, AddingAGroupRefusesBlankAndTakenNames)
{
    GroupNameSheet *sheet = groups.addGroupAction();
    ASSERT_TRUE(sheet);
    // A name of only spaces keeps the sheet open, with no alert and no call.
    sheet->field()->setText(QStringLiteral("   "));
    sheet->okButton()->click();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(session.calls.isEmpty());
    sheet->field()->setText(QStringLiteral("Alpha"));
    sheet->okButton()->click();
    // A taken name shows exactly one error alert, so the blank name above showed none.
    EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("GroupNameErrorMessage")});
    EXPECT_TRUE(session.calls.isEmpty());
    // Names differ by case: another group.
    groups.sheetDidEnd(QStringLiteral("alpha"), nullptr);
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("addGroup alpha")});
}

TEST_F(BuddyListCommandsTest, RenamingInPlaceRefusesBlankTakenAndCatchAllNames)
{
    const PLGroupPtr alpha = store.buddies().groupForID(QStringLiteral("1"));
    // An empty name, a blank name or the unchanged name is refused without an alert.
    EXPECT_FALSE(groups.renameGroupInPlace(alpha, QString()));
    EXPECT_FALSE(groups.renameGroupInPlace(alpha, QStringLiteral("  ")));
    EXPECT_FALSE(groups.renameGroupInPlace(alpha, QStringLiteral("Alpha")));
    EXPECT_TRUE(alerts.shown.empty());
    // beta belongs to group 2, so it is refused with the name error.
    EXPECT_FALSE(groups.renameGroupInPlace(alpha, QStringLiteral("beta")));
    EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("GroupNameErrorMessage")});
    // The catch-all group refuses any new name, with its own message.
    EXPECT_FALSE(groups.renameGroupInPlace(store.buddies().groupForID(QStringLiteral("3")), QStringLiteral("Misc")));
    EXPECT_EQ(alerts.keys().last(), QStringLiteral("EtcGroupRenameErrorMessage"));
    EXPECT_TRUE(session.calls.isEmpty());
    // Only a valid name sends renameGroup with the group ID and the new name.
    EXPECT_TRUE(groups.renameGroupInPlace(alpha, QStringLiteral("Friends")));
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("renameGroup 1 Friends")});
}

TEST_F(BuddyListCommandsTest, TheRenameSheetStartsWithTheNameAndKeepsTheCatchAllGroup)
{
    select({group("3")});
    // For the catch-all group no sheet opens; only the alert is shown.
    EXPECT_EQ(groups.renameGroupAction(), nullptr);
    EXPECT_EQ(alerts.keys(), QStringList{QStringLiteral("EtcGroupRenameErrorMessage")});
    select({group("1")});
    GroupNameSheet *sheet = groups.renameGroupAction();
    ASSERT_TRUE(sheet);
    // The sheet opens filled with the current name.
    EXPECT_EQ(sheet->field()->text(), QStringLiteral("Alpha"));
    sheet->field()->setText(QStringLiteral("Friends"));
    sheet->okButton()->click();
    EXPECT_EQ(session.calls, QStringList{QStringLiteral("renameGroup 1 Friends")});
}

// groupID is the group to remove, alertKey is the single alert expected, and answer is the button
// pressed.
struct RemoveGroupCase {
    const char *name;
    const char *groupID;
    const char *alertKey;
    int answer;
    QStringList calls;
};

class RemoveGroup : public BuddyListCommandsTest, public ::testing::WithParamInterface<RemoveGroupCase> {};

TEST_P(RemoveGroup, Rules)
{
    select({group(GetParam().groupID)});
    alerts.answer(GetParam().answer);
    groups.removeGroupAction();
    EXPECT_EQ(alerts.keys(), QStringList{QLatin1String(GetParam().alertKey)}) << GetParam().name;
    EXPECT_EQ(session.calls, GetParam().calls) << GetParam().name;
}

// The question names the group it removes, as typed, in both languages.
TEST_F(BuddyListCommandsTest, RemovingAGroupAsksNamingIt)
{
    for (const char *language : {"ko", "en"}) {
        SCOPED_TRACE(language);
        // Switches the language through the AppleLanguages default, so the message is localized
        // again in each pass.
        UserDefaults::standardUserDefaults().setObject(QStringList{QLatin1String(language)},
                                                       QStringLiteral("AppleLanguages"));
        alerts.shown.clear();
        select({group("4")});
        alerts.answer(1);
        groups.removeGroupAction();
        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_TRUE(alerts.shown.front().message.contains(QStringLiteral("Empty")))
            << alerts.shown.front().message.toStdString();
        // No placeholder may be left unfilled in either language.
        EXPECT_FALSE(alerts.shown.front().message.contains(QLatin1Char('%')));
    }
    // Leaves the language list at ko once the loop is done.
    UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("ko")}, QStringLiteral("AppleLanguages"));
}

INSTANTIATE_TEST_SUITE_P(
    BuddyList, RemoveGroup,
    ::testing::Values(RemoveGroupCase{"catch-all", "3", "EtcGroupRemoveErrorMessage", 0, {}},
                      RemoveGroupCase{"not empty", "1", "ExistBuddyGroupRemoveErrorMessage", 0, {}},
                      RemoveGroupCase{"empty ok", "4", "GroupRemoveMessage", 0, {"removeGroup 4"}},
                      RemoveGroupCase{"empty cancel", "4", "GroupRemoveMessage", 1, {}}),
    [](const auto &info) {
        std::string n = info.param.name;
        for (char &c : n)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return n;
    });

TEST_F(BuddyListCommandsTest, StatusItemsSetTheTitleAsTheUsersChoice)
{
    QMenu buddies;
    QMenu viewMenu;
    // The status sub-menu is found by its object name inside the filled Buddies menu.
    menus.fillMainMenus(&buddies, &viewMenu);
    QMenu *status = buddies.findChild<QMenu *>(QStringLiteral("statusMenu"));
    ASSERT_TRUE(status);
    // The shell reports Busy, and Busy's tag 2 is the only checked item.
    shell.status = QStringLiteral("Busy");
    menus.validateMenu(status);
    ASSERT_EQ(status->actions().size(), 6);
    for (int tag = 0; tag < 6; ++tag)
        EXPECT_EQ(status->actions()[tag]->isChecked(), tag == 2) << tag;
    EXPECT_EQ(status->actions()[1]->text(), text("Away"));
    // Triggering tag 1 passes the shown, localized title to the shell.
    status->actions()[1]->trigger();
    // The status view knows its entries by their shown titles, not by the keys.
    EXPECT_EQ(shell.calls, QStringList{QStringLiteral("setStatusTitle %1 selected").arg(text("Away"))});
}

TEST_F(BuddyListCommandsTest, SignedOutEveryItemIsOff)
{
    // With a buddy selected, every item of all three menus still turns off once signed out.
    session.loggedIn = false;
    select({row("1", x)});
    for (QMenu *menu : {menus.buddyMenu(), menus.groupMenu(), menus.optionMenu()}) {
        menus.validateMenu(menu);
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) {
                EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
            }
    }
}

TEST_F(BuddyListCommandsTest, TheMenuOfARightClickDependsOnTheRow)
{
    EXPECT_EQ(menus.menuForIndex(row("1", x)), menus.buddyMenu());
    EXPECT_EQ(menus.menuForIndex(group("1")), menus.groupMenu());
    // An invalid index, a click on no row, gets the options menu.
    EXPECT_EQ(menus.menuForIndex(QModelIndex()), menus.optionMenu());
    setDisplayType(2);
    // In display type 2 the online group's row gets no menu at all.
    EXPECT_EQ(menus.menuForIndex(source.model()->index(0, 0)), nullptr);
}

TEST_F(BuddyListCommandsTest, ChatOpensTheOnlineBuddiesOrThePanel)
{
    select({row("1", x), row("2", z)});
    // Zed is offline, so only Xavier's room opens.
    actions.chatAction();
    EXPECT_EQ(chat.calls, QStringList{QStringLiteral("openChatRoom 10@parley.test")});
    select({row("2", z)});
    // With only offline buddies selected, the invite panel opens for online buddies instead.
    actions.chatAction();
    EXPECT_EQ(shell.calls, QStringList{QStringLiteral("invitePanel online=1")});
    ASSERT_TRUE(shell.panelDidEnd);
    // Ending the panel with no buddy opens nothing; ending it with one opens that buddy's room.
    shell.panelDidEnd({});
    shell.panelDidEnd({QStringLiteral("11@parley.test")});
    EXPECT_EQ(chat.calls.last(), QStringLiteral("openChatRoom 11@parley.test"));
    EXPECT_EQ(chat.calls.size(), 2);
    // Appearing offline: the alert and nothing else.
    PLMyInfoManager::sharedManager().setStatus(0);
    actions.chatAction();
    actions.sendFileAction();
    EXPECT_EQ(alerts.keys(), (QStringList{QStringLiteral("ChatErrorForOffline"), QStringLiteral("FileErrorForOffline")}));
    EXPECT_EQ(chat.calls.size(), 2);
}

TEST_F(BuddyListCommandsTest, SaveChatReportsSavedOnlyWhenALogWentToTheQueue)
{
    // Each case sets whether a chat window has something to save and whether a log was queued. It
    // then gives the expected shell calls and alerts.
    const struct
    {
        const char *name;
        bool chatToSave;
        bool saved;
        QStringList calls;
        QStringList alerts;
    } cases[] = {
        {"no chat window", false, false, {}, {}},
        {"nothing to save", true, false, {QStringLiteral("saveChat")}, {}},
        {"a log saved", true, true, {QStringLiteral("saveChat")}, {QStringLiteral("ChatTextSaveAlert")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Recordings are cleared per case, so each case checks only its own calls and alerts.
        shell.calls.clear();
        alerts.shown.clear();
        shell.chatToSave = c.chatToSave;
        shell.chatSaved = c.saved;
        actions.saveChatAction();
        EXPECT_EQ(shell.calls, c.calls);
        EXPECT_EQ(alerts.keys(), c.alerts);
    }
}

} // namespace
} // namespace buddydialogs::test
