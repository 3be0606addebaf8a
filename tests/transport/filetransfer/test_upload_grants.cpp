// The record of a peer's connection requests that this client honours: each
// is the peer's and its cookie's, whatever characters either holds.
#include "FileTransfer/PLUploadGrants.h"

#include <gtest/gtest.h>

using namespace parley;

namespace {

using Kind = PLUploadGrants::Kind;

// Joined by "-", both pairs would read "bob-x-1".
TEST(UploadGrantsTest, APeerAndItsCookieAreNeverTakenForAnotherPair)
{
    PLUploadGrants grants;
    ASSERT_TRUE(grants.grant(Kind::Direct, QStringLiteral("bob-x"), QStringLiteral("me"), QStringLiteral("1"),
                             {QStringLiteral("file-a")}));
    ASSERT_TRUE(grants.grant(Kind::Direct, QStringLiteral("bob"), QStringLiteral("me"), QStringLiteral("x-1"),
                             {QStringLiteral("file-b")}));
    const PLUploadGrants::Grant *first = grants.find(QStringLiteral("bob-x"), QStringLiteral("1"));
    const PLUploadGrants::Grant *second = grants.find(QStringLiteral("bob"), QStringLiteral("x-1"));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->file, QStringLiteral("file-a"));
    EXPECT_EQ(second->file, QStringLiteral("file-b"));

    grants.remove(QStringLiteral("bob"), QStringLiteral("x-1"));
    EXPECT_FALSE(grants.find(QStringLiteral("bob"), QStringLiteral("x-1")));
    EXPECT_TRUE(grants.find(QStringLiteral("bob-x"), QStringLiteral("1")));
}

// The peer asks for connections for files it has been offered, then
// refuses the files those requests held and accepts others: the requests
// serve those (each one file), in whatever order they come. A request whose
// file went by another connection serves no other; nor does one bound.
TEST(UploadGrantsTest, RequestsWhoseFilesThePeerRefusedServeTheFilesItAccepts)
{
    PLUploadGrants grants;
    const QString bob = QStringLiteral("bob");
    const QString me = QStringLiteral("me");
    const QStringList offered{QStringLiteral("f0"), QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3"),
                              QStringLiteral("f4")};
    ASSERT_TRUE(grants.grant(Kind::Direct, bob, me, QStringLiteral("c1"), offered));
    ASSERT_TRUE(grants.grant(Kind::Direct, bob, me, QStringLiteral("c2"), offered));
    ASSERT_TRUE(grants.grant(Kind::Direct, bob, me, QStringLiteral("c3"), offered));
    ASSERT_EQ(grants.find(bob, QStringLiteral("c1"))->file, QStringLiteral("f0"));
    ASSERT_EQ(grants.find(bob, QStringLiteral("c2"))->file, QStringLiteral("f1"));
    // Bob refuses f0 and f1; f2 goes through another connection (c3's).
    grants.withdraw(bob, QStringLiteral("f0"));
    grants.withdraw(bob, QStringLiteral("f1"));
    ASSERT_TRUE(grants.bind(bob, QStringLiteral("c3"), QStringLiteral("f2"), offered.mid(2)));
    const QStringList open = offered.mid(3);
    EXPECT_EQ(grants.fileFor(bob, QStringLiteral("c1"), open), QStringLiteral("f3"));
    // His next request comes after: c1 and c2 keep theirs before it is served.
    ASSERT_TRUE(grants.grant(Kind::Direct, bob, me, QStringLiteral("c4"), {QStringLiteral("f3"), QStringLiteral("f4"),
                                                                            QStringLiteral("f5")}));
    EXPECT_EQ(grants.find(bob, QStringLiteral("c4"))->file, QStringLiteral("f5"));
    // His connections accept f4, then f3, in the order of the requests.
    EXPECT_TRUE(grants.bind(bob, QStringLiteral("c1"), QStringLiteral("f4"), open));
    EXPECT_TRUE(grants.bind(bob, QStringLiteral("c2"), QStringLiteral("f3"), open));
    // A bound one takes no other.
    EXPECT_FALSE(grants.bind(bob, QStringLiteral("c1"), QStringLiteral("f3"), open));

    // A request whose file went by another connection, not withdrawn: over.
    PLUploadGrants sent;
    ASSERT_TRUE(sent.grant(Kind::Direct, bob, me, QStringLiteral("c1"), offered));
    EXPECT_TRUE(sent.fileFor(bob, QStringLiteral("c1"), offered.mid(1)).isEmpty());
    EXPECT_FALSE(sent.bind(bob, QStringLiteral("c1"), QStringLiteral("f1"), offered.mid(1)));
}

} // namespace
