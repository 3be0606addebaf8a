// Group and buddy names that reach alice's buddy list by other routes than
// the sign-in's lists: a group added or renamed on another login of hers,
// and the name of a buddy from the add-buddy handshake (her request, and her
// acceptance of someone else's). Each must show as the user typed it, never
// with the escapes it travelled in.
#include "AccountDirectory.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "FacadeFixture.h"
#include "NotificationServer.h"
#include "TestSupport.h"

using namespace facade::test;
using parley::PLBuddyManager;

namespace {

struct NameCase {
    const char *label;
    const char *name;  // as the user typed it
    const char *wire;  // the same, escaped for a line
};

const NameCase kNames[] = {
    {"Blanks", "Work mates", "Work%20mates"},
    {"PercentSign", "100% sure", "100%25%20sure"},
    // Text that looks like an escape is text: unescaped once, never twice.
    {"EscapeLookalike", "Dave%20Smith", "Dave%2520Smith"},
};

// Printed by label, not as raw bytes.
void PrintTo(const NameCase &c, std::ostream *out)
{
    *out << c.label;
}

class NamesFromTheWireTest : public FacadeTest, public ::testing::WithParamInterface<NameCase> {
protected:
    // What alice's buddy list holds for the buddy of that CMN.
    static QString buddyName(const QString &cmn)
    {
        const auto buddy = PLBuddyManager::sharedManager().buddyForCMN(cmn);
        return buddy ? buddy->name() : QStringLiteral("(no buddy)");
    }
    static QString groupName(const QString &groupID)
    {
        const auto group = PLBuddyManager::sharedManager().groupForID(groupID);
        return group ? group->groupName() : QStringLiteral("(no group)");
    }
    void renameAccount(const char *id, const QString &name)
    {
        mService->notificationServer()->directory().account(QLatin1String(id))->name = name;
    }
    // Signs alice in, has another login of hers send `command` with the
    // case's name, and answers the name alice's list then holds for the group.
    QString groupNameAfterAnotherLogin(const QByteArray &command, const char *groupID)
    {
        if (!startAndSignIn())
            return QStringLiteral("(not signed in)");
        auto otherLogin = peer("alice@parley.test", "alice-pw");
        otherLogin->send(command + GetParam().wire + "\r\n");
        // The command's own answer, then the change reaches alice (cache 3 -> 4).
        if (!otherLogin->lineStartingWith(command.left(7))
            || !parley::test::waitUntil([] { return PLBuddyManager::sharedManager().groupCacheNo() == 4; }))
            return QStringLiteral("(no change arrived)");
        return groupName(QLatin1String(groupID));
    }
    bool jobsDone()
    {
        return parley::test::waitUntil([&] { return mSession->mJobQueue().count() == 0; });
    }
};

TEST_P(NamesFromTheWireTest, GroupAddedOnAnotherLogin)
{
    EXPECT_EQ(groupNameAfterAnotherLogin("ADDG 9 3 ", "3"), QString::fromUtf8(GetParam().name));
}

TEST_P(NamesFromTheWireTest, GroupRenamedOnAnotherLogin)
{
    EXPECT_EQ(groupNameAfterAnotherLogin("RENG 9 3 1 ", "1"), QString::fromUtf8(GetParam().name));
}

TEST_P(NamesFromTheWireTest, BuddyAddedByRequest)
{
    ASSERT_TRUE(startAndSignIn());
    renameAccount("carol@parley.test", QString::fromUtf8(GetParam().name));
    ASSERT_TRUE(mSession->requestAddBuddy("carol@parley.test", "1", "hello"));
    ASSERT_TRUE(jobsDone());
    EXPECT_EQ(buddyName("100003"), QString::fromUtf8(GetParam().name));
}

TEST_P(NamesFromTheWireTest, BuddyAcceptedAfterTheirRequest)
{
    ASSERT_TRUE(startAndSignIn());
    renameAccount("bob@parley.test", QString::fromUtf8(GetParam().name));
    auto bob = peer("bob@parley.test", "bob-pw");
    bob->send("ADSB 5 REQST 100001 alice@parley.test 0 hello\r\n");
    ASSERT_TRUE(bob->lineStartingWith("ADSB 5 "));
    ASSERT_TRUE(waitFor(QStringLiteral("ParleyBuddyManagerRequestedAddBuddy")));
    ASSERT_TRUE(mSession->acceptAddBuddy("bob@parley.test", "100002", "1"));
    ASSERT_TRUE(jobsDone());
    EXPECT_EQ(buddyName("100002"), QString::fromUtf8(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Names, NamesFromTheWireTest, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

} // namespace
