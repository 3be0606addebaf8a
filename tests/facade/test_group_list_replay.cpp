// The group list of a sign-in against the stored copy: a list the server
// calls current is replayed from the copy without feeding the copy, a
// download left unfinished is dropped rather than replayed, and a damaged
// copy cannot make the replay start itself again.
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLGLSTManager.h"
#include "BuddyManagement/PLGroup.h"
#include "LogCapture.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Sessions/PLDPSession.h"
#include "Sessions/PLParleySession.h"
#include "TestSupport.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLUtils.h"

#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace parley;

namespace {

const QString kUser = QStringLiteral("replay@parley.test");

const QVariantMap kStoredCache{{"type", "Cache"}, {"groupCacheNo", "4"}, {"willDownloadGroup", true}};
const QVariantMap kFamily{{"type", "Group"}, {"groupId", "7"}, {"groupName", "Family"}, {"isLast", false}};
const QVariantMap kSister{{"type", "Buddy"}, {"buddyCMN", "100"}, {"groupId", "7"}, {"isLast", true}};

class GroupListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(PLGroupCachePathForUser(kUser));
        cache.resetForTesting();
        buddies.reset();
        // A connection, so that the session's requests go out and their
        // replies are taken; the lines themselves are handed in below. The
        // credentials come after it: the connection starts no sign-in.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        session.setHostAddress(QStringLiteral("127.0.0.1"), server.serverPort());
        ASSERT_TRUE(session.connect());
        ASSERT_TRUE(parley::test::waitUntil([&] { return session.isConnected(); }));
        session.setDelegate(&facade);
        session.setUserID(kUser, QStringLiteral("pw"), false);
    }
    void TearDown() override
    {
        session.setDelegate(nullptr);
        cache.resetForTesting();
        buddies.reset();
        QFile::remove(PLGroupCachePathForUser(kUser));
    }
    // Stores a group list for the user, as an earlier sign-in did.
    void store(const QVariantList &entries)
    {
        cache.setLoginID(kUser);
        cache.beginSave(entries.first().toMap());
        for (const QVariant &entry : entries.mid(1))
            cache.saveInfo(entry.toMap());
        cache.endSave();
    }
    // The server's lines of the sign-in, after the client asked with the
    // number of its stored list (as the account session does).
    void receive(const QByteArray &lines)
    {
        cache.setLoginID(kUser);
        ASSERT_TRUE(session.sendGLSTPacket(cache.version()));
        session.dataReceived(lines);
    }
    // The server's answer to the list asked for with the stored list's
    // number: `lines` with "@" in the place of the request's tid.
    void answer(QByteArray lines)
    {
        cache.setLoginID(kUser);
        ASSERT_TRUE(session.sendGLSTPacket(cache.version()));
        session.dataReceived(lines.replace("@", QByteArray::number(qint32(session.recentTid()))));
    }
    // The server's lines after the client asked again, with `number`.
    void receiveAgain(const QByteArray &lines, int number)
    {
        ASSERT_TRUE(session.sendGLSTPacket(number));
        session.dataReceived(lines);
    }
    QString groupName(const char *id) const
    {
        const PLGroupPtr group = buddies.groupForID(QLatin1String(id));
        return group ? group->groupName() : QString();
    }

    PLGLSTManager &cache = PLGLSTManager::sharedManager();
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    QTcpServer server;
    PLParleySession facade;
    PLDPSession session;
};

} // namespace

// A download begins, one group line, then the list asked for again and the
// same number before the download ended: the replay used to save every line
// it read into the very list it was reading, and memory grew without end.
TEST_F(GroupListTest, ARepeatedNumberDuringADownloadDropsTheDownload)
{
    receive("GLST 1 5\r\nGLST 1 0 2 Y 1 Friends 0\r\n");
    receiveAgain("GLST 2 5\r\n", 5);
    EXPECT_FALSE(cache.mSaveFlag());
    EXPECT_EQ(cache.count(), 0) << "nothing was stored, and nothing of the download stays";
    EXPECT_TRUE(groupName("1").isNull());
    EXPECT_FALSE(QFile::exists(PLGroupCachePathForUser(kUser)));
}

