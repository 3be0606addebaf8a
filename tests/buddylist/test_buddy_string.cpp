// Display strings of people and the status images and words.

#include "BuddyListFixture.h"

#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Utils/PLPeerText.h"

namespace buddylist::test {
namespace {

class BuddyStringTest : public ::testing::Test {
protected:
    BuddyStore store;
};

// Reading the type when nothing is stored returns ShowAsNickName and also writes that value under
// kBuddyStringTypeKey, so the second read finds it stored rather than missing.
TEST_F(BuddyStringTest, NoStoredTypeStoresNickNameAndUsesIt)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults.objectForKey(QLatin1String(BuddyString::kBuddyStringTypeKey)).isValid());
    EXPECT_EQ(BuddyString::buddyStringType(), QStringLiteral("ShowAsNickName"));
    EXPECT_EQ(defaults.stringForKey(QLatin1String(BuddyString::kBuddyStringTypeKey)), QStringLiteral("ShowAsNickName"));
    // The record is given as ID, name, nickname, a status and group IDs; with nickname Kimmy the
    // default nickname style shows Kimmy rather than Kim.
    const PLBuddyPtr b = store.buddy({"1", "Kim", "Kimmy", 1, {}});
    EXPECT_EQ(BuddyString::buddyStringWithBuddy(b), QStringLiteral("Kimmy"));
}

TEST_F(BuddyStringTest, FourStylesWithAndWithoutNickName)
{
    // Each case is checked twice, against the buddy and against a user-info dictionary for the
    // same person, so both paths must format alike.
    struct Case {
        const char *type;
        const char *nickName;
        const char *expected;
    };
    // ShowAsNameID adds the ID in brackets with or without a nickname, ShowAsNameNickName drops
    // the brackets when the nickname is empty, and the nickname style and an unknown type both
    // fall back to the name for an empty nickname.
    const Case cases[] = {
        {"ShowAsName", "Kimmy", "Kim"},
        {"ShowAsName", "", "Kim"},
        {"ShowAsNickName", "Kimmy", "Kimmy"},
        {"ShowAsNickName", "", "Kim"},
        {"ShowAsNameID", "Kimmy", "Kim (7@parley.test)"},
        {"ShowAsNameID", "", "Kim (7@parley.test)"},
        {"ShowAsNameNickName", "Kimmy", "Kim (Kimmy)"},
        {"ShowAsNameNickName", "", "Kim"},
        {"SomethingElse", "Kimmy", "Kimmy"}, // an unknown type reads as the nickname style
        {"SomethingElse", "", "Kim"},
    };
    // One buddy serves every case; each pass sets both the stored type and the nickname, so no
    // case depends on the one before it.
    const PLBuddyPtr b = store.buddy({"7", "Kim", "", 1, {}});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + c.nickName);
        // setString takes the value first and the key second.
        UserDefaults::standardUserDefaults().setString(QLatin1String(c.type), QLatin1String(BuddyString::kBuddyStringTypeKey));
        b->setNickName(QLatin1String(c.nickName));
        EXPECT_EQ(BuddyString::buddyStringWithBuddy(b), QLatin1String(c.expected));
        // The same person as a user-info dictionary.
        EXPECT_EQ(BuddyString::stringForUserInfo({{"name", "Kim"}, {"nickName", QLatin1String(c.nickName)},
                                                  {"velaID", "7@parley.test"}}),
                  QLatin1String(c.expected));
    }
}

// A null buddy yields a null QString, not merely an empty one.
TEST_F(BuddyStringTest, ANullBuddyHasNoString) { EXPECT_TRUE(BuddyString::buddyStringWithBuddy(nullptr).isNull()); }

// A user-info record without an ID (a member of a room already forgotten)
// names nobody: the buddy list is not asked for a buddy with no ID, so
// nothing is logged; a record with an ID off the list shows the ID.
TEST_F(BuddyStringTest, ARecordWithoutAnIDNamesNobodyAndAsksTheListNothing)
{
    store.buddy({"1", "Kim", "Kimmy", 1, {}});
    // Static so the capture-less lambda can reach it; cleared because a static keeps whatever an
    // earlier run of this test appended.
    static QStringList logged;
    logged.clear();
    parley::setLogSink([](const QString &line) { logged << line; });
    EXPECT_EQ(BuddyString::shownStringWithBuddyDict({}), QString());
    EXPECT_EQ(BuddyString::buddyStringWithBuddyDict({}), QString());
    // A record whose ID matches nobody on the list shows that ID as PLPeerText::shownName renders
    // it.
    EXPECT_EQ(BuddyString::shownStringWithBuddyDict({{"velaID", "9@parley.test"}}), PLPeerText::shownName("9@parley.test"));
    // The sink is reset before the check so later logging does not land in the list being
    // compared.
    parley::setLogSink(nullptr);
    EXPECT_EQ(logged, QStringList());
}

