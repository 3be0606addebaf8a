/*
 * Tests for the shared buddy manager: how it files buddy records by CMN and groups by ID, how it
 * answers lookups by other IDs, and which notifications it posts through the default
 * NotificationCenter. The manager is one process-wide instance, so the fixture resets it around
 * every test. A Recorder created just before the calls under test captures what they post, in
 * posting order. Several tests run a table of cases against the same manager, resetting it between
 * cases.
 */
#include "BuddyManagement/PLBuddyManager.h"
#include "NotificationNames.h"
#include "TestSupport.h"
#include "Utils/KCUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace parley;
namespace nn = parley::notifications;

namespace {

// Records every buddy-manager notification while it lives.
class Recorder
{
public:
    // Observes the six buddy-manager names with a null sender filter; the tests below still
    // receive what the manager posts as its own sender.
    Recorder()
    {
        for (const char *name : {nn::kBuddyManagerBuddyLoggedIn, nn::kBuddyManagerBuddyLogout,
                                 nn::kBuddyManagerBuddyUpdated, nn::kBuddyManagerAddBuddyResultReceived,
                                 nn::kBuddyManagerGroupUpdated, nn::kBuddyManagerRequestedAddBuddy}) {
            // The lambda captures this, so each token is kept for the destructor to remove before
            // the object is gone.
            mTokens << NotificationCenter::defaultCenter().addObserver(
                QLatin1String(name), nullptr, [this](const Notification &n) { seen.append(n); });
        }
    }
    // Removing every observer here ends recording, so a Recorder in an inner scope sees only the
    // calls inside that scope.
    ~Recorder()
    {
        for (auto token : mTokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    // Filled in posting order; tests index it to check the order of notifications.
    QList<Notification> seen;

private:
    QList<NotificationCenter::Token> mTokens;
};

// The manager is a singleton shared by every test, so it is reset both before and after each test
// to keep one test's buddies and groups out of the next.
class BuddyManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { manager.reset(); }
    void TearDown() override { manager.reset(); }

    // The tests below read the flags string as: first character the list (FL) bit, second allowed,
    // third blocked; for example "0110" is an unlisted buddy that is both allowed and blocked.
    PLBuddyPtr buddy(const char *cmn, const char *flags, const char *velaID, const char *name = "")
    {
        // A CMN already known returns the existing record, so calling this twice with one CMN
        // rewrites the same buddy.
        PLBuddyPtr b = manager.createBuddyForCMN(QString::fromLatin1(cmn));
        b->setBuddyFlags(QString::fromLatin1(flags));
        b->setVelaID(QString::fromLatin1(velaID));
        b->setName(QString::fromLatin1(name));
        return b;
    }
    // A reference to the single instance, not a copy, so reset() here clears what every other
    // caller sees.
    PLBuddyManager &manager = PLBuddyManager::sharedManager();
};

} // namespace

// Codes 0 to 6 map to one letter each, but the reverse map is not a round trip: 6 gives "a", yet
// "a" maps back to 0.
TEST(PLBuddyManagerStatus, CodesAndLetters)
{
    const struct {
        qint32 code;
        const char *letter;
    } codes[] = {{0, "X"}, {1, "O"}, {2, "B"}, {3, "A"}, {4, "P"}, {5, "M"}, {6, "a"}};
    for (const auto &c : codes)
        EXPECT_EQ(PLBuddyManager::statusCharFrom(c.code), QLatin1String(c.letter));
    // Out-of-range codes give a null string, not an empty one.
    EXPECT_TRUE(PLBuddyManager::statusCharFrom(7).isNull());
    EXPECT_TRUE(PLBuddyManager::statusCharFrom(-1).isNull());

    // Only the uppercase letters O, B, A, P and M give a nonzero code; "X", lowercase letters, the
    // empty string and two letters all give 0.
    const struct {
        const char *letter;
        qint32 code;
    } letters[] = {{"O", 1}, {"B", 2}, {"A", 3}, {"P", 4}, {"M", 5}, {"X", 0}, {"a", 0}, {"o", 0}, {"", 0}, {"OO", 0}};
    for (const auto &c : letters)
        EXPECT_EQ(PLBuddyManager::buddyStatusFrom(QLatin1String(c.letter)), c.code) << c.letter;
}

TEST_F(BuddyManagerTest, CreateAndLookups)
{
    const PLBuddyPtr a = buddy("1", "1000", "a@vela.test", "alice");
    EXPECT_EQ(manager.createBuddyForCMN(QStringLiteral("1")), a);
    // One entry after two creates with CMN "1": the second call returned the first record instead
    // of filing another.
    EXPECT_EQ(manager.mBuddyDict().size(), 1);
    // An empty CMN yields no record and files nothing.
    EXPECT_EQ(manager.createBuddyForCMN(QString()), nullptr);
    a->setQ7CMN(QStringLiteral("q7"));
    a->setOrchardCMN(QStringLiteral("or1"));
    const PLBuddyPtr b = buddy("2", "0100", "b@vela.test");

    EXPECT_EQ(manager.buddyForID(QStringLiteral("a@vela.test")), a);
    EXPECT_EQ(manager.buddyForQ7CMN(QStringLiteral("q7")), a);
    EXPECT_EQ(manager.buddyForOrchardCMN(QStringLiteral("or1")), a);
    EXPECT_EQ(manager.cmnForBuddyID(QStringLiteral("b@vela.test")), QStringLiteral("2"));
    EXPECT_EQ(manager.buddyIDForCMN(QStringLiteral("1")), QStringLiteral("a@vela.test"));
    EXPECT_TRUE(manager.cmnForBuddyID(QStringLiteral("nobody")).isNull());
    EXPECT_TRUE(manager.isOnTheBuddyList(QStringLiteral("a@vela.test")));
    // b exists but its flags "0100" leave the FL bit clear, so it is not on the buddy list.
    EXPECT_FALSE(manager.isOnTheBuddyList(QStringLiteral("b@vela.test")));
    EXPECT_EQ(manager.buddyForID(QString()), nullptr);

    const PLGroupPtr g = manager.createGroupForID(QStringLiteral("g1"));
    EXPECT_EQ(manager.createGroupForID(QStringLiteral("g1")), g);
    g->setGroupName(QStringLiteral("Friends"));
    EXPECT_EQ(manager.groupForName(QStringLiteral("Friends")), g);
    EXPECT_EQ(manager.groupCount(), 1);
    EXPECT_EQ(manager.groupAtIndex(0), g);
    EXPECT_EQ(manager.groupAtIndex(1), nullptr);
    // An ID already held is refused even with a different name, while g2 is accepted though its
    // name repeats g1's.
    EXPECT_FALSE(manager.addGroup(std::make_shared<PLGroup>(QStringLiteral("g1"), QStringLiteral("Other"))));
    EXPECT_TRUE(manager.addGroup(std::make_shared<PLGroup>(QStringLiteral("g2"), QStringLiteral("Friends"))));
    // Two groups are now named "Friends" and the pairs number 1, so equal names give one entry.
    EXPECT_EQ(manager.groupNameIDPair().size(), 1);

    EXPECT_TRUE(manager.addBuddy(QStringLiteral("1"), QStringLiteral("g1")));
    // Filing fails for an unknown CMN and for an unknown group ID alike.
    EXPECT_FALSE(manager.addBuddy(QStringLiteral("9"), QStringLiteral("g1")));
    EXPECT_FALSE(manager.addBuddy(QStringLiteral("1"), QStringLiteral("g9")));
    EXPECT_EQ(manager.groupsContainsBuddy(QStringLiteral("a@vela.test")), QList<PLGroupPtr>{g});
    manager.removeGroupWithID(QStringLiteral("g2"));
    // Two groups before the removal of g2, one after.
    EXPECT_EQ(manager.groupCount(), 1);
}

// Buddy 1 has all flags clear, so it is filed in the group's not-FL dictionary.
TEST_F(BuddyManagerTest, MoveOfAnUnlistedBuddyLeavesTheSourceUnchanged)
{
    buddy("1", "0000", "a@vela.test");
    const PLGroupPtr from = manager.createGroupForID(QStringLiteral("g1"));
    const PLGroupPtr to = manager.createGroupForID(QStringLiteral("g2"));
    manager.addBuddy(QStringLiteral("1"), QStringLiteral("g1"));
    manager.moveBuddy(QStringLiteral("1"), QStringLiteral("g1"), QStringLiteral("g2"));
    EXPECT_TRUE(to->mNotFLBuddyDict().contains(QStringLiteral("1")));
    // After the move the unlisted buddy is in both groups: the source keeps it.
    EXPECT_TRUE(from->mNotFLBuddyDict().contains(QStringLiteral("1")));

    buddy("2", "1000", "b@vela.test");
    manager.addBuddy(QStringLiteral("2"), QStringLiteral("g1"));
    // A listed buddy, in contrast, leaves the source on a move.
    manager.moveBuddy(QStringLiteral("2"), QStringLiteral("g1"), QStringLiteral("g2"));
    EXPECT_FALSE(from->buddyForCMN(QStringLiteral("2")));
    EXPECT_EQ(to->listedBuddyCount(), 1);
    // A copy files it in g1 again while g2 keeps it, so each lists one buddy.
    manager.copyBuddy(QStringLiteral("2"), QStringLiteral("g2"), QStringLiteral("g1"));
    EXPECT_EQ(from->listedBuddyCount(), 1);
    EXPECT_EQ(to->listedBuddyCount(), 1);
}

TEST_F(BuddyManagerTest, RemoveBuddyWithCMNAnnouncesEachGroupThenTheBuddy)
{
    buddy("1", "1000", "a@vela.test");
    manager.createGroupForID(QStringLiteral("g1"));
    manager.createGroupForID(QStringLiteral("g2"));
    manager.addBuddy(QStringLiteral("1"), QStringLiteral("g1"));
    manager.addBuddy(QStringLiteral("1"), QStringLiteral("g2"));
    {
        Recorder recorder;
        // An unknown CMN returns false and posts nothing; the inner scope ends that recorder
        // before the real removal is recorded.
        EXPECT_FALSE(manager.removeBuddyWithCMN(QStringLiteral("7")));
        EXPECT_TRUE(recorder.seen.isEmpty());
    }
    Recorder recorder;
    EXPECT_TRUE(manager.removeBuddyWithCMN(QStringLiteral("1")));
    // Buddy 1 sits in g1 and g2: one GroupUpdated per group, each carrying the group under
    // kKeyGroup, then one BuddyUpdated with only the velaID.
    ASSERT_EQ(recorder.seen.size(), 3);
    EXPECT_EQ(recorder.seen[0].name, QLatin1String(nn::kBuddyManagerGroupUpdated));
    EXPECT_TRUE(recorder.seen[0].userInfo.value(QLatin1String(nn::kKeyGroup)).value<PLGroupPtr>());
    EXPECT_EQ(recorder.seen[1].name, QLatin1String(nn::kBuddyManagerGroupUpdated));
    EXPECT_EQ(recorder.seen[2].name, QLatin1String(nn::kBuddyManagerBuddyUpdated));
    EXPECT_EQ(recorder.seen[2].userInfo, (QVariantMap{{QStringLiteral("velaID"), QStringLiteral("a@vela.test")}}));
    EXPECT_EQ(recorder.seen[2].sender, &manager);
    // The record itself stays findable by CMN; only the groups stop listing it.
    EXPECT_TRUE(manager.buddyForCMN(QStringLiteral("1")));
    EXPECT_EQ(manager.groupForID(QStringLiteral("g1"))->listedBuddyCount(), 0);
}

TEST_F(BuddyManagerTest, GroupCacheNumberPostsOnlyOnChange)
{
    Recorder recorder;
    // 0 is the value reset() leaves, so setting it again is no change and posts nothing.
    manager.setGroupCacheNo(0);
    EXPECT_TRUE(recorder.seen.isEmpty());
    manager.setGroupCacheNo(12);
    ASSERT_EQ(recorder.seen.size(), 1);
    EXPECT_EQ(recorder.seen[0].name, QLatin1String(nn::kBuddyManagerGroupUpdated));
    // The change is posted as GroupUpdated with an empty userInfo.
    EXPECT_TRUE(recorder.seen[0].userInfo.isEmpty());
    manager.setGroupCacheNo(12);
    EXPECT_EQ(recorder.seen.size(), 1);
    // reset() puts the number back to 0 without posting.
    manager.reset();
    EXPECT_EQ(manager.groupCacheNo(), 0);
    EXPECT_EQ(recorder.seen.size(), 1);
}

TEST_F(BuddyManagerTest, PostingOperationsCarryTheirKeys)
{
    Recorder recorder;
    manager.postBuddyLoggedInNotification(QStringLiteral("a@vela.test"));
    manager.postBuddyLogoutNotification(QStringLiteral("a@vela.test"));
    manager.postAddBuddyResultReceivedNotification(QStringLiteral("b@vela.test"));
    // Six calls but four notifications: an updated buddy or add result with an empty ID posts
    // nothing.
    manager.postBuddyUpdatedNotification(QString());
    manager.postAddBuddyResultReceivedNotification(QString());
    const QVariantMap request{{QStringLiteral("fromID"), QStringLiteral("c@vela.test")},
                              {QStringLiteral("fromCMN"), QStringLiteral("33")},
                              {QStringLiteral("message"), QStringLiteral("hi")}};
    manager.postRequestAddBuddyReceivedNotification(request);

    ASSERT_EQ(recorder.seen.size(), 4);
    EXPECT_EQ(recorder.seen[0].name, QLatin1String(nn::kBuddyManagerBuddyLoggedIn));
    EXPECT_EQ(recorder.seen[0].userInfo.value("velaID"), QStringLiteral("a@vela.test"));
    EXPECT_EQ(recorder.seen[1].name, QLatin1String(nn::kBuddyManagerBuddyLogout));
    // The add result carries its ID under "userID", not "velaID".
    EXPECT_EQ(recorder.seen[2].userInfo, (QVariantMap{{QStringLiteral("userID"), QStringLiteral("b@vela.test")}}));
    EXPECT_EQ(recorder.seen[3].name, QLatin1String(nn::kBuddyManagerRequestedAddBuddy));
    EXPECT_EQ(recorder.seen[3].userInfo, request);
    // Posting the request also creates the requester's record, filed by fromCMN "33" with fromID
    // as its velaID.
    EXPECT_EQ(manager.buddyForCMN(QStringLiteral("33"))->velaID(), QStringLiteral("c@vela.test"));
}

TEST_F(BuddyManagerTest, ListDownloadResortsEveryGroup)
{
    const PLBuddyPtr a = buddy("1", "1000", "a@vela.test");
    const PLGroupPtr g = manager.createGroupForID(QStringLiteral("g1"));
    manager.addBuddy(QStringLiteral("1"), QStringLiteral("g1"));
    a->setBuddyFlagFLBit(false);
    // Posted with no sender, the download notice still makes the manager re-file its groups: buddy
    // 1, its FL bit cleared after filing, moves from the listed dictionary to the not-FL one.
    NotificationCenter::defaultCenter().post(QLatin1String(nn::kBuddyInfoDidDownloaded), nullptr);
    EXPECT_EQ(g->listedBuddyCount(), 0);
    EXPECT_TRUE(g->mNotFLBuddyDict().contains(QStringLiteral("1")));
}

TEST_F(BuddyManagerTest, BlockedAndAllowedListsSortByNameIgnoringCase)
{
    buddy("1", "0010", "c@vela.test", "carol");
    buddy("2", "0010", "b@vela.test", "Bob");
    buddy("3", "0110", "a@vela.test", "alice");
    buddy("4", "1000", "d@vela.test", "dave");
    buddy("5", "0100", "e@vela.test", "Eve");
    QStringList blocked;
    // Blocked means the third flag: carol, Bob and alice, sorted ignoring case; dave and Eve are
    // not blocked.
    for (const auto &b : manager.blockedBuddies())
        blocked << b->name();
    EXPECT_EQ(blocked, (QStringList{"alice", "Bob", "carol"}));
    QStringList allowed;
    // Allowed means the second flag: alice ("0110") and Eve ("0100").
    for (const auto &b : manager.allowedBuddies())
        allowed << b->name();
    EXPECT_EQ(allowed, (QStringList{"alice", "Eve"}));
}

TEST_F(BuddyManagerTest, OrchardNumbersLeaveOutAbsentAndEmpty)
{
    buddy("1", "1000", "a@vela.test")->setOrchardCMN(QStringLiteral("o1"));
    buddy("2", "1000", "b@vela.test")->setOrchardCMN(QStringLiteral(""));
    buddy("3", "1000", "c@vela.test");
    // Buddy 2's empty orchard CMN and buddy 3's unset one are both left out.
    EXPECT_EQ(manager.orcmnArrayForAllBuddies(), QStringList{"o1"});
}

// Buddies are found by CMN through a hash; every walk whose order shows still
// goes in CMN text order ("10" before "9"), also after buddies were added.
TEST_F(BuddyManagerTest, WalksGoInCMNOrderWhateverTheOrderOfArrival)
{
    // CMNs arrive as 9, 100, 10; "9" and "100" share one velaID.
    buddy("9", "1100", "same@vela.test", "bo");
    buddy("100", "1100", "same@vela.test", "Bo");
    buddy("10", "0110", "ten@vela.test", "al");
    for (const char *cmn : {"9", "100", "10"})
        manager.buddyForCMN(QLatin1String(cmn))->setOrchardCMN(QStringLiteral("o") + QLatin1String(cmn));
    // Of the two sharing a velaID, "100" comes first in CMN text order ("100" before "9"), so it
    // is the one returned.
    EXPECT_EQ(manager.buddyForID(QStringLiteral("same@vela.test"))->buddyCMN(), "100");
    EXPECT_EQ(manager.orcmnArrayForAllBuddies(), QStringList({"o10", "o100", "o9"}));
    EXPECT_EQ(manager.mBuddyDict().keys(), QStringList({"10", "100", "9"}));
    // Names equal but for case keep CMN order.
    QStringList allowed;
    // Names are "al", "Bo" and "bo"; the last two tie ignoring case and keep CMN order, giving 10,
    // 100, 9.
    for (const PLBuddyPtr &b : manager.allowedBuddies())
        allowed << b->buddyCMN();
    EXPECT_EQ(allowed, QStringList({"10", "100", "9"}));

    buddy("1", "1100", "same@vela.test", "zed");
    // "1" sorts before "100", so once added it becomes the one found for the shared velaID.
    EXPECT_EQ(manager.buddyForID(QStringLiteral("same@vela.test"))->buddyCMN(), "1");
    EXPECT_EQ(manager.mBuddyDict().keys(), QStringList({"1", "10", "100", "9"}));

    // Replacing the whole table also drops the CMN lookup for the old records, so "1" is no longer
    // found.
    manager.setMBuddyDict({{QStringLiteral("5"), std::make_shared<PLBuddy>(QStringLiteral("5"))}});
    EXPECT_EQ(manager.mBuddyDict().keys(), QStringList({"5"}));
    EXPECT_EQ(manager.buddyForCMN(QStringLiteral("1")), nullptr);
    manager.reset();
    EXPECT_TRUE(manager.mBuddyDict().isEmpty());
    // After reset() the velaID lookup forgets the shared ID too.
    EXPECT_EQ(manager.buddyForID(QStringLiteral("same@vela.test")), nullptr);
}

// groupForID answers from an index of the table built on first use; every
// change of the table must show in the next lookup of that same ID.
TEST_F(BuddyManagerTest, AGroupLookedUpJustBeforeAChangeReadsTheChangedTable)
{
    // Each case changes the group table after g1 was looked up, then checks the next lookup of g1
    // against the table.
    const QString id = QStringLiteral("g1");
    const struct {
        const char *change;
        std::function<void(PLBuddyManager &)> apply;
        bool present;
    } cases[] = {
        {"removed", [&](PLBuddyManager &m) { m.removeGroupWithID(id); }, false},
        {"reset", [](PLBuddyManager &m) { m.reset(); }, false},
        {"table replaced", [](PLBuddyManager &m) { m.setMGroupDict({}); }, false},
        {"table replaced by another g1",
         [&](PLBuddyManager &m) { m.setMGroupDict({{id, std::make_shared<PLGroup>(id, QStringLiteral("other"))}}); },
         true},
        {"removed and created again",
         [&](PLBuddyManager &m) {
             m.removeGroupWithID(id);
             m.createGroupForID(id);
         },
         true},
        {"removed and added again",
         [&](PLBuddyManager &m) {
             m.removeGroupWithID(id);
             m.addGroup(std::make_shared<PLGroup>(id, QStringLiteral("added")));
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        manager.reset();
        const PLGroupPtr before = manager.createGroupForID(id);
        // Two lookups before the change, so the index is built and then answered from.
        ASSERT_EQ(manager.groupForID(id), before);
        ASSERT_EQ(manager.groupForID(id), before);
        c.apply(manager);
        const PLGroupPtr after = manager.groupForID(id);
        EXPECT_EQ(after != nullptr, c.present);
        if (after) {
            // Where g1 exists after the change it must be the new object held in the table, not
            // the one looked up before.
            EXPECT_NE(after, before);
            EXPECT_EQ(after, manager.mGroupDict().value(id));
        }
    }
    // Another ID in between, and an ID never seen.
    manager.reset();
    const PLGroupPtr g1 = manager.createGroupForID(id);
    const PLGroupPtr g2 = manager.createGroupForID(QStringLiteral("g2"));
    // Creating g2 after g1 does not disturb the answer for g1.
    EXPECT_EQ(manager.groupForID(id), g1);
    EXPECT_EQ(manager.groupForID(QStringLiteral("g2")), g2);
    // A miss for an unknown ID, then g1 is still found.
    EXPECT_EQ(manager.groupForID(QStringLiteral("g3")), nullptr);
    EXPECT_EQ(manager.groupForID(id), g1);
}

// The room taken for a list follows the count a server announces, which is
// not to be trusted: a huge or negative count must neither exhaust memory nor
// change what the manager holds.
TEST_F(BuddyManagerTest, RoomForAnAnnouncedListIsBoundedAndChangesNothing)
{
    const PLBuddyPtr kept = manager.createBuddyForCMN(QStringLiteral("100"));
    // Counts are -1, 0, 5000 twice and the largest qint32; after each, the record filed before is
    // still the one found.
    for (const qsizetype count : {qsizetype(-1), qsizetype(0), qsizetype(5000), qsizetype(5000),
                                  qsizetype(std::numeric_limits<qint32>::max())}) {
        manager.reserveBuddies(count);
        EXPECT_EQ(manager.buddyForCMN(QStringLiteral("100")), kept);
    }
    for (int i = 0; i < 300; ++i)
        manager.createBuddyForCMN(QString::number(1000 + i));
    // 300 creates after the reservations, CMNs 1000 to 1299, still leave the first record in place
    // and file the last.
    EXPECT_EQ(manager.buddyForCMN(QStringLiteral("100")), kept);
    EXPECT_NE(manager.buddyForCMN(QStringLiteral("1299")), nullptr);
}

// The default group "0" made when a buddy was filed in it (the account's list
// does not name it) goes once it lists no buddy on the list, as the next
// sign-in, whose list files nobody there, has it; the list's own default
// group stays, empty, as the list brings it. Buddy 1 (and 2) start in "0".
TEST_F(BuddyManagerTest, AnEmptiedDefaultGroupGoesOnlyWhenNoListNamedIt)
{
    const QString defaultID = QStringLiteral("0");
    const QString other = QStringLiteral("g1");
    const struct {
        const char *change;
        bool twoBuddies;
        std::function<void(PLBuddyManager &)> apply;
        // True when no buddy on the list is left in "0"; with "named" this still keeps the group.
        bool emptied; // no buddy on the list is left in "0"
    } cases[] = {
        {"moved to another group", false, [&](PLBuddyManager &m) { m.moveBuddy("1", defaultID, other); }, true},
        {"removed from the group", false, [&](PLBuddyManager &m) { m.removeBuddy("1", defaultID); }, true},
        {"taken off the list", false, [](PLBuddyManager &m) { m.removeBuddyWithCMN("1"); }, true},
        {"copied to another group", false, [&](PLBuddyManager &m) { m.copyBuddy("1", defaultID, other); }, false},
        {"one of two moved", true, [&](PLBuddyManager &m) { m.moveBuddy("1", defaultID, other); }, false},
        {"another group emptied", false,
         [&](PLBuddyManager &m) {
             m.copyBuddy("1", defaultID, other);
             m.removeBuddy("1", other);
         },
         false},
    };
    // The default group carries this localized name whether the list named it or a buddy made it.
    const QString etc = KCLocalizedString(QStringLiteral("EtcGroupName"));
    for (const bool named : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.change) + (named ? ", named by the list" : ", made for the buddy"));
            manager.reset();
            manager.createGroupForID(other)->setGroupName(QStringLiteral("Friends"));
            if (named)
                manager.createGroupForID(defaultID)->setGroupName(etc);
            buddy("1", "1100", "a@vela.test");
            ASSERT_TRUE(manager.addBuddy("1", defaultID));
            if (c.twoBuddies) {
                buddy("2", "1100", "b@vela.test");
                ASSERT_TRUE(manager.addBuddy("2", defaultID));
            }
            ASSERT_TRUE(manager.groupForID(defaultID));
            // Unnamed, filing buddy 1 into "0" made the group and gave it the localized name.
            ASSERT_EQ(manager.groupForID(defaultID)->groupName(), etc);
            Recorder recorder;
            c.apply(manager);
            // For example "moved to another group" when unnamed: emptied, so "0" goes and only g1
            // counts; copying, a second buddy left in "0", or emptying g1 keep it.
            const bool goes = c.emptied && !named;
            EXPECT_EQ(manager.groupForID(defaultID) == nullptr, goes);
            EXPECT_EQ(manager.groupCount(), goes ? 1 : 2);
            // Told as a change of the group list, once.
            const auto listChanges = std::count_if(recorder.seen.cbegin(), recorder.seen.cend(), [](const Notification &n) {
                // A change of the group list is a GroupUpdated without userInfo; notices for one
                // group carry it and are not counted.
                return n.name == QLatin1String(nn::kBuddyManagerGroupUpdated) && n.userInfo.isEmpty();
            });
            EXPECT_EQ(listChanges, goes ? 1 : 0);
            // Filed there again, the buddy makes it again.
            manager.buddyForCMN("1")->setBuddyFlagFLBit(true);
            // The FL bit is set before filing again, so every case files the buddy the same way; a
            // dropped "0" is then made again with the localized name.
            ASSERT_TRUE(manager.addBuddy("1", defaultID));
            ASSERT_TRUE(manager.groupForID(defaultID));
            EXPECT_EQ(manager.groupForID(defaultID)->groupName(), etc);
        }
    }
}