TEST_F(GroupListTest, AnUnfinishedDownloadLeavesTheStoredListStanding)
{
    store({kStoredCache, kFamily, kSister});
    receive("GLST 1 5\r\nGLST 1 0 2 Y 1 Friends 0\r\n");
    receiveAgain("GLST 2 5\r\n", 5);
    EXPECT_FALSE(cache.mSaveFlag());
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.version(), 4);
    EXPECT_EQ(groupName("7"), "Family");
    EXPECT_TRUE(groupName("1").isNull());
    ASSERT_TRUE(buddies.buddyForCMN("100"));
    // The copy on disk is still the stored list.
    cache.setLoginID(kUser);
    EXPECT_EQ(cache.version(), 4);
    EXPECT_EQ(cache.count(), 3);
}

TEST_F(GroupListTest, ACurrentListIsReplayedOnceAndSavesNothing)
{
    store({kStoredCache, kFamily, kSister});
    receive("GLST 1 4\r\n");
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(groupName("7"), "Family");
    ASSERT_TRUE(buddies.buddyForCMN("100"));
    EXPECT_TRUE(buddies.groupForID("7")->buddyForCMN(QStringLiteral("100")));
}

// A stored copy with a cache line in the middle (damaged on disk) would open
// a recording that empties the list under the loop, or replay itself again
// and again.
TEST_F(GroupListTest, CacheLinesInsideAStoredListAreNotReplayed)
{
    const QVariantMap currentInside{{"type", "Cache"}, {"groupCacheNo", "4"}, {"willDownloadGroup", false}};
    const QVariantMap downloadInside{{"type", "Cache"}, {"groupCacheNo", "9"}, {"willDownloadGroup", true}};
    store({kStoredCache, kFamily, currentInside, downloadInside, kSister});
    receive("GLST 1 4\r\n");
    EXPECT_FALSE(cache.mSaveFlag());
    EXPECT_EQ(cache.count(), 5);
    EXPECT_EQ(groupName("7"), "Family");
    EXPECT_TRUE(buddies.buddyForCMN("100"));
}

// A line lost during a download and a new sign-in: the new download starts
// from a closed recording and asks with the stored list's number.
TEST_F(GroupListTest, ANewSignInStartsFromTheStoredList)
{
    store({kStoredCache, kFamily, kSister});
    receive("GLST 1 5\r\nGLST 1 0 3 Y 1 Friends 0\r\n");
    ASSERT_TRUE(cache.mSaveFlag());
    PLDPSession next;
    next.setDelegate(&facade);
    facade.dpSessionConfReceived(&next, {{"conf", QByteArray()}, {"version", 1}});
    next.setDelegate(nullptr);
    EXPECT_FALSE(cache.mSaveFlag());
    EXPECT_EQ(cache.version(), 4);
    EXPECT_EQ(cache.count(), 3);
}