TEST_F(BuddyStringTest, SettingTheTypeAnnouncesItAndANullTypeChangesNothing)
{
    int heard = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        QLatin1String(notifications::kBuddyStringTypeChanged), nullptr, [&](const Notification &n) {
            EXPECT_TRUE(n.userInfo.isEmpty());
            ++heard;
        });
    // Only this call posts kBuddyStringTypeChanged; the null type that follows neither posts nor
    // replaces the stored ShowAsName.
    BuddyString::setBuddyStringType(QStringLiteral("ShowAsName"));
    BuddyString::setBuddyStringType(QString());
    // Removed before the checks because the observer captures the local counter by reference and
    // would outlive it.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(BuddyString::buddyStringType(), QStringLiteral("ShowAsName"));
}

TEST_F(BuddyStringTest, UnmatchedIDsShowAsThemselvesAloneAndAreLeftOutOfLists)
{
    store.buddy({"1", "Kim", "Kimmy", 1, {}});
    store.buddy({"2", "Lee", "", 1, {}});
    EXPECT_EQ(BuddyString::buddyStringForBuddyID("1@parley.test"), QStringLiteral("Kimmy"));
    // A single unknown ID is shown as the ID itself.
    EXPECT_EQ(BuddyString::buddyStringForBuddyID("nobody@parley.test"), QStringLiteral("nobody@parley.test"));
    EXPECT_EQ(BuddyString::buddyStringWithBuddyDict({{"velaID", "nobody@parley.test"}}), QStringLiteral("nobody@parley.test"));
    // A list of IDs drops the unknown ones: one known ID gives just Kimmy, and only unknown IDs
    // give an empty string.
    EXPECT_EQ(BuddyString::buddyStringWithBuddyIDs({"1@parley.test", "nobody@parley.test"}), QStringLiteral("Kimmy"));
    EXPECT_EQ(BuddyString::buddyStringWithBuddyIDs({"nobody@parley.test"}), QString());
    const QVariantList three{QVariantMap{{"velaID", "1@parley.test"}}, QVariantMap{{"velaID", "2@parley.test"}},
                             QVariantMap{{"velaID", "x@parley.test"}}};
    // Dictionary lists keep unknown IDs as themselves and join with ", "; one entry has no
    // separator and an empty list gives an empty string.
    EXPECT_EQ(BuddyString::buddyStringWithBuddyDictArray(three), QStringLiteral("Kimmy, Lee, x@parley.test"));
    EXPECT_EQ(BuddyString::buddyStringWithBuddyDictArray({three.first()}), QStringLiteral("Kimmy"));
    EXPECT_EQ(BuddyString::buddyStringWithBuddyDictArray({}), QString());
}

TEST_F(BuddyStringTest, OwnAccountIsNamedTheSameWay)
{
    UserDefaults::standardUserDefaults().setString(QStringLiteral("ShowAsNameID"), QLatin1String(BuddyString::kBuddyStringTypeKey));
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    // Built from the manager's own name and velaID, so the check holds for whichever account it
    // holds.
    const QString expected = me.name() + QStringLiteral(" (") + me.velaID() + QLatin1Char(')');
    EXPECT_EQ(BuddyString::buddyStringForMyInfo(), expected);
}

TEST_F(BuddyStringTest, StatusImagesAndWords)
{
    // Forces English so the status words compare against the English texts.
    UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("en")}, QLatin1String(kAppleLanguagesKey));
    struct Case {
        int status;
        const char *image;
        const char *word;
    };
    // Statuses 2 and 4 share the busy image, 3 and 5 the other image; 6, -1 and 99 have no image
    // name, a null image and a null word.
    const Case cases[] = {
        {0, "16x16_offline", "Offline"}, {1, "16x16_normal", "Online"},     {2, "16x16_busy", "Busy"},
        {3, "16x16_other", "Away"},      {4, "16x16_busy", "On the Phone"}, {5, "16x16_other", "In a Meeting"},
        {6, "", nullptr},                {-1, "", nullptr},                 {99, "", nullptr},
    };
    // Installs the images so every known image name loads to a non-null image.
    TestImages::install();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(BuddyString::buddyStatusImageName(c.status), QLatin1String(c.image));
        // The first character of the expected name is zero only for the empty names, so only those
        // cases expect a null image.
        EXPECT_EQ(BuddyString::buddyStatusImageWithStatus(c.status).isNull(), *c.image == 0);
        if (c.word)
            EXPECT_EQ(BuddyString::buddyStatusStringWithStatus(c.status), QLatin1String(c.word));
        else
            EXPECT_TRUE(BuddyString::buddyStatusStringWithStatus(c.status).isNull());
    }
}

// The same lookup made through BuddyStringInterface, which takes the buddy by reference, gives the
// nickname as the static call does.
TEST_F(BuddyStringTest, TheCoreAsksThroughItsInterface)
{
    const PLBuddyPtr b = store.buddy({"1", "Kim", "Kimmy", 1, {}});
    BuddyString strings;
    BuddyStringInterface &asked = strings;
    EXPECT_EQ(asked.buddyStringWithBuddy(*b), QStringLiteral("Kimmy"));
}

} // namespace
} // namespace buddylist::test