// A list that names the default group after a buddy line made it (a group
// line later in the list) makes it the list's: it stays when emptied. The
// group made again after a reset is made for a buddy again.
TEST_F(BuddyManagerTest, TheDefaultGroupNamedLaterIsTheLists)
{
    const QString defaultID = QStringLiteral("0");
    buddy("1", "1100", "a@vela.test");
    manager.createGroupForID(QStringLiteral("g1"));
    ASSERT_TRUE(manager.addBuddy("1", defaultID));
    // createGroupForID returns the "0" the buddy made; naming it here, after the buddy line, makes
    // it the list's.
    manager.createGroupForID(defaultID)->setGroupName(QStringLiteral("Everyone"));
    manager.moveBuddy("1", defaultID, QStringLiteral("g1"));
    ASSERT_TRUE(manager.groupForID(defaultID));
    EXPECT_EQ(manager.groupForID(defaultID)->groupName(), QStringLiteral("Everyone"));
    // Emptied by the move, yet it stays and nothing is dropped.
    EXPECT_FALSE(manager.dropEmptiedDefaultGroup());

    manager.reset();
    buddy("1", "1100", "a@vela.test");
    manager.createGroupForID(QStringLiteral("g1"));
    ASSERT_TRUE(manager.addBuddy("1", defaultID));
    manager.moveBuddy("1", defaultID, QStringLiteral("g1"));
    // After reset() "0" is made for the buddy again, so the move empties it and it goes.
    EXPECT_FALSE(manager.groupForID(defaultID));
}