namespace {

// The groups of the buddy list as "ID name", in ID order.
QStringList groupsShown(const PLBuddyManager &buddies)
{
    QStringList groups;
    for (const PLGroupPtr &group : buddies.mGroupDict())
        groups << group->groupID() + QLatin1Char(' ') + group->groupName();
    return groups;
}

// Each "CMN in ID" whose group does not list the buddy.
QStringList notFiled(const PLBuddyManager &buddies, const QStringList &filed)
{
    QStringList missing;
    for (const QString &entry : filed) {
        const QStringList words = entry.split(QLatin1Char(' '));
        const PLGroupPtr group = buddies.groupForID(words[2]);
        if (!group || !group->buddyForCMN(words[0]))
            missing << entry;
    }
    return missing;
}

// The group list of an account's first sign-in in each of its shapes. An
// account without groups or buddies is announced by one line whose count is
// 0 (in a group line's form, or a buddy line's), which names no group. A
// buddy filed in the default group "0" is placed there whether or not the
// list names that group: unnamed, it is the catch-all group. Each shape
// makes the groups it names (and the default group it files in) and no
// other, places every buddy, logs nothing, ends and stores the list as it
// came, and has the buddy list asked for; the next sign-in finds the stored
// list current, asks for the buddy list at once and shows the same.
TEST_F(GroupListTest, EveryShapeOfTheListEndsItAndLogsNothing)
{
    const QString catchAll = QStringLiteral("0 ") + KCLocalizedString(QStringLiteral("EtcGroupName"));
    const struct {
        const char *name;
        QByteArray lines;
        QStringList groups; // "ID name", in ID order
        QStringList filed;  // "CMN in ID"
        int stored;         // lines of the stored list, its cache line included
    } cases[] = {
        {"no groups and no buddies", "GLST @ 5\r\nGLST @ 0 0 %00 %00 %00 %00\r\n", {}, {}, 1},
        {"no groups and no buddies, as a buddy line", "GLST @ 5\r\nGLST @ 0 0 %00 %00 %00\r\n", {}, {}, 1},
        {"groups and no buddies", "GLST @ 5\r\nGLST @ 0 2 Y 1 Friends 0\r\nGLST @ 1 2 Y 2 Work 0\r\n",
         {"1 Friends", "2 Work"}, {}, 3},
        {"buddies in groups",
         "GLST @ 5\r\nGLST @ 0 3 Y 1 Friends 0\r\nGLST @ 1 3 N 100 1\r\nGLST @ 2 3 N 200 1\r\n",
         {"1 Friends"}, {"100 in 1", "200 in 1"}, 4},
        {"no groups, a buddy in the default group", "GLST @ 5\r\nGLST @ 0 1 N 100 0\r\n", {catchAll},
         {"100 in 0"}, 2},
        {"the default group named by the list",
         "GLST @ 5\r\nGLST @ 0 3 Y 0 Everyone 0\r\nGLST @ 1 3 N 100 0\r\nGLST @ 2 3 N 200 0\r\n",
         {"0 Everyone"}, {"100 in 0", "200 in 0"}, 4},
        {"groups, and a buddy in the default group besides",
         "GLST @ 5\r\nGLST @ 0 4 Y 1 Friends 0\r\nGLST @ 1 4 N 100 1\r\nGLST @ 2 4 N 200 0\r\n"
         "GLST @ 3 4 N 100 0\r\n",
         {catchAll, "1 Friends"}, {"100 in 1", "200 in 0", "100 in 0"}, 5},
    };
    int downloaded = 0;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const NotificationCenter::Token observer = center.addObserver(
        QLatin1String(notifications::kGroupInfoDidDownloaded), nullptr, [&](const Notification &) { ++downloaded; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        cache.resetForTesting();
        buddies.reset();
        QFile::remove(PLGroupCachePathForUser(kUser));
        const parley::test::LogCapture log;
        downloaded = 0;
        answer(c.lines);
        EXPECT_EQ(log.captured(), QStringList());
        EXPECT_EQ(session.dpState(), PLDPSession::BuddyListRequested);
        EXPECT_EQ(groupsShown(buddies), c.groups);
        EXPECT_EQ(notFiled(buddies, c.filed), QStringList());
        EXPECT_EQ(downloaded, 1);
        EXPECT_FALSE(cache.mSaveFlag()) << "the download ended";
        EXPECT_EQ(cache.count(), c.stored) << "the list is stored as it came";

        buddies.reset(); // as a new sign-in does
        downloaded = 0;
        answer("GLST @ 5\r\n");
        EXPECT_EQ(log.captured(), QStringList());
        EXPECT_EQ(session.dpState(), PLDPSession::BuddyListRequested);
        EXPECT_EQ(groupsShown(buddies), c.groups);
        EXPECT_EQ(notFiled(buddies, c.filed), QStringList());
        EXPECT_EQ(downloaded, 1) << "the replay ended the list";
    }
    center.removeObserver(observer);
}

} // namespace
