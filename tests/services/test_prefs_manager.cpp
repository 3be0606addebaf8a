/*
 * Tests the static PrefsManager readers and writers against a temporary defaults file and a
 * current-user provider the test controls. The fixture points the shared UserDefaults at a fresh
 * plist, installs the provider and clears the shared PLMyInfoManager, and TearDown undoes all
 * three so later tests see the normal defaults path again. Per-user values come from the
 * dictionary stored under the provider's id and global ones from top-level keys. Some values come
 * from the PLMyInfoManager profile, which one reader also writes back to. kBoolReaders pairs each
 * boolean reader with the key it must read, so one loop can check them all.
 */
#include "BuddyManagement/PLMyInfoManager.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/KCDownloadFolder.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLCurrentUserProvider.h"
#include "Utils/PrefsManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace parley;

namespace {

// Returns whatever id holds, so a test signs a user in by setting id and signs out by clearing it;
// an empty id stands for no user.
struct FixedPrefsUser : PLCurrentUserProvider {
    QString id;
    QString currentUserID() const override { return id; }
};

class PrefsTest : public ::testing::Test
{
protected:
    // Setting the path first sends every read and write made later in the test to the temporary
    // file rather than the real defaults.
    void SetUp() override
    {
        defaults().setPath(mFolder.filePath("defaults.plist"));
        PrefsManager::setCurrentUserProvider(&user);
        PLMyInfoManager::sharedManager().resetForTesting();
    }
    void TearDown() override
    {
        // The provider is a member of this fixture and dies with it, so it is unhooked here before
        // anything else can reach it.
        PrefsManager::setCurrentUserProvider(nullptr);
        PLMyInfoManager::sharedManager().resetForTesting();
        defaults().setPath(UserDefaults::defaultPath());
    }
    static UserDefaults &defaults() { return UserDefaults::standardUserDefaults(); }
    // Replaces the user's whole dictionary rather than merging, so keys from an earlier call are
    // gone; the boolean test relies on this to leave exactly one key set.
    void signIn(const QVariantMap &prefs)
    {
        user.id = QStringLiteral("me@vela.test");
        defaults().setUserDictionary(user.id, prefs);
    }

    // Deleted with the fixture, which is after TearDown has pointed the defaults back at their
    // normal path.
    QTemporaryDir mFolder;
    FixedPrefsUser user;
};

using BoolReader = bool (*)();
// Each reader must give false when its key is absent and follow the key's value when present.
const struct {
    const char *key;
    BoolReader read;
} kBoolReaders[] = {
    {"PrivacyEncrypt", PrefsManager::privacy_IsMessageEncoded},
    {"showBusyMsg", PrefsManager::msg_IsShowAbsentMessageWhenBusy},
    {"showAwayMsg", PrefsManager::msg_IsShowAbsentMessageWhenAway},
    {"soundForMiniNook", PrefsManager::noti_IsUseSoundForMininook},
    {"soundForMessage", PrefsManager::noti_IsUseSoundForMessage},
    {"soundForLogin", PrefsManager::noti_IsUseSoundForLogin},
    {"soundForFileTransfer", PrefsManager::noti_IsUseSoundForFileTrans},
    {"soundForMemo", PrefsManager::noti_IsUseSoundForMemo},
    {"soundForBuddy", PrefsManager::noti_IsUseSoundForBuddy},
    {"useSound", PrefsManager::noti_IsUseSound},
    {"showMail", PrefsManager::noti_IsShowMailAlarm},
    {"showBounce", PrefsManager::noti_IsShowBounceAlarm},
    {"showMessage", PrefsManager::noti_IsShowChatAlarm},
    {"showAlertWhenConnection", PrefsManager::noti_IsShowLoginedAlarm},
    {"checkAway", PrefsManager::general_IsCheckAway},
    {"showEmoticon", PrefsManager::general_IsShowAsEmoticon},
    {"autoStart", PrefsManager::general_IsParleyAutoStart},
};

} // namespace

