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

#include <QDir>
#include <QFile>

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

} // namespace