TEST(PLGroupFiling, AnyOrderOfArrivalGivesTheSameDictionaries)
{
    const QStringList orders[] = {
        {"100", "101", "102", "2", "20"}, {"20", "2", "102", "101", "100"}, {"101", "20", "100", "2", "102", "20"}};
    for (const QStringList &order : orders) {
        PLGroup group(QStringLiteral("g"), QString());
        QList<PLBuddyPtr> filed;
        for (const QString &cmn : order) {
            auto buddy = std::make_shared<PLBuddy>(cmn);
            // Three-character CMNs get the FL bit and go to the listed dictionary; the others go
            // to the not-FL one.
            buddy->setBuddyFlagFLBit(cmn.size() == 3);
            group.addBuddy(buddy);
            filed << buddy;
        }
        // Keys come out in CMN text order whatever the order of arrival.
        EXPECT_EQ(group.mUserListDict().keys(), QStringList({"100", "101", "102"}));
        EXPECT_EQ(group.mNotFLBuddyDict().keys(), QStringList({"2", "20"}));
        // The record filed last for a CMN is the one kept.
        for (const PLBuddyPtr &buddy : filed) {
            // Checks only the last record per CMN. For the third order, indexOf("20") is 1 and
            // "20" reappears after it, so the first "20" record is skipped and the second passes
            // only as filed.last().
            if (buddy == filed.last() || !order.mid(order.indexOf(buddy->buddyCMN()) + 1).contains(buddy->buddyCMN())) {
                EXPECT_EQ(group.buddyForCMN(buddy->buddyCMN()), buddy);
            }
        }
    }
}