TEST_F(PrefsTest, WithNoUserEveryReaderFallsBack)
{
    // The dictionary is stored under an id that the provider does not return, because user.id is
    // still empty, so every reader takes its no-user fallback. These fallbacks differ from a new
    // account's values: save type 2 here against 1, and memo type 0 against 1.
    defaults().setUserDictionary(QStringLiteral("me@vela.test"), KCDefaultUserPreferences());
    for (const auto &reader : kBoolReaders)
        EXPECT_FALSE(reader.read()) << reader.key;
    EXPECT_EQ(PrefsManager::general_awayTimeInterval(), 10);
    EXPECT_EQ(PrefsManager::msg_saveChatType(), 2);
    EXPECT_FALSE(PrefsManager::isFirstLogined());
    EXPECT_TRUE(PrefsManager::expandedGroupNames().isEmpty());
    EXPECT_TRUE(PrefsManager::msg_absentMessage().isNull());
    EXPECT_TRUE(PrefsManager::msg_AbsentMsgColorString().isNull());
    EXPECT_EQ(PrefsManager::noti_showMemoType(), 0);
    // With no user the writer stores nothing, not even under the id that has a dictionary.
    PrefsManager::setFirstLogined(false);
    EXPECT_FALSE(defaults().userDictionary(QStringLiteral("me@vela.test")).contains("isFirstLogin"));
}

// Only one key is true at a time, so any reader that reads a neighbour's key shows up as a wrong
// true among the others.
TEST_F(PrefsTest, BooleanReadersReadTheirOwnKey)
{
    for (const auto &reader : kBoolReaders) {
        SCOPED_TRACE(reader.key);
        signIn({{QLatin1String(reader.key), true}});
        EXPECT_TRUE(reader.read());
        for (const auto &other : kBoolReaders) {
            if (&other != &reader) {
                EXPECT_FALSE(other.read()) << other.key;
            }
        }
        // Setting the key to false, not just removing it, checks that the reader returns the
        // stored value rather than testing whether the key is present.
        signIn({{QLatin1String(reader.key), false}});
        EXPECT_FALSE(reader.read());
    }
}

TEST_F(PrefsTest, DefaultsOfANewAccountReadBack)
{
    signIn(KCDefaultUserPreferences());
    // KCDefaultUserPreferences holds no isFirstLogin key, so a signed-in user with the key missing
    // reads true, while with no user the same reader gives false.
    EXPECT_TRUE(PrefsManager::isFirstLogined());
    EXPECT_EQ(PrefsManager::general_awayTimeInterval(), 10);
    EXPECT_EQ(PrefsManager::noti_showMemoType(), 1);
    EXPECT_EQ(PrefsManager::msg_saveChatType(), 1);
    EXPECT_EQ(PrefsManager::general_doubleClickOption(), 0);
    EXPECT_EQ(PrefsManager::msg_absentMessage(), QString(""));
    EXPECT_EQ(PrefsManager::general_DownloadFolder(), KCDefaultDownloadFolder());
    EXPECT_EQ(PrefsManager::msg_AbsentMsgFontName(), QStringLiteral("AppleGothic"));
    EXPECT_EQ(PrefsManager::msg_AbsentMsgColorString(), QStringLiteral("0"));
}

TEST_F(PrefsTest, WritersReplaceTheUsersDictionary)
{
    user.id = QStringLiteral("me@vela.test");
    // Writers need both a user and an existing dictionary; setting the id alone is not enough.
    PrefsManager::setFirstLogined(false); // no dictionary yet: nothing stored
    EXPECT_FALSE(defaults().hasUserDictionary(user.id));

    signIn({{"showMail", true}});
    // Each writer stores into the signed-in dictionary under its own key. The expected map below
    // shows that some keys differ from the writer names, such as showMemoIndex for the memo type,
    // and that writing nullopt for the online/offline groups adds no key at all.
    PrefsManager::setFirstLogined(false);
    PrefsManager::setNoti_IsShowMemoType(0);
    PrefsManager::setGeneral_IsShowAsEmoticon(true);
    PrefsManager::setExpandedGroupNames(QStringList{"Friends", "Work"});
    PrefsManager::setExpandedGroupNamesForOnlineOffline(std::nullopt);
    EXPECT_FALSE(PrefsManager::isFirstLogined());
    EXPECT_EQ(PrefsManager::expandedGroupNames(), (QStringList{"Friends", "Work"}));
    EXPECT_TRUE(PrefsManager::expandedGroupNamesForOnlineOffline().isEmpty());
    // Written through to the file.
    UserDefaults fromDisk(defaults().path());
    // A second UserDefaults opened on the same path sees the values, which proves the writers
    // saved to the file and not only in memory.
    EXPECT_EQ(fromDisk.userDictionary(user.id),
              (QVariantMap{{"showMail", true},
                           {"isFirstLogin", false},
                           {"showMemoIndex", 0},
                           {"showEmoticon", true},
                           {"ExpandGroupNames", QVariantList{"Friends", "Work"}}}));
}

