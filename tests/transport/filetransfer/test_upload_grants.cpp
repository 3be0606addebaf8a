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

} // namespace
