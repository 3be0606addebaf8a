/*
 * Tests the signed-in user's record kept by the PLMyInfoManager singleton. It covers parsing of
 * the profile reply, which fields reset() clears and keeps, tokens stored per account in the user
 * defaults file, the certificate-alert switch, and the profile download. Every fixture test points
 * the standard UserDefaults at a file inside a temporary folder, removes the configuration file
 * and resets both singletons, so the shared manager starts empty. TearDown repeats those steps and
 * detaches the log sink. Download tests serve replies from a local RawHttpServer whose URL is put
 * into the configuration, then wait on the captured log or on the manager's state.
 */
#include "BuddyManagement/PLMyInfoManager.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "Log.h"
#include "RawHttpServer.h"
#include "ServicesTestSupport.h"
#include "UserDefaults.h"
#include "Utils/PLConfManager.h"
#include "Utils/PLUtils.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace parley;
using namespace parley::test;

namespace {

// The log sink can be called off the test thread while the test reads the lines, so every access
// to gMyInfoLogged goes through this lock.
QMutex gLogLock;
// Every line handed to the sink since the last clear; tests clear it before the call whose logging
// they check.
QStringList gMyInfoLogged;
// Installed with setLogSink; each call appends one whole line, which is what logged() matches
// against.
void myInfoCaptureLog(const QString &line)
{
    QMutexLocker lock(&gLogLock);
    gMyInfoLogged << line;
}
// True only when some captured line equals text exactly: QStringList::contains compares whole
// entries, not substrings.
bool logged(const QString &text)
{
    QMutexLocker lock(&gLogLock);
    return gMyInfoLogged.contains(text);
}

class MyInfoTest : public ::testing::Test
{
protected:
    // Redirects the standard defaults to a file in mFolder and clears the configuration and the
    // manager, so no earlier test and none of the user's own settings can be seen.
    void SetUp() override
    {
        UserDefaults::standardUserDefaults().setPath(mFolder.filePath("defaults.plist"));
        QFile::remove(PLConfFilePath());
        PLConfManager::sharedManager().resetForTesting();
        me.resetForTesting();
    }
    // The capture sink is detached first so later logging cannot reach gMyInfoLogged. The
    // singletons are then cleared and the defaults pointed back at defaultPath() for whatever runs
    // next.
    void TearDown() override
    {
        setLogSink(nullptr);
        me.resetForTesting();
        QFile::remove(PLConfFilePath());
        PLConfManager::sharedManager().resetForTesting();
        UserDefaults::standardUserDefaults().setPath(UserDefaults::defaultPath());
    }
    // A case of the saved tokens, on a settings file of its own: this
    // process was handed `receivedByAlice` for alice (none: nullptr) and
    // signed out (the token stays its last for alice); another process then
    // wrote `file`.
    void tokenCase(const char *name, const char *receivedByAlice, const QVariantMap &file)
    {
        // Each case gets a fresh manager and a file named after the case, so tokens from one case
        // never reach the next.
        me.resetForTesting();
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        defaults.setPath(mFolder.filePath(QString::fromLatin1(name) + QStringLiteral(".plist")));
        if (receivedByAlice) {
            me.setLoginID(QStringLiteral("alice@parley.test"));
            me.setToken(QLatin1String(receivedByAlice));
            // reset() clears the login ID, as ResetClearsTheIdentityOnly shows, so later lookups
            // must name their account explicitly.
            me.reset();
        }
        UserDefaults otherProcess(defaults.path());
        // The EXPECT catches a failed write, which would otherwise leave the case checking a file
        // that lacks the keys it means to test.
        EXPECT_TRUE(otherProcess.setObjects(file));
    }
    // Holds the per-test defaults files; QTemporaryDir removes the directory when the fixture is
    // destroyed.
    QTemporaryDir mFolder;
    // A reference to the process-wide manager, not a fresh object, so its state carries across
    // tests unless resetForTesting() clears it.
    PLMyInfoManager &me = PLMyInfoManager::sharedManager();
    // The profile download runs on the program's web workers, for a session.
    PLWebWorkers mWorkers;
    // Passed to downloadProfile as the session the request belongs to; it lives as long as the
    // fixture.
    QObject mSession;
};

} // namespace