TEST_F(PrefsTest, GlobalKeys)
{
    // With nothing stored, proxy mode reads 2, the port 0, the flags false and the server a null
    // string.
    EXPECT_EQ(PrefsManager::firewall_ProxyMode(), 2);
    EXPECT_EQ(PrefsManager::firewall_P2PPort(), 0);
    EXPECT_FALSE(PrefsManager::firewall_IsUseProxy());
    EXPECT_FALSE(PrefsManager::pref_IsAutoLogin());
    EXPECT_TRUE(PrefsManager::firewall_ProxyServer().isNull());
    // These setters take the value first and the key second.
    defaults().setInteger(1, "ProxyIndex");
    defaults().setInteger(6004, "P2PPort");
    defaults().setBool(true, "UseProxy");
    defaults().setBool(true, "autoLogin");
    defaults().setString("proxy.test", "ProxyServer");
    defaults().setString("user", "ProxyUser");
    defaults().setString("pw", "ProxyPassword");
    defaults().setInteger(8080, "ProxyPortHTTP");
    defaults().setInteger(1080, "ProxyPortSocks4");
    defaults().setInteger(1081, "ProxyPortSocks5");
    EXPECT_EQ(PrefsManager::firewall_ProxyMode(), 1);
    EXPECT_EQ(PrefsManager::firewall_P2PPort(), 6004);
    EXPECT_TRUE(PrefsManager::firewall_IsUseProxy());
    EXPECT_TRUE(PrefsManager::pref_IsAutoLogin());
    EXPECT_EQ(PrefsManager::firewall_ProxyServer(), QStringLiteral("proxy.test"));
    EXPECT_EQ(PrefsManager::firewall_ProxyUser(), QStringLiteral("user"));
    EXPECT_EQ(PrefsManager::firewall_ProxyPass(), QStringLiteral("pw"));
    // The mode picks the port key: 1 reads HTTP, 2 SOCKS4 and 3 SOCKS5, and any other mode, such
    // as 4 or 0, gives 0.
    const int ports[][2] = {{1, 8080}, {2, 1080}, {3, 1081}, {4, 0}, {0, 0}};
    for (const auto &p : ports)
        EXPECT_EQ(PrefsManager::firewall_ProxyPort(p[0]), p[1]) << p[0];
}

TEST_F(PrefsTest, ProfileOptions)
{
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    const struct {
        const char *mode; // nullptr: missing
        int option;
    } modes[] = {{"O", 0}, {"o", 0}, {"b", 1}, {"B", 1}, {"X", 2}, {"", 2}, {nullptr, 2}};
    for (const auto &m : modes) {
        me.setMProfileDict(m.mode ? PLProfileDict{{"orchard_open_mode", m.mode}} : PLProfileDict{});
        EXPECT_EQ(PrefsManager::orchard_publicOption(), m.option) << (m.mode ? m.mode : "missing");
    }
    const struct {
        const char *value;
        bool on;
    } flags[] = {{"1", true}, {"Y", true}, {"y", false}, {"N", false}, {"0", false}};
    for (const auto &f : flags) {
        me.setMProfileDict({{"orchard_noti1", f.value}, {"orchard_noti2", f.value}, {"allow_buddy_only", f.value}});
        EXPECT_EQ(PrefsManager::orchard_isNewTextAlarm(), f.on) << f.value;
        EXPECT_EQ(PrefsManager::orchard_isMsgGiftAlarm(), f.on) << f.value;
        EXPECT_EQ(PrefsManager::privacy_IsReceiveMessageToOnlyBuddy(), QLatin1String(f.value) == QLatin1String("Y"));
    }

    // With login type "N", a set orchard CMN counts as orchard-linked. With "Y", a non-empty ID
    // counts as parley-linked instead, and clearing that ID unlinks it.
    me.setLoginType("N");
    me.setOrchardCMN("o1");
    EXPECT_TRUE(PrefsManager::orchard_Islinked());
    EXPECT_FALSE(PrefsManager::parley_Islinked());
    me.setLoginType("Y");
    me.setVelaID("me@vela.test");
    EXPECT_FALSE(PrefsManager::orchard_Islinked());
    EXPECT_TRUE(PrefsManager::parley_Islinked());
    me.setVelaID("");
    EXPECT_FALSE(PrefsManager::parley_Islinked());
}

