// One room's member list.
#include "ChatManagement/PLChatSessionInfo.h"

#include <gtest/gtest.h>

using namespace parley;

namespace {

// Builds a member record holding only the fields given: a null id or name leaves that key out
// entirely, which lets the cases below offer records that lack a velaID or a name.
QVariantMap member(const char *id, const char *name)
{
    QVariantMap record;
    if (id)
        record.insert(QStringLiteral("velaID"), QString::fromLatin1(id));
    if (name)
        record.insert(QStringLiteral("name"), QString::fromLatin1(name));
    return record;
}

TEST(PLChatSessionInfo, KeepsTheFirstRecordOfEachMember)
{
    PLChatSessionInfo room;
    // A room that has just been made has no members, so it counts as alone, and it is not
    // connected.
    EXPECT_TRUE(room.isAlone());
    EXPECT_FALSE(room.isConnected());
    struct Case {
        QVariantMap record;
        bool added;
    };
    // Each case pairs a record with what addUserInfo should return. A second record for u1 is
    // refused, so u1 keeps "One". A record with no velaID, or with no name, is refused. This means
    // u2 gets in only on the record that carries both fields.
    const Case cases[] = {
        {member("u1", "One"), true},
        {member("u1", "Other"), false},
        {member(nullptr, "Nobody"), false},
        {member("u2", nullptr), false},
        {member("u2", "Two"), true},
    };
    for (const Case &c : cases) {
        // Labels any failure with the record's velaID, so that the failing case in the loop can be
        // told apart.
        SCOPED_TRACE(c.record.value(QStringLiteral("velaID")).toString().toStdString());
        EXPECT_EQ(room.addUserInfo(c.record), c.added);
    }
    // Only two records were accepted, u1 "One" and u2 "Two", so the count is 2 and the room is no
    // longer alone.
    EXPECT_EQ(room.userCount(), 2);
    EXPECT_FALSE(room.isAlone());
    EXPECT_EQ(room.userNameForID(QStringLiteral("u1")), QStringLiteral("One"));
    // An ID that is not listed gives a null string, which is stricter than an empty one.
    EXPECT_TRUE(room.userNameForID(QStringLiteral("u9")).isNull());
    // IDs and whole records come back in the order they were added, and the refused duplicate left
    // no trace in either list.
    EXPECT_EQ(room.userIDsInRoom(), (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    EXPECT_EQ(room.userInfos(), (QVariantList{member("u1", "One"), member("u2", "Two")}));
    // Removal reports whether something was taken out: true for the first removal of u1, then
    // false for the same ID again and for a null ID.
    EXPECT_TRUE(room.removeUserInfoByUserID(QStringLiteral("u1")));
    EXPECT_FALSE(room.removeUserInfoByUserID(QStringLiteral("u1")));
    EXPECT_FALSE(room.removeUserInfoByUserID(QString()));
    // removeAllUser empties the list, so the room is alone again.
    room.removeAllUser();
    EXPECT_TRUE(room.isAlone());
}

// A member signed in twice comes in with each login and is one member until
// the last of them has left; a record that names nobody is refused.
TEST(PLChatSessionInfo, CountsAMemberOnceHoweverManyOfHisLoginsAreIn)
{
    using Entry = PLChatSessionInfo::Entry;
    using Departure = PLChatSessionInfo::Departure;
    PLChatSessionInfo room;
    // enterUser sorts each record three ways. The first record for an ID is Added. A further one
    // is AnotherLogin and keeps the first name, as the check on "One" below shows. A record
    // missing either field is Refused.
    EXPECT_EQ(room.enterUser(member("u1", "One")), Entry::Added);
    EXPECT_EQ(room.enterUser(member("u1", "Other")), Entry::AnotherLogin);
    EXPECT_EQ(room.enterUser(member("u2", "Two")), Entry::Added);
    EXPECT_EQ(room.enterUser(member(nullptr, "Nobody")), Entry::Refused);
    EXPECT_EQ(room.enterUser(member("u2", nullptr)), Entry::Refused);
    EXPECT_EQ(room.userCount(), 2);
    EXPECT_EQ(room.userNameForID(QStringLiteral("u1")), QStringLiteral("One"));

    // u1 entered twice. The first leave only drops one login and reports AnotherLoginStays, so u1
    // is still listed.
    EXPECT_EQ(room.leaveUser(QStringLiteral("u1")), Departure::AnotherLoginStays);
    EXPECT_EQ(room.userIDsInRoom(), (QStringList{QStringLiteral("u1"), QStringLiteral("u2")}));
    // The second leave takes the last login, so u1 is Gone; a third finds nothing and reports
    // NotListed.
    EXPECT_EQ(room.leaveUser(QStringLiteral("u1")), Departure::Gone);
    EXPECT_EQ(room.leaveUser(QStringLiteral("u1")), Departure::NotListed);
    EXPECT_EQ(room.userIDsInRoom(), QStringList{QStringLiteral("u2")});

    // Taken out otherwise, a member takes his logins with him.
    EXPECT_EQ(room.enterUser(member("u2", "Two")), Entry::AnotherLogin);
    // After this removal u2 comes back as Added rather than AnotherLogin, and a single leave makes
    // him Gone. So the removal also dropped the extra login he had.
    EXPECT_TRUE(room.removeUserInfoByUserID(QStringLiteral("u2")));
    EXPECT_EQ(room.enterUser(member("u2", "Two")), Entry::Added);
    EXPECT_EQ(room.leaveUser(QStringLiteral("u2")), Departure::Gone);
    EXPECT_EQ(room.enterUser(member("u3", "Three")), Entry::Added);
    EXPECT_EQ(room.enterUser(member("u3", "Three")), Entry::AnotherLogin);
    // removeAllUser also forgets the logins counted for each member: u3, who entered twice, is
    // NotListed after it.
    room.removeAllUser();
    EXPECT_EQ(room.leaveUser(QStringLiteral("u3")), Departure::NotListed);
    EXPECT_TRUE(room.isAlone());
}

// Who the room's partners are: the members in it now, each once; with
// nobody in it, those it was made for. Never the user, never an empty ID.
TEST(PLChatSessionInfo, PartnersAreTheMembersOrElseThoseItWasMadeFor)
{
    struct Case {
        const char *name;
        QStringList madeFor;
        QList<const char *> members;
        QStringList partners;
    };
    // Traced: with nobody in the room, the made-for list u2, me, "", u3, u2 gives u2, u3. "me" is
    // the ID passed to partnerIDs and is dropped, as are the empty entry and the repeated u2, and
    // the first-seen order is kept. Once members are in, they replace the made-for list, even when
    // only some of those names are members.
    const Case cases[] = {
        {"nobody in it", {"u2", "me", "", "u3", "u2"}, {}, {"u2", "u3"}},
        {"members in it", {"u2"}, {"u5", "u6"}, {"u5", "u6"}},
        {"a member made for", {"u2", "u3"}, {"u3"}, {"u3"}},
        {"nothing known", {}, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh room, so no members or made-for list carry over from the case
        // before.
        PLChatSessionInfo room;
        room.setMadeFor(c.madeFor);
        for (const char *id : c.members)
            ASSERT_EQ(room.enterUser(member(id, "Name")), PLChatSessionInfo::Entry::Added);
        EXPECT_EQ(room.partnerIDs(QStringLiteral("me")), c.partners);
    }
}

} // namespace
