// Group titles, in-place renaming, tooltips, the double click and the
// selection rules, as tables.

#include "BuddyListFixture.h"

#include "BuddyList/BuddyListDecisions.h"


namespace buddylist::test {
namespace {

using namespace BuddyListDecisions;

// The BuddyStore gives each test an empty buddy manager and default settings, which DoubleClick
// and ToolTips need when they create buddies.
class BuddyListDecisionsTest : public ::testing::Test {
protected:
    BuddyStore store;
};

TEST_F(BuddyListDecisionsTest, GroupTitles)
{
    // Type 0 shows online over total; type 1 shows the second count alone, as the "%2" case with 1
    // and 2 giving "(2)" proves.
    EXPECT_EQ(groupTitle(0, "Friends", 3, 7), QStringLiteral("Friends (3/7)"));
    EXPECT_EQ(groupTitle(1, "Friends", 3, 3), QStringLiteral("Friends (3)"));
    EXPECT_EQ(groupTitle(2, QStringLiteral("온라인"), 4, 4), QStringLiteral("온라인 (4)"));
    // A name is the server's text, never a format.
    EXPECT_EQ(groupTitle(0, "50%2 %1", 1, 2), QStringLiteral("50%2 %1 (1/2)"));
    EXPECT_EQ(groupTitle(1, "%2", 1, 2), QStringLiteral("%2 (2)"));
}

TEST_F(BuddyListDecisionsTest, WhichGroupsMayBeRenamedInPlace)
{
    struct Case {
        int type;
        const char *id;
        const char *name;
        bool editable;
    };
    // Types 0 and 1 allow renaming and type 2 does not; even at type 0, a group with an empty ID
    // and the ID "2" group named 기타 are refused.
    const Case cases[] = {{0, "1", "Friends", true}, {1, "1", "Friends", true}, {2, "1", "Friends", false},
                          {0, "", "Friends", false}, {0, "2", "기타", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canEditGroup(c.type, PLGroup(QLatin1String(c.id), QString::fromUtf8(c.name))), c.editable);
    }
}

TEST_F(BuddyListDecisionsTest, DoubleClick)
{
    // Neither buddy is in a group; status 2 is the online case and status 0 the offline one.
    const PLBuddyPtr online = store.buddy({"1", "On", "", 2, {}});
    const PLBuddyPtr offline = store.buddy({"2", "Off", "", 0, {}});
    struct Case {
        const char *what;
        bool isGroup;
        bool expanded;
        const PLBuddy *buddy;
        int myStatus;
        int option;
        DoubleClick expected;
    };
    // Groups toggle whatever my status; for buddies my status 0 gives the alert first, then an
    // offline buddy or option 1 opens a memo; a non-group row without a buddy does nothing.
    const Case cases[] = {
        {"closed group", true, false, nullptr, 1, 0, DoubleClick::Expand},
        {"open group", true, true, nullptr, 0, 0, DoubleClick::Collapse},
        {"online buddy", false, false, online.get(), 1, 0, DoubleClick::OpenChat},
        {"online buddy, memo option", false, false, online.get(), 1, 1, DoubleClick::OpenMemo},
        {"offline buddy", false, false, offline.get(), 3, 0, DoubleClick::OpenMemo},
        {"while offline myself", false, false, online.get(), 0, 0, DoubleClick::OfflineAlert},
        {"offline buddy while offline myself", false, false, offline.get(), 0, 1, DoubleClick::OfflineAlert},
        {"no row", false, false, nullptr, 1, 0, DoubleClick::Nothing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(doubleClickAction(c.isGroup, c.expanded, c.buddy, c.myStatus, c.option), c.expected);
    }
}

TEST_F(BuddyListDecisionsTest, ToolTips)
{
    UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("en")}, QLatin1String(kAppleLanguagesKey));
    // The markup in the name shows the MiniNook tip inserts the real name verbatim, while the
    // plain tip uses the display name and a status label, "(Away)" for status 3.
    const PLBuddyPtr b = store.buddy({"1", "Kim <b>", "", 3, {}});
    EXPECT_EQ(buddyToolTip(*b, "Kimmy", RowButton::None), QStringLiteral("Kimmy (Away)"));
    EXPECT_EQ(buddyToolTip(*b, "Kimmy", RowButton::Talk), KCLocalizedString("ToolTipTalkMemo"));
    EXPECT_EQ(buddyToolTip(*b, "Kimmy", RowButton::Orchard), QStringLiteral("Visit Kim <b>'s MiniNook"));
    // Status 6 adds no label, leaving only the display name.
    b->setStatus(6);
    EXPECT_EQ(buddyToolTip(*b, "Kimmy", RowButton::None), QStringLiteral("Kimmy"));
}

TEST_F(BuddyListDecisionsTest, SelectionRules)
{
    // x and y are buddies in groups A and B.
    const SelectedItem groupA{true, "A", {}};
    const SelectedItem groupB{true, "B", {}};
    const SelectedItem x{false, "A", "x"};
    const SelectedItem y{false, "B", "y"};
    struct Case {
        const char *what;
        QList<SelectedItem> selected;
        std::optional<SelectedItem> last;
        QList<int> dropped;
    };
    // dropped holds indexes into selected. When last is a group, only that group stays; when it is
    // a buddy, groups drop; with no last, every group drops; a single row is left alone.
    const Case cases[] = {
        {"one row is never touched", {groupA}, x, {}},
        {"a group extended over buddies keeps only the group", {groupA, x, y}, groupA, {1, 2}},
        {"a group extended over another group keeps only the first", {groupA, groupB}, groupB, {0}},
        {"a buddy extended over a group drops the group", {groupA, x, y}, x, {0}},
        {"buddies from two groups stay", {x, y}, y, {}},
        {"with nothing before, groups drop out", {groupA, x}, std::nullopt, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rowsToDeselect(c.selected, c.last), c.dropped);
    }
}

} // namespace
} // namespace buddylist::test