TEST_F(PrefsTest, ChatWithAllowedBuddiesSettlesTheProfileFromTheLocalChoice)
{
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    // The profile starts empty after the reset, so the reader falls back to the local
    // PrivacyCheckBuddy. A true local value yields false and writes "Y" into the profile as
    // allow_nonbuddy_chat.
    signIn({{"PrivacyCheckBuddy", true}});
    EXPECT_FALSE(PrefsManager::privacy_IsChatToAllowedBuddy());
    EXPECT_EQ(me.profileValueForKey("allow_nonbuddy_chat"), QStringLiteral("Y"));
    signIn({{"PrivacyCheckBuddy", false}});
    // Once the profile holds a value it wins, so changing the local choice has no effect here.
    EXPECT_FALSE(PrefsManager::privacy_IsChatToAllowedBuddy()); // the profile now decides

    me.setMProfileDict({});
    // With the profile empty again and the local value false, the reader yields true and writes
    // "N".
    EXPECT_TRUE(PrefsManager::privacy_IsChatToAllowedBuddy());
    EXPECT_EQ(me.profileValueForKey("allow_nonbuddy_chat"), QStringLiteral("N"));

    me.setMProfileDict({});
    user.id.clear();
    // With no user the local value cannot be read, and the result is the same as a false choice:
    // true, with "N" written.
    EXPECT_TRUE(PrefsManager::privacy_IsChatToAllowedBuddy());
    EXPECT_EQ(me.profileValueForKey("allow_nonbuddy_chat"), QStringLiteral("N"));
    // Any profile value other than "Y" counts as restricted to allowed buddies.
    me.setMProfileDict({{"allow_nonbuddy_chat", "anything"}});
    EXPECT_TRUE(PrefsManager::privacy_IsChatToAllowedBuddy());
}

TEST_F(PrefsTest, SaveChatTypePrefersTheProfile)
{
    signIn({{"saveDialogIndex", 1}});
    EXPECT_EQ(PrefsManager::msg_saveChatType(), 1);
    // A chat_save_opt in the profile overrides the local saveDialogIndex.
    PLMyInfoManager::sharedManager().setProfileValue("3", "chat_save_opt");
    EXPECT_EQ(PrefsManager::msg_saveChatType(), 3);
    signIn({});
    PLMyInfoManager::sharedManager().setMProfileDict({});
    // A signed-in user with neither value reads 0, unlike the 2 given when there is no user at
    // all.
    EXPECT_EQ(PrefsManager::msg_saveChatType(), 0);
}

TEST_F(PrefsTest, AbsenceMessageColour)
{
    const struct {
        double r, g, b;
        const char *text;
    } cases[] = {
        {1, 0.5, 0, "32767"}, {1, 0, 0, "255"}, {0, 0, 1, "16711680"}, {0, 1, 0, "65280"}, {1, 1, 1, "16777215"},
        {0.999, 0.001, 0, "254"},
    };
    for (const auto &c : cases) {
        signIn({{"AbsentMessageFontColorR", c.r}, {"AbsentMessageFontColorG", c.g}, {"AbsentMessageFontColorB", c.b}});
        EXPECT_EQ(PrefsManager::msg_AbsentMsgColorString(), QLatin1String(c.text)) << c.text;
    }
    // Components that are missing read as 0, and alpha is always 1.
    signIn({{"AbsentMessageFontColorG", 1.0}});
    const PLRGBColor colour = PrefsManager::msg_AbsentMsgFontColor();
    EXPECT_EQ(colour.red, 0);
    EXPECT_EQ(colour.green, 1);
    EXPECT_EQ(colour.alpha, 1);
}