// profileDictFrom is static, so no fixture is needed. The cases pin the parser down: lines split
// on a bare line feed only, so a header followed by CR never matches; a line with two '=' is
// dropped; keys and values lose surrounding spaces and tabs; a later key overwrites an earlier
// one; a line starting with '[' closes the section or reopens it. In the first case
// "allow_buddy_only = Y" yields the key allow_buddy_only with the value Y, while x=1 under [other]
// is left out.
TEST(PLMyInfoProfile, ParsesTheProfileSection)
{
    using Map = PLProfileDict;
    const struct {
        const char *name;
        QString reply;
        Map profile;
    } cases[] = {
        {"the documented example", "[profile]\nallow_buddy_only = Y\nchat_save_opt=N\n[other]\nx=1\n[Test]",
         Map{{"allow_buddy_only", "Y"}, {"chat_save_opt", "N"}}},
        {"CR LF lines do not open the section", "[profile]\r\nallow_buddy_only=Y\r\n[Test]", Map{}},
        {"a carriage return stays in the value", "[profile]\na=Y\r\n[Test]", Map{{"a", "Y\r"}}},
        {"two equals signs are ignored", "[profile]\na=b=c\nd=e\n[Test]", Map{{"d", "e"}}},
        {"tabs and spaces are trimmed", "[profile]\n\t k \t=\t v w \n[Test]", Map{{"k", "v w"}}},
        {"a later key wins, empty lines skipped", "\n[profile]\n\na=1\n\na=2\n[Test]", Map{{"a", "2"}}},
        {"lines before the section are ignored", "a=1\nnoise\n[profile]\nb=2\n[Test]", Map{{"b", "2"}}},
        {"a line without = not starting with [ is ignored", "[profile]\nnoise\nb=2\n[Test]", Map{{"b", "2"}}},
        {"the section opens again", "[profile]\na=1\n[x]\nb=2\n[profile]\nc=3\n[Test]",
         Map{{"a", "1"}, {"c", "3"}}},
        {"empty key and value", "[profile]\n=\n[Test]", Map{{"", ""}}},
        {"no section", "a=1\n[Test]", Map{}},
        {"empty", "", Map{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PLMyInfoManager::profileDictFrom(c.reply), c.profile);
    }
}

// loginType() is false only for the exact strings n and N; empty, null and NN all count as true.
TEST_F(MyInfoTest, LoginTypeEmptyFieldsAndOrchardID)
{
    const struct {
        QString type;
        bool loginType;
    } cases[] = {{"n", false}, {"N", false}, {"Y", true}, {"", true}, {QString(), true}, {"NN", true}};
    for (const auto &c : cases) {
        me.setLoginType(c.type);
        EXPECT_EQ(me.loginType(), c.loginType) << c.type.toStdString();
    }
    // A value of %00 given to the CMN and ID setters reads back as null.
    me.setOrchardCMN(QStringLiteral("%00"));
    EXPECT_TRUE(me.orchardCMN().isNull());
    me.setQ7CMN(QStringLiteral("%00"));
    EXPECT_TRUE(me.q7CMN().isNull());
    me.setOrchardID(QStringLiteral("%00"));
    EXPECT_TRUE(me.orchardID().isNull());
    // setProfileValue takes the value first and the key second. With no ID of its own, orchardID()
    // falls back to the profile's orchard_id; one set directly then takes precedence.
    me.setProfileValue(QStringLiteral("abc"), QStringLiteral("orchard_id"));
    EXPECT_EQ(me.orchardID(), QStringLiteral("abc"));
    me.setOrchardID(QStringLiteral("own"));
    EXPECT_EQ(me.orchardID(), QStringLiteral("own"));
    // A null value stored under a key reads back as null rather than as an empty string.
    me.setProfileValue(QString(), QStringLiteral("k"));
    EXPECT_TRUE(me.profileValueForKey(QStringLiteral("k")).isNull());
}

TEST_F(MyInfoTest, ResetClearsTheIdentityOnly)
{
    me.setLoginID("a@vela.test");
    me.setCMN("1");
    me.setTicket("t");
    me.setVelaCMN("v");
    me.setOrchardCMN("o");
    me.setQ7CMN("q");
    me.setLoginType("N");
    me.setStatus(3);
    me.setDpIP("10.0.0.1");
    me.setDpKey("key");
    me.setQ7Mode(true);
    me.setGlobalMode(true);
    me.setProfileValue("Y", "allow_buddy_only");
    me.setMUserConfPath("/x");
    // The expectations below split the fields. The sign-in identity, profile, conf path and both
    // modes are cleared, while q7CMN, the login type, the status and the dp address and key
    // survive.
    me.reset();
    EXPECT_TRUE(me.loginID().isNull());
    EXPECT_TRUE(me.cmn().isNull());
    EXPECT_TRUE(me.ticket().isNull());
    EXPECT_TRUE(me.velaCMN().isNull());
    EXPECT_TRUE(me.orchardCMN().isNull());
    EXPECT_TRUE(me.mProfileDict().isEmpty());
    EXPECT_TRUE(me.userConfPath().isNull());
    EXPECT_FALSE(me.isQ7Mode() || me.isGlobalMode());
    EXPECT_EQ(me.q7CMN(), QStringLiteral("q"));
    EXPECT_EQ(me.mLoginType(), QStringLiteral("N"));
    EXPECT_EQ(me.status(), 3);
    EXPECT_EQ(me.dpIP(), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(me.dpKey(), QStringLiteral("key"));
}

TEST_F(MyInfoTest, TokenIsKeptInThePrivateDefaultsFile)
{
    // Tokens go under accountToken: followed by the login ID; the bare accountToken key must stay
    // absent.
    const QString key = QStringLiteral("accountToken:a@vela.test");
    me.setLoginID(QStringLiteral("a@vela.test"));
    me.setToken(QStringLiteral("secret-token"));
    EXPECT_EQ(me.mToken(), QStringLiteral("secret-token"));
    // A fresh UserDefaults on the same path reads the file, so the check sees what setToken wrote
    // to disk.
    UserDefaults fromDisk(UserDefaults::standardUserDefaults().path());
    EXPECT_EQ(fromDisk.stringForKey(key), QStringLiteral("secret-token"));
    EXPECT_FALSE(fromDisk.objectForKey(QStringLiteral("accountToken")).isValid());
    // The defaults file must grant no read or write bit to group or others.
    EXPECT_EQ(QFile(UserDefaults::standardUserDefaults().path()).permissions()
                  & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // A null token removes the account's key instead of storing an empty value.
    me.setToken(QString());
    EXPECT_FALSE(UserDefaults(UserDefaults::standardUserDefaults().path()).objectForKey(key).isValid());
}

namespace {

const QString kAliceID = QStringLiteral("alice@parley.test");
const QString kBobID = QStringLiteral("bob@parley.test");

// The settings as today's program and the one before it left them: the
// messenger's account, and a token under the single key of before.
QVariantMap savedBefore(const char *token)
{
    // accountname and accountDomain together name kAliceID's account, which is why the tests below
    // treat the bare token as belonging to kAliceID.
    return {{QStringLiteral("accountname"), QStringLiteral("alice")},
            {QStringLiteral("accountDomain"), QStringLiteral("parley.test")},
            {QStringLiteral("accountToken"), QLatin1String(token)}};
}

QVariantMap savedFor(const QString &userID, const char *token)
{
    // Builds the per-account key: accountToken: followed by the user ID, mapped to token.
    return {{QStringLiteral("accountToken:") + userID, QLatin1String(token)}};
}

// a is taken by value so the caller's map is untouched; on a shared key, b's value replaces a's.
QVariantMap merged(QVariantMap a, const QVariantMap &b)
{
    a.insert(b);
    return a;
}

} // namespace

// Which token a sign-in of an account may use: its own only, the one this
// process received first; the single key of before only for the account the
// messenger saved as its own, and only while it has no key of its own.
TEST_F(MyInfoTest, ASavedTokenIsReadOnlyForItsOwnAccount)
{
    // Worked case: with t-mine received for kAliceID and t-other-process written to kAliceID's key
    // on disk, savedToken(kAliceID) gives t-mine. Asking for kBobID in the next case gives the
    // file's t-bob, because t-mine belonged to kAliceID.
    const struct {
        const char *name;
        const char *receivedByAlice; // what this process was handed for alice (none: nullptr)
        QVariantMap file;            // what another process wrote since
        QString account;
        const char *expected;
    } cases[] = {
        {"own key", nullptr, savedFor(kAliceID, "t-alice"), kAliceID, "t-alice"},
        {"another account's key", nullptr, savedFor(kBobID, "t-bob"), kAliceID, ""},
        {"the key of before, for the saved account", nullptr, savedBefore("t-old"), kAliceID, "t-old"},
        {"the key of before, for another account", nullptr, savedBefore("t-old"), kBobID, ""},
        {"the key of before, once the account has its own", nullptr,
         merged(savedBefore("t-old"), savedFor(kAliceID, "t-alice")), kAliceID, "t-alice"},
        {"this process's own first", "t-mine", savedFor(kAliceID, "t-other-process"), kAliceID, "t-mine"},
        {"this process's own, for its account only", "t-mine", savedFor(kBobID, "t-bob"), kBobID, "t-bob"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tokenCase(c.name, c.receivedByAlice, c.file);
        UserDefaults::standardUserDefaults().synchronize();
        EXPECT_EQ(me.savedToken(c.account), QLatin1String(c.expected));
    }
}

// A token received is saved for the account signed in, and for it alone.
TEST_F(MyInfoTest, ATokenReceivedIsSavedForItsAccountAlone)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // kBobID's key exists before any sign-in. Carol's token is set under carol's ID, and then the
    // ID switches. Each setToken should write only the key of the ID current at that call and
    // leave every other account's key in place.
    ASSERT_TRUE(defaults.setObjects(savedFor(kBobID, "t-bob")));
    me.setLoginID(QStringLiteral("carol@parley.test"));
    me.setToken(QStringLiteral("t-carol"));
    me.setLoginID(kAliceID);
    me.setToken(QStringLiteral("t-alice"));
    const UserDefaults onDisk(defaults.path());
    EXPECT_EQ(onDisk.stringForKey(QStringLiteral("accountToken:alice@parley.test")), QStringLiteral("t-alice"));
    EXPECT_EQ(onDisk.stringForKey(QStringLiteral("accountToken:bob@parley.test")), QStringLiteral("t-bob"));
    EXPECT_EQ(onDisk.stringForKey(QStringLiteral("accountToken:carol@parley.test")), QStringLiteral("t-carol"));
    EXPECT_FALSE(onDisk.objectForKey(QStringLiteral("accountToken")).isValid());
}

// The single key of before moves once to the account the messenger had
// saved as its own; another account saved later never reads it, whichever
// process touches the tokens first.
TEST_F(MyInfoTest, TheTokenOfBeforeMovesOnceToItsAccount)
{
    // Three first contacts with the legacy key, each made for kBobID: a lookup, a token received,
    // and a forget. Whichever comes first must move the bare key to kAliceID's own key.
    const std::function<void()> firstTouches[] = {
        [this] { me.savedToken(kBobID); },
        [this] {
            me.setLoginID(kBobID);
            me.setToken(QStringLiteral("t-bob"));
        },
        [this] { me.forgetSavedToken(kBobID, QStringLiteral("t-old")); },
    };
    int i = 0;
    for (const auto &touch : firstTouches) {
        SCOPED_TRACE(i);
        me.resetForTesting();
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        // i both names the file and labels the trace, so the three runs use before-0, before-1 and
        // before-2.
        defaults.setPath(mFolder.filePath(QStringLiteral("before-%1.plist").arg(i++)));
        ASSERT_TRUE(defaults.setObjects(savedBefore("t-old")));
        touch();
        const UserDefaults onDisk(defaults.path());
        EXPECT_FALSE(onDisk.objectForKey(QStringLiteral("accountToken")).isValid());
        EXPECT_EQ(onDisk.stringForKey(QStringLiteral("accountToken:alice@parley.test")), QStringLiteral("t-old"));
        // The messenger saves bob as its own account now.
        ASSERT_TRUE(defaults.setObjects({{QStringLiteral("accountname"), QStringLiteral("bob")}}));
        EXPECT_NE(me.savedToken(kBobID), QStringLiteral("t-old"));
        EXPECT_EQ(me.savedToken(kAliceID), QStringLiteral("t-old"));
    }
}

// A refused token is forgotten for the account it was refused for, and only
// when it is still the one saved: a token another process saved since stays.
TEST_F(MyInfoTest, OnlyTheRefusedTokenOfTheRefusedAccountIsForgotten)
{
    // Worked case: this process received t-alice and the file holds t-newer for kAliceID.
    // Forgetting t-alice returns true, yet kAliceID still reads t-newer afterwards. In the last
    // case, a null refusal clears both kAliceID's token and the legacy one, while kBobID keeps
    // t-bob.
    const struct {
        const char *name;
        const char *receivedByAlice;
        QVariantMap file;
        QString account;
        const char *refused; // nullptr: whatever is saved
        bool forgotten;
        const char *aliceAfter;
        const char *bobAfter;
    } cases[] = {
        {"the saved one", nullptr, savedFor(kAliceID, "t-alice"), kAliceID, "t-alice", true, "", ""},
        {"one saved since by another process", "t-alice", savedFor(kAliceID, "t-newer"), kAliceID, "t-alice", true,
         "t-newer", ""},
        {"another account's", nullptr, merged(savedFor(kAliceID, "t-alice"), savedFor(kBobID, "t-bob")), kBobID,
         "t-alice", false, "t-alice", "t-bob"},
        {"the key of before, refused", nullptr, savedBefore("t-old"), kAliceID, "t-old", true, "", ""},
        {"the key of before, for another account", nullptr, savedBefore("t-old"), kBobID, "t-old", false, "t-old", ""},
        {"whatever is saved", "t-alice", merged(savedBefore("t-old"), savedFor(kBobID, "t-bob")), kAliceID, nullptr,
         true, "", "t-bob"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tokenCase(c.name, c.receivedByAlice, c.file);
        // A null refused token asks the manager to forget whatever is saved for the account.
        EXPECT_EQ(me.forgetSavedToken(c.account, c.refused ? QLatin1String(c.refused) : QString()), c.forgotten);
        EXPECT_EQ(me.savedToken(kAliceID), QLatin1String(c.aliceAfter));
        EXPECT_EQ(me.savedToken(kBobID), QLatin1String(c.bobAfter));
    }
}

// setDisableCertAlert does nothing until the user's dictionary exists in the defaults. Once it
// exists, the flag is added beside the entries already there, as the map comparison shows.
TEST_F(MyInfoTest, CertificateAlertSwitchNeedsTheUsersDictionary)
{
    me.setLoginID(QStringLiteral("a@vela.test"));
    me.setDisableCertAlert(true);
    EXPECT_FALSE(me.disableCertAlert());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().hasUserDictionary(QStringLiteral("a@vela.test")));

    UserDefaults::standardUserDefaults().setUserDictionary(QStringLiteral("a@vela.test"), {{"showMail", true}});
    me.setDisableCertAlert(true);
    EXPECT_TRUE(me.disableCertAlert());
    EXPECT_EQ(UserDefaults::standardUserDefaults().userDictionary(QStringLiteral("a@vela.test")),
              (QVariantMap{{"showMail", true}, {"disableCertAlert", true}}));

    // A stored choice alone does not hide the alert in a new run.
    me.resetForTesting();
    me.setLoginID(QStringLiteral("a@vela.test"));
    EXPECT_FALSE(me.disableCertAlert());
}

TEST_F(MyInfoTest, ProfileDownloadPostsEscapedValuesAndReplacesTheProfile)
{
    RawHttpServer server;
    // No final line feed: the last value must not pick up the closing line.
    server.answer("/profile", "[profile]\nallow_buddy_only = Y\nchat_save_opt=N");
    // get_profile_url in the CRLF-terminated configuration text points the download at the local
    // server.
    PLConfManager::sharedManager().setConf(("get_profile_url=" + server.url("/profile") + "\r\n").toUtf8(), 1);
    me.setCMN(QStringLiteral("12&3"));
    // Both values hold URL-reserved characters. The expected body shows each one percent-encoded:
    // & as %26, = as %3D, a space as %20, + as %2B and / as %2F.
    me.setTicket(QStringLiteral("a=b&c d+/"));
    // A stale key shows that the reply replaces the whole profile instead of merging into it.
    me.setProfileValue("old", "stale");
    me.downloadProfile(&mSession);
    // The stale key vanishing is the sign that the reply was applied on this side. Exactly one
    // POST must have reached the server.
    ASSERT_TRUE(waitUntil([&] { return me.profileValueForKey("stale").isNull(); }, 20000));
    ASSERT_EQ(server.receivedCount(), 1);
    const ReceivedRequest request = server.received().first();
    EXPECT_EQ(request.method, QByteArray("POST"));
    EXPECT_EQ(request.body, QByteArray("type=service&cmn=12%263&ticket=a%3Db%26c%20d%2B%2F"));
    EXPECT_EQ(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded;charset=UTF-8"));
    EXPECT_EQ(me.mProfileDict(), (PLProfileDict{{"allow_buddy_only", "Y"}, {"chat_save_opt", "N"}}));
}

TEST_F(MyInfoTest, ProfileDownloadNeedsItsValues)
{
    RawHttpServer server;
    server.answer("/profile", "[profile]\na=1\n");
    setLogSink(myInfoCaptureLog);
    me.setCMN("1");
    me.setTicket("t");
    me.downloadProfile(&mSession); // no address configured: nothing is sent
    PLConfManager::sharedManager().setConf(("get_profile_url=" + server.url("/profile") + "\r\n").toUtf8(), 1);
    me.setTicket(QString());
    {
        QMutexLocker lock(&gLogLock);
        gMyInfoLogged.clear();
    }
    me.downloadProfile(&mSession); // no ticket: the worker stops
    // The stopping worker logs a line; waiting for it makes sure the worker ran before checking
    // that the server saw nothing.
    ASSERT_TRUE(waitUntil([] {
        QMutexLocker lock(&gLogLock);
        return !gMyInfoLogged.isEmpty();
    }));
    EXPECT_EQ(server.receivedCount(), 0);
}

// The profile's web server is gone (an outage at the sign-in): the failed
// request tells itself in its own line, and nothing more is logged for it.
TEST_F(MyInfoTest, AProfileRequestThatFailsIsToldByItsRequestAlone)
{
    QTcpServer closed;
    // Listening and then closing yields a local port that nothing listens on, so the request to it
    // fails.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/profile").arg(closed.serverPort());
    closed.close();
    PLConfManager::sharedManager().setConf(("get_profile_url=" + url + "\r\n").toUtf8(), 1);
    {
        QMutexLocker lock(&gLogLock);
        gMyInfoLogged.clear();
    }
    // The sink is attached after the clear, so only lines from this download are counted.
    setLogSink(myInfoCaptureLog);
    me.setCMN("1");
    me.setTicket("t");
    me.downloadProfile(&mSession);
    const auto lines = [] {
        QMutexLocker lock(&gLogLock);
        return gMyInfoLogged;
    };
    // Only the prefix is matched; the error text after it comes from the network layer.
    ASSERT_TRUE(waitUntil([&] { return lines().join('\n').contains("request failed: POST " + url + ": "); }, 20000))
        << lines().join('\n').toStdString();
    // Its result handed back and taken: the worker let it go after posting it.
    ASSERT_TRUE(waitUntil([&] { return mWorkers.liveRequests() == 0; }, 20000));
    // Delivers the result posted back to the main thread, so any line that handling it would log
    // is counted below.
    runPostedEvents();
    EXPECT_EQ(lines().size(), 1) << lines().join('\n').toStdString();
    EXPECT_TRUE(me.mProfileDict().isEmpty());
}

TEST_F(MyInfoTest, AProfileForAnEarlierSignInIsDropped)
{
    RawHttpServer server;
    server.answer("/profile", "[profile]\nallow_buddy_only=Y\n");
    PLConfManager::sharedManager().setConf(("get_profile_url=" + server.url("/profile") + "\r\n").toUtf8(), 1);
    setLogSink(myInfoCaptureLog);
    me.setCMN("1");
    me.setTicket("t");
    me.downloadProfile(&mSession);
    // The account signs out before the reply can reach the main thread.
    me.reset();
    // With the sign-in changed before the reply is handled, the profile must be dropped and logged
    // instead of filling the new account's profile.
    me.setLoginID(QStringLiteral("b@vela.test"));
    ASSERT_TRUE(waitUntil([] { return logged(QStringLiteral("profile of a previous sign-in dropped")); }, 20000));
    EXPECT_TRUE(me.mProfileDict().isEmpty());
}
