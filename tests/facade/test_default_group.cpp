// The replies that file a buddy in the default group "0" for an account whose
// list names no groups: alice's request, her acceptance of bob's request, her
// putting bob (known from his request) on her list, and the same request and
// acceptance reported from another login of hers. Through the facade and the
// in-process local service. Each places bob in the default group, shown as
// the catch-all group, and logs nothing.
#include "BuddyManagement/PLBuddyManager.h"
#include "FacadeFixture.h"
#include "LogCapture.h"
#include "NotificationServer.h"
#include "TestSupport.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace facade::test;
using parley::PLBuddyManager;

namespace {

class DefaultGroupTest;

struct ReplyCase {
    const char *label;
    bool bobAsksFirst; // bob asks alice to be his buddy before the step
    std::function<bool(DefaultGroupTest &)> step;
};

class DefaultGroupTest : public FacadeTest, public ::testing::WithParamInterface<ReplyCase> {
public:
    parley::PLParleySession &session() { return *mSession; }
    // A line from the server to alice, as it tells another login of hers.
    bool push(const QByteArray &line)
    {
        return mService->notificationServer()->pushToSignedIn(QStringLiteral("alice@parley.test"), line) == 1;
    }

protected:
    // The service with alice as an account without groups or buddies.
    bool startWithoutGroups()
    {
        const QString data = QDir(parley::test::isolatedHome()).filePath(QStringLiteral("default-group-data.json"));
        QFile file(data);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(R"({"configuration": {"version": 1, "values": {}}, "accounts": [
            {"id": "alice@parley.test", "password": "alice-pw", "cmn": "100001", "name": "Alice Kim"},
            {"id": "bob@parley.test", "password": "bob-pw", "cmn": "100002", "name": "Bob Lee"}]})");
        file.close();
        return startService({}, {}, data) && signIn();
    }
};

void PrintTo(const ReplyCase &c, std::ostream *out)
{
    *out << c.label;
}

const QString kBobID = QStringLiteral("bob@parley.test");

// Bob's request and acceptance as the server reports them to another login
// of alice's (tid 0): bob's CMN, name, the list's new number 9, his area, ID
// and the group, "0".
const ReplyCase kReplies[] = {
    {"Request", false,
     [](DefaultGroupTest &t) { return t.session().requestAddBuddy(kBobID, QStringLiteral("0"), QStringLiteral("hi")); }},
    {"Acceptance", true,
     [](DefaultGroupTest &t) { return t.session().acceptAddBuddy(kBobID, QStringLiteral("100002"), QStringLiteral("0")); }},
    {"AddToTheList", true, [](DefaultGroupTest &t) { return t.session().showBuddy(kBobID); }},
    {"RequestOnAnotherLogin", false,
     [](DefaultGroupTest &t) { return t.push("ADSB 0 REQST 100002 Bob%20Lee 9 02 bob@parley.test 0\r\n"); }},
    {"AcceptanceOnAnotherLogin", true,
     [](DefaultGroupTest &t) { return t.push("ADSB 0 ACCPT 100002 Bob%20Lee 9 02 bob@parley.test 0\r\n"); }},
};

TEST_P(DefaultGroupTest, TheReplyFilesTheBuddyInTheDefaultGroup)
{
    ASSERT_TRUE(startWithoutGroups());
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    ASSERT_EQ(buddies.groupCount(), 0);
    std::unique_ptr<Peer> bob;
    if (GetParam().bobAsksFirst) {
        bob = peer("bob@parley.test", "bob-pw");
        bob->send("ADSB 5 REQST 100001 alice@parley.test 0 hello\r\n");
        ASSERT_TRUE(bob->lineStartingWith("ADSB 5 "));
        ASSERT_TRUE(waitFor(QStringLiteral("ParleyBuddyManagerRequestedAddBuddy")));
    }
    const parley::test::LogCapture log;
    const qsizetype from = mark();
    ASSERT_TRUE(GetParam().step(*this));
    // Answered: the job is gone, or (from another login) bob is on the list;
    // then the buddy list is told of the change.
    ASSERT_TRUE(parley::test::waitUntil([&] {
        const auto known = buddies.buddyForID(kBobID);
        return mSession->mJobQueue().count() == 0 && known && known->buddyFlagFLBit();
    }));
    EXPECT_TRUE(waitFor(QStringLiteral("ParleyBuddyManagerGroupUpdated"), from, 0)
                || waitFor(QStringLiteral("ParleyBuddyManagerBuddyUpdated"), from, 0));

    EXPECT_EQ(log.captured(), QStringList());
    ASSERT_EQ(buddies.groupCount(), 1);
    const parley::PLGroupPtr group = buddies.groupForID(QStringLiteral("0"));
    ASSERT_TRUE(group);
    EXPECT_EQ(group->groupName(), parley::KCLocalizedString(QStringLiteral("EtcGroupName")));
    EXPECT_TRUE(group->containsBuddy(buddies.buddyForID(kBobID)));
}

INSTANTIATE_TEST_SUITE_P(Replies, DefaultGroupTest, ::testing::ValuesIn(kReplies),
                         [](const ::testing::TestParamInfo<ReplyCase> &info) { return std::string(info.param.label); });

// Bob leaves the default group that alice's request filed him in: moved to a
// group of hers, or taken off her list. What her list then shows is what her
// next sign-in shows: the default group made for him goes, for the server no
// longer files anyone there; the default group her account's list names
// stays, empty, as that list brings it.
class EmptiedDefaultGroupTest;

struct DefaultGroupLeave {
    const char *label;
    bool listNamesIt; // alice's list names group "0" (as the catch-all group)
    std::function<bool(EmptiedDefaultGroupTest &)> leave;
    QStringList groups; // "ID name", in ID order, once bob has left ("0 ETC": the catch-all group)
};

class EmptiedDefaultGroupTest : public FacadeTest, public ::testing::WithParamInterface<DefaultGroupLeave> {
public:
    parley::PLParleySession &session() { return *mSession; }
    bool answered()
    {
        return parley::test::waitUntil([&] { return mSession->mJobQueue().count() == 0; });
    }
    // The groups of alice's list: "ID name", in ID order.
    static QStringList groupsShown()
    {
        QStringList groups;
        for (const parley::PLGroupPtr &group : PLBuddyManager::sharedManager().mGroupDict())
            groups << group->groupID() + QLatin1Char(' ') + group->groupName();
        return groups;
    }

protected:
    void TearDown() override
    {
        FacadeTest::TearDown();
        QFile::remove(parley::PLGroupCachePathForUser(kAlice));
    }
    bool startWith(bool listNamesIt)
    {
        QJsonObject alice{{"id", kAlice}, {"password", "alice-pw"}, {"cmn", "100001"}, {"name", "Alice Kim"},
                          {"groupCache", 10}};
        if (listNamesIt)
            alice["groups"] = QJsonArray{
                QJsonObject{{"id", "0"}, {"name", parley::KCLocalizedString(QStringLiteral("EtcGroupName"))}}};
        const QJsonObject bob{{"id", kBob}, {"password", "bob-pw"}, {"cmn", "100002"}, {"name", "Bob Lee"}};
        const QJsonObject data{{"configuration", QJsonObject{{"version", 1}, {"values", QJsonObject{}}}},
                               {"accounts", QJsonArray{alice, bob}}};
        const QString path = QDir(parley::test::isolatedHome()).filePath(QStringLiteral("emptied-default-group.json"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(QJsonDocument(data).toJson()) <= 0)
            return false;
        file.close();
        // A list stored by another test is not this account's.
        QFile::remove(parley::PLGroupCachePathForUser(kAlice));
        return startService({}, {}, path) && signIn();
    }
};

void PrintTo(const DefaultGroupLeave &c, std::ostream *out)
{
    *out << c.label;
}

bool moveBobToANewGroup(EmptiedDefaultGroupTest &t)
{
    if (!t.session().addGroup(QStringLiteral("Friends")) || !t.answered())
        return false;
    const QVariantList items{
        QVariantMap{{"buddyCMN", "100002"}, {"buddyID", kBobID}, {"fromGID", "0"}, {"targetGID", "1"}}};
    return t.session().moveBuddies(items) && t.answered();
}

// As parley-headless's "remove" sends it: the list flag alone; the reply
// takes bob off the list.
bool takeBobOffTheList(EmptiedDefaultGroupTest &t)
{
    return t.session().removeBuddyFlag(kBobID, QStringLiteral("FL")) && t.answered();
}

const DefaultGroupLeave kDefaultGroupLeaves[] = {
    {"MovedOutOfTheGroupMadeForHim", false, moveBobToANewGroup, {"1 Friends"}},
    {"TakenOffTheListFromTheGroupMadeForHim", false, takeBobOffTheList, {}},
    {"MovedOutOfTheListsOwnDefaultGroup", true, moveBobToANewGroup, {"0 ETC", "1 Friends"}},
    {"TakenOffTheListFromTheListsOwnDefaultGroup", true, takeBobOffTheList, {"0 ETC"}},
};

TEST_P(EmptiedDefaultGroupTest, TheListShowsWhatTheNextSignInShows)
{
    ASSERT_TRUE(startWith(GetParam().listNamesIt));
    QStringList expected = GetParam().groups;
    expected.replaceInStrings(QStringLiteral("ETC"), parley::KCLocalizedString(QStringLiteral("EtcGroupName")));
    PLBuddyManager &buddies = PLBuddyManager::sharedManager();
    ASSERT_TRUE(session().requestAddBuddy(kBobID, QStringLiteral("0"), QStringLiteral("hi")));
    ASSERT_TRUE(answered());
    ASSERT_TRUE(buddies.groupForID(QStringLiteral("0")));
    ASSERT_TRUE(buddies.groupForID(QStringLiteral("0"))->containsBuddy(buddies.buddyForID(kBobID)));

    const parley::test::LogCapture log;
    const qsizetype from = mark();
    ASSERT_TRUE(GetParam().leave(*this));
    EXPECT_EQ(groupsShown(), expected);
    EXPECT_TRUE(waitFor(QStringLiteral("ParleyBuddyManagerGroupUpdated"), from, 0));
    EXPECT_EQ(log.captured(), QStringList());

    ASSERT_TRUE(mSession->logout(true));
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyLogoutCompleted"), from));
    const qsizetype again = mark();
    mSession->loginWithUserID(kAlice, QStringLiteral("alice-pw"), {});
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyLoginCompleted"), again, 15000));
    EXPECT_EQ(groupsShown(), expected) << "as the next sign-in shows it";
    EXPECT_EQ(log.captured(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Leaves, EmptiedDefaultGroupTest, ::testing::ValuesIn(kDefaultGroupLeaves),
                         [](const ::testing::TestParamInfo<DefaultGroupLeave> &info) { return std::string(info.param.label); });

} // namespace
