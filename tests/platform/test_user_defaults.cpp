/*
 * Tests a settings store that keeps typed values in a property-list file. Each fixture test gets a
 * fresh temporary folder and captures the store's log lines in a global list behind a mutex,
 * because the background writer logs from its own thread. The tests cover typed round trips,
 * conversions between types, registered defaults, per-user dictionaries, file modes, failed and
 * refused writes, unreadable files moved aside, and writes skipped when nothing changed, judged by
 * whether the file's inode changed. Later groups repeat these checks in the background mode and
 * then run two helper processes on one file.
 */
#include "FileSizeLimit.h"
#include "Log.h"
#include "PropertyList.h"
#include "SettingsProcess.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace parley;

namespace {

// Returns the permission bits, including setuid, setgid and sticky, or 0 when stat fails, so a
// missing file never matches the expected 0600 or 0700.
mode_t fileMode(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty one compare
// the same.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opens and every byte is written; used to plant unreadable settings files
// and the blocker file.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// What the file itself holds, read by the property-list reader alone.
QVariantMap fileValues(const QString &path) { return PropertyList::readFile(path).value.toMap(); }

// Lines the sink has received since the last SetUp. Tests count them, so two refused values must
// leave exactly two lines.
QStringList gLog;
// The background writer logs from its own thread.
QMutex gLogLock;
// Returns a copy taken under the lock, so the caller can inspect it while a background writer may
// still be appending.
QStringList loggedLines()
{
    QMutexLocker lock(&gLogLock);
    return gLog;
}

// The settings path lies one folder below the temporary folder, so the store must create that
// folder on its first write.
class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mDir.isValid());
        mPath = mDir.filePath(QStringLiteral("Parley/Parley.plist"));
        // Cleared before the sink goes in, so no line from an earlier test counts in this one.
        gLog.clear();
        // Appends under the lock because lines can arrive from the background writer's thread.
        setLogSink([](const QString &line) {
            QMutexLocker lock(&gLogLock);
            gLog.append(line);
        });
    }
    // Removing the sink keeps later log lines out of gLog once the temporary folder is gone.
    void TearDown() override { setLogSink(nullptr); }

    // A settings path under a plain file where its folder goes: every write
    // fails until unblock().
    QString blockedPath(const QString &name = QStringLiteral("blocker"))
    {
        // Each call replaces mBlocker, so unblock() can only remove the latest blocker.
        mBlocker = mDir.filePath(name);
        EXPECT_TRUE(writeBytes(mBlocker, "x"));
        // The settings folder would have to be a directory named like the plain file, so creating
        // the folder, and with it any write, fails.
        return mBlocker + QStringLiteral("/Parley.plist");
    }
    // Once the plain file is gone, the next write can create the folder.
    bool unblock() { return QFile::remove(mBlocker); }

    // Each test gets its own folder, so files from one test never reach another.
    QTemporaryDir mDir;
    QString mPath;
    QString mBlocker;
};

// ---- typed values survive a reload from the file --------------------------------

struct TypedCase {
    const char *label;
    // Returns what the store's setters returned; a false result stops the case before any check
    // runs.
    std::function<bool(UserDefaults &)> set;
    // Runs twice per case, once on the live store and once on a store reloaded from the file.
    std::function<void(const UserDefaults &)> check;
};

// Makes gtest print a parameter by its label instead of dumping the bytes of its std::function
// members.
void PrintTo(const TypedCase &c, std::ostream *os) { *os << c.label; }

class TypedTest : public UserDefaultsTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedTest, ValueSurvivesAReload)
{
    {
        // The inner scope destroys this store before the reload, so the reload sees only what
        // reached the file.
        UserDefaults defaults(mPath);
        ASSERT_TRUE(GetParam().set(defaults));
        GetParam().check(defaults);
    }
    UserDefaults reloaded(mPath);
    GetParam().check(reloaded);
}

// Every case uses the same key; each test has its own file, so the cases cannot see each other's
// values.
const QString K = QStringLiteral("key");

// The last lambda names each instance after its label, for example
// TypedTest.ValueSurvivesAReload/string.
INSTANTIATE_TEST_SUITE_P(
    UserDefaults, TypedTest,
    ::testing::Values(
        TypedCase{"string", [](UserDefaults &d) { return d.setString(QStringLiteral("한글 <&>"), K); },
                  [](const UserDefaults &d) { EXPECT_EQ(d.stringForKey(K), QStringLiteral("한글 <&>")); }},
        TypedCase{"integer", [](UserDefaults &d) { return d.setInteger(-9000000000LL, K); },
                  [](const UserDefaults &d) { EXPECT_EQ(d.integerForKey(K), -9000000000LL); }},
        TypedCase{"boolTrue", [](UserDefaults &d) { return d.setBool(true, K); },
                  [](const UserDefaults &d) {
                      EXPECT_TRUE(d.boolForKey(K));
                      // A true value must come back typed as a bool, not as the number 1.
                      EXPECT_EQ(d.objectForKey(K).typeId(), QMetaType::Bool);
                  }},
        TypedCase{"boolFalse", [](UserDefaults &d) { return d.setBool(false, K); },
                  [](const UserDefaults &d) {
                      EXPECT_FALSE(d.boolForKey(K));
                      // A false value is still a stored value: isValid tells it apart from an
                      // absent key.
                      EXPECT_TRUE(d.objectForKey(K).isValid());
                  }},
        TypedCase{"double", [](UserDefaults &d) { return d.setDouble(0.1, K); },
                  [](const UserDefaults &d) { EXPECT_EQ(d.doubleForKey(K), 0.1); }},
        TypedCase{"data", [](UserDefaults &d) { return d.setData(QByteArray("\x00\xff", 2), K); },
                  [](const UserDefaults &d) { EXPECT_EQ(d.dataForKey(K), QByteArray("\x00\xff", 2)); }},
        TypedCase{"array",
                  [](UserDefaults &d) { return d.setArray({QStringLiteral("a"), qlonglong(2)}, K); },
                  [](const UserDefaults &d) {
                      // The element order and the qlonglong type of the integer are both part of
                      // the expected list.
                      EXPECT_EQ(d.arrayForKey(K), (QVariantList{QStringLiteral("a"), qlonglong(2)}));
                  }},
        TypedCase{"dictionary",
                  [](UserDefaults &d) { return d.setDictionary({{QStringLiteral("x@y"), true}}, K); },
                  [](const UserDefaults &d) {
                      // A key containing '@' inside a nested dictionary comes back unchanged.
                      EXPECT_EQ(d.dictionaryForKey(K), (QVariantMap{{QStringLiteral("x@y"), true}}));
                  }},
        TypedCase{"removeAfterSet",
                  [](UserDefaults &d) { return d.setInteger(5, K) && d.removeObjectForKey(K); },
                  [](const UserDefaults &d) { EXPECT_FALSE(d.objectForKey(K).isValid()); }},
        TypedCase{"nullStringRemoves",
                  [](UserDefaults &d) { return d.setString(QStringLiteral("v"), K) && d.setString(QString(), K); },
                  [](const UserDefaults &d) { EXPECT_FALSE(d.objectForKey(K).isValid()); }},
        TypedCase{"emptyStringIsKept",
                  [](UserDefaults &d) { return d.setString(QString(""), K); },
                  [](const UserDefaults &d) {
                      // An empty but non-null string is stored, unlike the null string in
                      // nullStringRemoves, which deletes the key.
                      EXPECT_TRUE(d.objectForKey(K).isValid());
                      EXPECT_TRUE(d.stringForKey(K).isEmpty());
                  }}),
    [](const auto &info) { return std::string(info.param.label); });

// ---- typed reads of whatever is stored ---------------------------------------------

struct ConversionCase {
    const char *label;
    // The value stored as it is. The fields after it are what each typed getter must return for
    // that value.
    QVariant stored;
    QString asString;
    qint64 asInteger;
    bool asBool;
    double asDouble;
};

// Prints the label so gtest does not dump the QVariant.
void PrintTo(const ConversionCase &c, std::ostream *os) { *os << c.label; }

class ConversionTest : public UserDefaultsTest, public ::testing::WithParamInterface<ConversionCase> {};

// All four getters read the same stored value with no reload, so this checks only the conversions
// done in memory.
TEST_P(ConversionTest, TypedReadsConvertSensibly)
{
    const ConversionCase &c = GetParam();
    UserDefaults defaults(mPath);
    ASSERT_TRUE(defaults.setObject(c.stored, K));
    EXPECT_EQ(defaults.stringForKey(K), c.asString);
    EXPECT_EQ(defaults.integerForKey(K), c.asInteger);
    EXPECT_EQ(defaults.boolForKey(K), c.asBool);
    EXPECT_EQ(defaults.doubleForKey(K), c.asDouble);
}

// Examples of how values convert. 2.5 reads as the integer 2. 1e300 reads as the integer 0 because
// it does not fit a qint64. " 42 " keeps its spaces as a string but reads as 42. "YES" is true as
// a bool but 0 as a number. true reads as a null string, 1 and 1.0. Data and lists read as empty,
// zero and false.
INSTANTIATE_TEST_SUITE_P(
    UserDefaults, ConversionTest,
    ::testing::Values(ConversionCase{"integer", qlonglong(7), QStringLiteral("7"), 7, true, 7.0},
                      ConversionCase{"zero", qlonglong(0), QStringLiteral("0"), 0, false, 0.0},
                      ConversionCase{"double", 2.5, QStringLiteral("2.5"), 2, true, 2.5},
                      ConversionCase{"hugeDouble", 1e300, QStringLiteral("1e+300"), 0, true, 1e300},
                      ConversionCase{"boolTrue", true, QString(), 1, true, 1.0},
                      ConversionCase{"numericString", QStringLiteral(" 42 "), QStringLiteral(" 42 "), 42, true, 42.0},
                      ConversionCase{"yesString", QStringLiteral("YES"), QStringLiteral("YES"), 0, true, 0.0},
                      ConversionCase{"wordString", QStringLiteral("hello"), QStringLiteral("hello"), 0, false, 0.0},
                      ConversionCase{"data", QByteArray("12"), QString(), 0, false, 0.0},
                      ConversionCase{"list", QVariantList{qlonglong(1)}, QString(), 0, false, 0.0}),
    [](const auto &info) { return std::string(info.param.label); });

// A string value must never be read back as data, an array, a dictionary or a user dictionary.
TEST_F(UserDefaultsTest, ContainerReadsOfOtherTypesAreEmpty)
{
    UserDefaults defaults(mPath);
    ASSERT_TRUE(defaults.setString(QStringLiteral("text"), K));
    EXPECT_TRUE(defaults.dataForKey(K).isNull());
    EXPECT_TRUE(defaults.arrayForKey(K).isEmpty());
    EXPECT_TRUE(defaults.dictionaryForKey(K).isEmpty());
    EXPECT_FALSE(defaults.hasUserDictionary(K));
}

// ---- registered defaults ------------------------------------------------------------

TEST_F(UserDefaultsTest, RegisteredDefaultsApplyOnlyWhileUnsetAndAreNeverWritten)
{
    UserDefaults defaults(mPath);
    // Registered defaults live only in memory and answer only for keys that have no value of their
    // own.
    defaults.registerDefaults({{QStringLiteral("autoLogin"), 1}, {QStringLiteral("P2PPort"), QStringLiteral("6000")}});
    // The second call merges with the first: autoLogin keeps 1 and P2PPort becomes "7000".
    defaults.registerDefaults({{QStringLiteral("P2PPort"), QStringLiteral("7000")}}); // merges, later wins
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("autoLogin")), 1);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("P2PPort")), QStringLiteral("7000"));

    ASSERT_TRUE(defaults.setInteger(0, QStringLiteral("autoLogin")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("autoLogin")), 0);
    // The file holds only the key that was set and none of the registered ones; integers come back
    // from it as qlonglong.
    EXPECT_EQ(fileValues(mPath), (QVariantMap{{QStringLiteral("autoLogin"), qlonglong(0)}}));

    ASSERT_TRUE(defaults.removeObjectForKey(QStringLiteral("autoLogin")));
    // With its own value removed, the key falls back to the registered 1, and the file becomes an
    // empty map.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("autoLogin")), 1);
    EXPECT_EQ(fileValues(mPath), QVariantMap());
}

// ---- per-user dictionaries --------------------------------------------------------------

TEST_F(UserDefaultsTest, UserDictionariesAreStoredUnderTheUserIdIntact)
{
    // The user ids contain '@' and are stored as top-level keys beside ordinary settings.
    const QString alice = QStringLiteral("alice@mail.example.com");
    const QString bob = QStringLiteral("bob@mail.example.com");
    {
        UserDefaults defaults(mPath);
        ASSERT_TRUE(defaults.setString(QStringLiteral("alice"), QStringLiteral("accountname")));
        ASSERT_TRUE(defaults.setUserDictionary(alice, {{QStringLiteral("disableCertAlert"), true},
                                                       {QStringLiteral("saveDialogIndex"), 2}}));
        ASSERT_TRUE(defaults.setUserDictionary(bob, {{QStringLiteral("saveDialogIndex"), 0}}));
        // Replacing is whole: the old keys go.
        ASSERT_TRUE(defaults.setUserDictionary(alice, {{QStringLiteral("saveDialogIndex"), 1}}));
    }
    const QVariantMap onDisk = fileValues(mPath);
    // QVariantMap keys come out sorted, so the expected list is in alphabetical order.
    EXPECT_EQ(onDisk.keys(), (QStringList{QStringLiteral("accountname"), alice, bob}));
    // The raw bytes show the id written as one key, not split at '@' and not nested.
    EXPECT_TRUE(contents(mPath).contains("<key>alice@mail.example.com</key>"));

    UserDefaults reloaded(mPath);
    EXPECT_TRUE(reloaded.hasUserDictionary(alice));
    // Only an exact id matches; the account name alone does not.
    EXPECT_FALSE(reloaded.hasUserDictionary(QStringLiteral("alice")));
    EXPECT_FALSE(reloaded.hasUserDictionary(QStringLiteral("carol@mail.example.com")));
    EXPECT_EQ(reloaded.userDictionary(alice), (QVariantMap{{QStringLiteral("saveDialogIndex"), qlonglong(1)}}));
    EXPECT_EQ(reloaded.userDictionary(bob), (QVariantMap{{QStringLiteral("saveDialogIndex"), qlonglong(0)}}));
    EXPECT_EQ(reloaded.stringForKey(QStringLiteral("accountname")), QStringLiteral("alice"));
}

// ---- the file -------------------------------------------------------------------------------

TEST_F(UserDefaultsTest, FileIsPrivateAndItsFolderIsCreated)
{
    UserDefaults defaults(mPath);
    // Creating a store writes nothing; the file appears only with the first change.
    EXPECT_FALSE(QFile::exists(mPath)); // nothing written before the first change
    ASSERT_TRUE(defaults.setBool(true, K));
    // The file is readable only by its owner, and the folder made for it is open only to its
    // owner.
    EXPECT_EQ(fileMode(mPath), mode_t(0600));
    EXPECT_EQ(fileMode(mDir.filePath(QStringLiteral("Parley"))), mode_t(0700));
    EXPECT_EQ(fileValues(mPath), (QVariantMap{{K, true}}));
}

TEST_F(UserDefaultsTest, RefusedValueChangesNothing)
{
    UserDefaults defaults(mPath);
    ASSERT_TRUE(defaults.setInteger(1, K));
    const QByteArray before = contents(mPath);
    // A QSize cannot be held by the file, so the call is refused before anything in memory or on
    // disk changes.
    EXPECT_FALSE(defaults.setObject(QVariant::fromValue(QSize(1, 1)), K));
    // A string with a control character is refused in the same way.
    EXPECT_FALSE(defaults.setString(QStringLiteral("bell\x07"), K));
    EXPECT_EQ(defaults.integerForKey(K), 1);
    EXPECT_EQ(contents(mPath), before);
    // Each refusal writes one log line, so two refusals give exactly two.
    EXPECT_EQ(gLog.size(), 2);
}

TEST_F(UserDefaultsTest, FailedWriteIsReportedAndSynchronizeRetries)
{
    const QString path = blockedPath();
    UserDefaults defaults(path);
    // In this mode a failed write makes the setter return false, yet the new value stays in
    // memory.
    EXPECT_FALSE(defaults.setInteger(3, K));
    EXPECT_EQ(defaults.integerForKey(K), 3); // kept in memory
    EXPECT_FALSE(gLog.isEmpty());

    ASSERT_TRUE(unblock());
    // After unblocking, synchronize writes the change that is still pending, with no new set call.
    EXPECT_TRUE(defaults.synchronize());
    // A new store reads only the file, so 3 here proves the value reached the disk.
    EXPECT_EQ(UserDefaults(path).integerForKey(K), 3);
}

// Past the file-size limit (EFBIG: as a full disk) a write is refused whole:
// the file keeps what it held, the failure is told, and the change waits in
// memory until the file takes it. Qt's save file alone put the cut file in
// place of the old one and called it written.
TEST_F(UserDefaultsTest, AtTheFileSizeLimitTheFileKeepsWhatItHeldAndTheChangeWaits)
{
    UserDefaults defaults(mPath);
    ASSERT_TRUE(defaults.setString(QStringLiteral("first"), QStringLiteral("kept")));
    const QByteArray before = contents(mPath);
    const QString longer(400, QLatin1Char('x'));
    QString writeError;
    bool written = true;
    {
        // The limit applies only inside this scope, so the checks after it run with no limit.
        test::FileSizeLimit limit;
        // Set to exactly the current file size, so any longer contents cannot be written.
        ASSERT_TRUE(limit.on(rlim_t(before.size())));
        written = defaults.setString(longer, QStringLiteral("second"));
        // A direct write under the same limit, to see the error text; writeFile returns an empty
        // string on success, as the SetPathAndResetReload test checks.
        writeError = PropertyList::writeFile(mPath, QVariantMap{{QStringLiteral("second"), longer}});
    }
    EXPECT_FALSE(written);
    // "File too large" is the system's text for EFBIG.
    EXPECT_TRUE(writeError.contains(QLatin1String("File too large"))) << writeError.toStdString();
    EXPECT_EQ(contents(mPath), before);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("second")), longer); // kept in memory
    // With the limit gone, synchronize writes the change that waited, and the earlier key is still
    // there.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(mPath).stringForKey(QStringLiteral("second")), longer);
    EXPECT_EQ(UserDefaults(mPath).stringForKey(QStringLiteral("kept")), QStringLiteral("first"));
}

// Each write replaces the file by a new one, so its inode tells whether the
// file was written again.
ino_t inode(const QString &path)
{
    struct stat info {};
    // Returns 0 when stat fails; the tests assert a nonzero inode before comparing against it.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(UserDefaultsTest, UnchangedValuesAndSynchronizeLeaveTheFileAlone)
{
    UserDefaults defaults(mPath);
    ASSERT_TRUE(defaults.setString(QStringLiteral("pc-1"), QStringLiteral("PCID")));
    ASSERT_TRUE(defaults.setInteger(1, K));
    const ino_t written = inode(mPath);
    ASSERT_NE(written, ino_t(0));

    // Checked after each call: a freed inode number may come back later.
    EXPECT_TRUE(defaults.setString(QStringLiteral("pc-1"), QStringLiteral("PCID")));
    // Setting the value the file already holds must not replace the file.
    EXPECT_EQ(inode(mPath), written);
    // An int stores the same integer as the qlonglong already there, so nothing is written.
    EXPECT_TRUE(defaults.setObject(1, K)); // an int writes the same bytes as the stored integer
    EXPECT_EQ(inode(mPath), written);
    // Removing an absent key succeeds without a write, and synchronize with nothing pending writes
    // nothing.
    EXPECT_TRUE(defaults.removeObjectForKey(QStringLiteral("absent")));
    EXPECT_EQ(inode(mPath), written);
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(inode(mPath), written);

    // A loaded file counts as current too.
    UserDefaults reloaded(mPath);
    // A store that has just loaded the file treats it as current and does not rewrite it for an
    // equal value.
    EXPECT_TRUE(reloaded.setString(QStringLiteral("pc-1"), QStringLiteral("PCID")));
    EXPECT_EQ(inode(mPath), written);
    EXPECT_TRUE(reloaded.synchronize());
    EXPECT_EQ(inode(mPath), written);

    // The same number as a real is another value in the file.
    ASSERT_TRUE(reloaded.setDouble(1.0, K));
    // 1.0 as a real differs from the stored integer 1 in the file, so the file is written again.
    EXPECT_NE(inode(mPath), written);
    EXPECT_EQ(fileValues(mPath).value(K).typeId(), QMetaType::Double);
}

// A copy that has not read the file yet merges its changes into it: what the
// file holds already (as the other copy wrote it) leaves it alone.
TEST_F(UserDefaultsTest, ChangesTheFileAlreadyHoldsLeaveItAloneAtTheMerge)
{
    // Both stores are created before the file exists, so own never read the values that other
    // writes next.
    UserDefaults other(mPath);
    UserDefaults own(mPath);
    ASSERT_TRUE(other.setObjects({{K, qlonglong(1)}, {QStringLiteral("PCID"), QStringLiteral("pc-1")}}));
    const ino_t written = inode(mPath);
    ASSERT_NE(written, ino_t(0));

    // At own's merge the file already holds 1, so nothing new is written.
    EXPECT_TRUE(own.setObject(1, K)); // an int writes the same bytes as the stored integer
    EXPECT_EQ(inode(mPath), written);
    EXPECT_TRUE(own.setString(QStringLiteral("pc-1"), QStringLiteral("PCID")));
    EXPECT_EQ(inode(mPath), written);

    ASSERT_TRUE(other.setString(QStringLiteral("x"), QStringLiteral("other")));
    // other's change replaces the file, so there is a new inode to compare against.
    const ino_t rewritten = inode(mPath);
    // The merge reads other's new key but has nothing to add, so the file stays as it is.
    EXPECT_TRUE(own.removeObjectForKey(QStringLiteral("absent")));
    EXPECT_EQ(inode(mPath), rewritten);
    // own learned other's key from the file during that merge.
    EXPECT_EQ(own.stringForKey(QStringLiteral("other")), QStringLiteral("x")); // read at the merge

    // The same number as a real is another value in the file.
    ASSERT_TRUE(own.setDouble(1.0, K));
    EXPECT_NE(inode(mPath), rewritten);
    EXPECT_EQ(fileValues(mPath).value(K).typeId(), QMetaType::Double);
    // own's write keeps the key that other wrote before it.
    EXPECT_EQ(fileValues(mPath).value(QStringLiteral("other")).toString(), QStringLiteral("x"));
}

TEST_F(UserDefaultsTest, SeveralValuesAreStoredTogetherOrNotAtAll)
{
    UserDefaults defaults(mPath);
    // Set first so the batch below can remove it by passing an invalid QVariant.
    ASSERT_TRUE(defaults.setInteger(1, QStringLiteral("gone")));
    ASSERT_TRUE(defaults.setObjects({{QStringLiteral("PCID"), QStringLiteral("pc-1")},
                                     {QStringLiteral("LocKey"), QStringLiteral("abcd")},
                                     {QStringLiteral("gone"), QVariant()}}));
    const QVariantMap both{{QStringLiteral("PCID"), QStringLiteral("pc-1")},
                           {QStringLiteral("LocKey"), QStringLiteral("abcd")}};
    // One write holds both new keys, and "gone" has been removed.
    EXPECT_EQ(fileValues(mPath), both);
    const ino_t written = inode(mPath);

    // One value the file cannot hold refuses them all.
    EXPECT_FALSE(defaults.setObjects({{QStringLiteral("PCID"), QStringLiteral("pc-2")},
                                      {QStringLiteral("LocKey"), QVariant::fromValue(QSize(1, 1))}}));
    // One refused value refuses the whole batch: PCID keeps pc-1 in memory as well as on disk.
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("PCID")), QStringLiteral("pc-1"));
    EXPECT_EQ(inode(mPath), written);

    // The same values again leave the file alone; one new value rewrites it.
    EXPECT_TRUE(defaults.setObjects(both));
    // The same two values again change nothing, so the file is not replaced.
    EXPECT_EQ(inode(mPath), written);
    ASSERT_TRUE(defaults.setObjects({{QStringLiteral("PCID"), QStringLiteral("pc-1")},
                                     {QStringLiteral("LocKey"), QStringLiteral("efgh")}}));
    // A single changed value, LocKey efgh, is enough to rewrite the file.
    EXPECT_NE(inode(mPath), written);
    EXPECT_EQ(fileValues(mPath).value(QStringLiteral("LocKey")), QVariant(QStringLiteral("efgh")));
}

TEST_F(UserDefaultsTest, AFileRemovedBehindOurBackIsWrittenAgain)
{
    UserDefaults defaults(mPath);
    ASSERT_TRUE(defaults.setInteger(5, K));
    // The file is deleted from outside while the store still holds the value.
    ASSERT_TRUE(QFile::remove(mPath));
    // An equal value is written anyway because the file is missing; synchronize does the same
    // after the second removal.
    EXPECT_TRUE(defaults.setInteger(5, K));
    EXPECT_EQ(fileValues(mPath), (QVariantMap{{K, qlonglong(5)}}));
    ASSERT_TRUE(QFile::remove(mPath));
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileValues(mPath), (QVariantMap{{K, qlonglong(5)}}));
}

TEST_F(UserDefaultsTest, AnUnchangedValueStillReplacesAnUnreadableFile)
{
    // The folder has to exist before the unreadable file can be planted in it.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mPath).absolutePath()));
    ASSERT_TRUE(writeBytes(mPath, "garbage"));
    UserDefaults defaults(mPath);
    // Removing an absent key would normally write nothing, but with an unreadable file on disk it
    // moves that file to ".corrupt" and writes a new empty one.
    EXPECT_TRUE(defaults.removeObjectForKey(K));
    EXPECT_EQ(contents(mPath + QStringLiteral(".corrupt")), QByteArray("garbage"));
    EXPECT_EQ(fileValues(mPath), QVariantMap());
}

struct CorruptCase {
    // Short name used in the test's name.
    const char *label;
    // Bytes planted as the settings file.
    QByteArray bytes;
};

// Prints the label so gtest does not dump the raw bytes.
void PrintTo(const CorruptCase &c, std::ostream *os) { *os << c.label; }

class CorruptTest : public UserDefaultsTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptTest, UnreadableFileIsKeptUntilTheNextWriteThenMovedAside)
{
    const QByteArray bad = GetParam().bytes;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mPath).absolutePath()));
    ASSERT_TRUE(writeBytes(mPath, bad));

    UserDefaults defaults(mPath);
    // Loading the unreadable file logs exactly one line, and that line names the file's path.
    ASSERT_EQ(gLog.size(), 1);
    EXPECT_TRUE(gLog[0].contains(mPath)) << gLog[0].toStdString();
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("a")).isValid());
    // Loading alone leaves the unreadable file in place.
    EXPECT_EQ(contents(mPath), bad); // reading alone leaves it alone

    // The first write moves the bad bytes aside to ".corrupt" and then writes a good file.
    ASSERT_TRUE(defaults.setInteger(1, K));
    ASSERT_TRUE(QFile::exists(mPath + QStringLiteral(".corrupt")));
    EXPECT_EQ(contents(mPath + QStringLiteral(".corrupt")), bad);
    EXPECT_EQ(fileValues(mPath), (QVariantMap{{K, qlonglong(1)}}));

    // Later writes do not move the good file aside.
    ASSERT_TRUE(defaults.setInteger(2, K));
    // The good file is not moved aside, so no ".corrupt.1" appears.
    EXPECT_FALSE(QFile::exists(mPath + QStringLiteral(".corrupt.1")));
    EXPECT_EQ(contents(mPath + QStringLiteral(".corrupt")), bad);
}

// The garbage case uses an explicit length so its leading NUL byte is kept. The truncated case
// drops the last 12 bytes of a valid file. topLevelNotADict is a valid file whose root is a list.
// The empty case has zero bytes.
INSTANTIATE_TEST_SUITE_P(
    UserDefaults, CorruptTest,
    ::testing::Values(CorruptCase{"garbage", QByteArray("\x00\x01 not a plist", 15)},
                      CorruptCase{"truncated",
                                  PropertyList::write(QVariantMap{{QStringLiteral("a"), 1}}).data.chopped(12)},
                      CorruptCase{"topLevelNotADict", PropertyList::write(QVariantList{1, 2}).data},
                      CorruptCase{"empty", QByteArray()}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(UserDefaultsTest, AnEarlierCorruptCopyIsNotOverwritten)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mPath).absolutePath()));
    ASSERT_TRUE(writeBytes(mPath + QStringLiteral(".corrupt"), "first"));
    ASSERT_TRUE(writeBytes(mPath, "second"));
    UserDefaults defaults(mPath);
    ASSERT_TRUE(defaults.setInteger(1, K));
    // An existing ".corrupt" copy is kept, and the new bad file goes to the next free name,
    // ".corrupt.1".
    EXPECT_EQ(contents(mPath + QStringLiteral(".corrupt")), QByteArray("first"));
    EXPECT_EQ(contents(mPath + QStringLiteral(".corrupt.1")), QByteArray("second"));
}

TEST_F(UserDefaultsTest, SetPathAndResetReload)
{
    const QString other = mDir.filePath(QStringLiteral("other.plist"));
    // An empty string from writeFile means the write succeeded.
    ASSERT_EQ(PropertyList::writeFile(other, QVariantMap{{K, QStringLiteral("other")}}), QString());

    UserDefaults defaults(mPath);
    defaults.registerDefaults({{QStringLiteral("reg"), 1}});
    ASSERT_TRUE(defaults.setString(QStringLiteral("mine"), K));
    // The value "mine" set in memory is not carried over; the store now reads the other file.
    defaults.setPath(other);
    EXPECT_EQ(defaults.path(), other);
    EXPECT_EQ(defaults.stringForKey(K), QStringLiteral("other"));
    // Registered defaults survive setPath, but reset drops them and reads the file again.
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("reg")), 1);

    ASSERT_EQ(PropertyList::writeFile(other, QVariantMap{{K, QStringLiteral("changed")}}), QString());
    defaults.reset();
    EXPECT_EQ(defaults.stringForKey(K), QStringLiteral("changed"));
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("reg")).isValid());
}

TEST_F(UserDefaultsTest, ProcessWideInstanceLivesUnderTheConfigFolder)
{
    // isolatedHome comes from the test support code; the default path lies under its config
    // folder.
    const QString expected = test::isolatedHome() + QStringLiteral("/config/Parley/Parley.plist");
    EXPECT_EQ(UserDefaults::defaultPath(), expected);
    UserDefaults &shared = UserDefaults::standardUserDefaults();
    // Every call returns the same instance.
    EXPECT_EQ(&shared, &UserDefaults::standardUserDefaults());
    EXPECT_EQ(shared.path(), expected);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing)
{
    // Four threads each set 25 keys of their own, 100 in all, on one store.
    UserDefaults defaults(mPath);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < kPerThread; ++i)
                defaults.setInteger(t * 1000 + i, QStringLiteral("k%1-%2").arg(t).arg(i));
        });
    }
    for (auto &thread : threads)
        thread.join();
    const QVariantMap onDisk = fileValues(mPath);
    EXPECT_EQ(onDisk.size(), kThreads * kPerThread);
    // k3-24 is the last key of the last thread: 3 * 1000 + 24 = 3024.
    EXPECT_EQ(onDisk.value(QStringLiteral("k3-24")).toLongLong(), 3024);
}

} // namespace

// ---- the background mode ----------------------------------------------------------

namespace {

TEST_F(UserDefaultsTest, InTheBackgroundEveryChangeIsReadableAtOnceAndOnDiskAfterSynchronize)
{
    UserDefaults defaults(mPath);
    // From here on, changes are stored in memory at once and written to the file later.
    defaults.setWritesInBackground(true);
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(defaults.setInteger(i, QStringLiteral("k%1").arg(i)));
        // Each value can be read back at once, before any write happens.
        ASSERT_EQ(defaults.integerForKey(QStringLiteral("k%1").arg(i)), i);
    }
    ASSERT_TRUE(defaults.removeObjectForKey(QStringLiteral("k0")));
    // Returns only after the pending writes are done, and reports whether they succeeded.
    EXPECT_TRUE(defaults.synchronize());
    const QVariantMap onDisk = fileValues(mPath);
    // 200 keys minus the removed k0 leaves 199.
    EXPECT_EQ(onDisk.size(), 199);
    EXPECT_FALSE(onDisk.contains(QStringLiteral("k0")));
    EXPECT_EQ(onDisk.value(QStringLiteral("k199")).toLongLong(), 199);
    // Background writes also keep the file private.
    EXPECT_EQ(fileMode(mPath), mode_t(0600));
}

TEST_F(UserDefaultsTest, InTheBackgroundWhatIsLeftIsWrittenWhenTheStoreEnds)
{
    {
        // The store ends with its writes still pending; its destruction must write all 50 keys.
        UserDefaults defaults(mPath);
        defaults.setWritesInBackground(true);
        for (int i = 0; i < 50; ++i)
            defaults.setString(QStringLiteral("v%1").arg(i), QStringLiteral("k%1").arg(i));
    }
    const QVariantMap onDisk = fileValues(mPath);
    EXPECT_EQ(onDisk.size(), 50);
    EXPECT_EQ(onDisk.value(QStringLiteral("k49")).toString(), QStringLiteral("v49"));
}

TEST_F(UserDefaultsTest, InTheBackgroundAFailedWriteIsLoggedAndSynchronizeTellsAndRetries)
{
    const QString path = blockedPath();
    UserDefaults defaults(path);
    defaults.setWritesInBackground(true);
    // In the background the setter returns true because the write happens later; synchronize
    // reports the failure.
    EXPECT_TRUE(defaults.setInteger(3, K)); // stored; the write comes later
    EXPECT_FALSE(defaults.synchronize());
    // The worker's failure is logged.
    EXPECT_FALSE(gLog.isEmpty());
    EXPECT_EQ(defaults.integerForKey(K), 3);

    ASSERT_TRUE(unblock());
    // Once the path is free again, synchronize retries and succeeds.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_EQ(UserDefaults(path).integerForKey(K), 3);
}

// The last change before the end, whose write failed (a plain file stood
// where the folder goes), is not lost for want of a later change: the end of
// the store writes it once it can, in either mode, and a change it still
// cannot write is named in the log, never dropped without a word.
TEST_F(UserDefaultsTest, AChangeWhoseWriteFailedIsWrittenWhenTheStoreEnds)
{
    // The three runs are foreground, background, and never writable.
    const struct {
        const char *name;
        bool inBackground;
        bool unblocked; // the way to the file is free again before the end
    } cases[] = {{"foreground", false, true}, {"background", true, true}, {"never writable", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each run gets its own blocker name, with spaces replaced, because the third run never
        // removes its blocker.
        const QString path = blockedPath(QStringLiteral("blocker-%1").arg(QLatin1String(c.name)).replace(' ', '-'));
        {
            UserDefaults defaults(path);
            defaults.setWritesInBackground(c.inBackground);
            // A failed write gives false in the foreground but true in the background, where the
            // write is deferred.
            EXPECT_EQ(defaults.setString(QStringLiteral("last"), QStringLiteral("lastKey")), c.inBackground);
            EXPECT_FALSE(defaults.synchronize()); // the write did fail
            if (c.unblocked) {
                // Unblocked before the store ends, so its destruction can write the pending
                // change.
                ASSERT_TRUE(unblock());
            }
        }
        if (c.unblocked) {
            EXPECT_EQ(fileValues(path).value(QStringLiteral("lastKey")).toString(), QStringLiteral("last"));
        } else {
            // Read under the lock, because the store may have logged from the worker thread.
            const QStringList log = loggedLines();
            ASSERT_FALSE(log.isEmpty());
            // The last line must name the key that could not be written.
            EXPECT_TRUE(log.last().contains(QStringLiteral("lastKey"))) << log.join(u'\n').toStdString();
        }
    }
}

// In the background a failed write is tried again by itself: no later
// change is needed for the change to reach the file.
TEST_F(UserDefaultsTest, InTheBackgroundAFailedWriteIsTriedAgainWithoutAnotherChange)
{
    const QString path = blockedPath();
    UserDefaults defaults(path);
    defaults.setWritesInBackground(true);
    EXPECT_TRUE(defaults.setInteger(3, K));
    EXPECT_FALSE(defaults.synchronize()); // the worker's write failed too
    ASSERT_TRUE(unblock());
    // Polls the file after unblocking, with no further change and no synchronize, until the
    // worker's own retry writes the value.
    EXPECT_TRUE(parley::test::waitUntil([&] { return fileValues(path).value(K).toInt() == 3; }, 60000));
}

TEST_F(UserDefaultsTest, InTheBackgroundAnUnreadableFileIsStillMovedAsideBeforeTheFirstWrite)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(mPath).absolutePath()));
    // A cut-off XML file that cannot be read.
    ASSERT_TRUE(writeBytes(mPath, "<plist><dict><key>broken"));
    UserDefaults defaults(mPath);
    defaults.setWritesInBackground(true);
    ASSERT_TRUE(defaults.setInteger(1, K));
    // Waits for the worker, so the file has been moved aside and the new file is written before
    // the checks.
    ASSERT_TRUE(defaults.synchronize());
    // The worker moved the unreadable bytes aside before its first write.
    EXPECT_EQ(contents(mPath + QStringLiteral(".corrupt")), QByteArray("<plist><dict><key>broken"));
    EXPECT_EQ(fileValues(mPath).value(K).toLongLong(), 1);
}

TEST_F(UserDefaultsTest, InTheBackgroundConcurrentWritersLoseNothingAndSetPathWaitsForTheWrites)
{
    UserDefaults defaults(mPath);
    defaults.setWritesInBackground(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&defaults, t] {
            for (int i = 0; i < 25; ++i)
                defaults.setInteger(t * 1000 + i, QStringLiteral("k%1-%2").arg(t).arg(i));
        });
    }
    for (auto &thread : threads)
        thread.join();
    // Moving to another file first finishes the writes to this one.
    defaults.setPath(mDir.filePath(QStringLiteral("other.plist")));
    // Read right after setPath with no synchronize, so all 100 keys must already be on disk.
    const QVariantMap onDisk = fileValues(mPath);
    EXPECT_EQ(onDisk.size(), 100);
    EXPECT_EQ(onDisk.value(QStringLiteral("k3-24")).toLongLong(), 3024);
}

} // namespace

// ---- two processes on one file ------------------------------------------------------

namespace {

// Another process on the same file (the message box beside the messenger).
class OtherProcess : public test::SettingsProcess
{
public:
    // Runs the helper program named by DEFAULTS_WRITER_PROGRAM on the same settings path; it takes
    // text commands and answers each one.
    explicit OtherProcess(const QString &path) : SettingsProcess(QStringLiteral(DEFAULTS_WRITER_PROGRAM), path) {}
};

// The message box and the messenger each change their own keys, in turn,
// from copies loaded before either wrote: each write keeps what the other
// wrote before it, a removal stays a removal, and each learns of the other's
// keys when it next reads the file.
TEST_F(UserDefaultsTest, TwoProcessesWritingInTurnKeepEachOthersKeys)
{
    {
        // Writes the starting file with shared and gone, then ends before the helpers start.
        UserDefaults before(mPath);
        ASSERT_TRUE(before.setObjects({{QStringLiteral("shared"), QStringLiteral("old")},
                                       {QStringLiteral("gone"), QStringLiteral("x")}}));
    }
    OtherProcess box(mPath);
    OtherProcess messenger(mPath);
    ASSERT_TRUE(box.started && messenger.started);
    // Both helpers load the file before either one writes.
    ASSERT_EQ(box.ask(QStringLiteral("get shared")), QStringLiteral("old")); // both have loaded it
    ASSERT_EQ(messenger.ask(QStringLiteral("get shared")), QStringLiteral("old"));

    // Values sent through the helper are stored as strings, as the expected file below shows.
    EXPECT_EQ(box.ask(QStringLiteral("set InitAlertSuppress YES")), QStringLiteral("ok"));
    EXPECT_EQ(messenger.ask(QStringLiteral("set autoStart 0")), QStringLiteral("ok"));
    EXPECT_EQ(box.ask(QStringLiteral("remove gone")), QStringLiteral("ok"));
    EXPECT_EQ(messenger.ask(QStringLiteral("set frame 10 20 300 400")), QStringLiteral("ok"));
    EXPECT_EQ(box.ask(QStringLiteral("set shared new")), QStringLiteral("ok"));

    // Every write merged with the file: each key is kept, and the removal of gone holds even
    // though the messenger's copy still had it.
    EXPECT_EQ(fileValues(mPath), (QVariantMap{{QStringLiteral("shared"), QStringLiteral("new")},
                                              {QStringLiteral("InitAlertSuppress"), QStringLiteral("YES")},
                                              {QStringLiteral("autoStart"), QStringLiteral("0")},
                                              {QStringLiteral("frame"), QStringLiteral("10 20 300 400")}}));
    EXPECT_EQ(fileMode(mPath), mode_t(0600));
    // Read at their writes: the box's last write came after the messenger's.
    EXPECT_EQ(box.ask(QStringLiteral("get frame")), QStringLiteral("10 20 300 400"));
    EXPECT_EQ(messenger.ask(QStringLiteral("get InitAlertSuppress")), QStringLiteral("YES"));
    // The messenger merged after the box removed gone, so it sees the removal.
    EXPECT_EQ(messenger.ask(QStringLiteral("get gone")), QStringLiteral("<none>"));
    // The messenger has not read the file since the box's last write, so it still sees old until
    // it syncs.
    EXPECT_EQ(messenger.ask(QStringLiteral("get shared")), QStringLiteral("old"));
    EXPECT_EQ(messenger.ask(QStringLiteral("sync")), QStringLiteral("ok"));
    EXPECT_EQ(messenger.ask(QStringLiteral("get shared")), QStringLiteral("new"));
}

// Both processes write at once, each many keys of its own: the lock keeps
// one's read and write apart from the other's, so no key is lost.
TEST_F(UserDefaultsTest, TwoProcessesWritingAtOnceLoseNoKey)
{
    // Each process gets 40 keys of its own.
    constexpr int kKeys = 40;
    OtherProcess first(mPath);
    OtherProcess second(mPath);
    ASSERT_TRUE(first.started && second.started);
    for (int i = 0; i < kKeys; ++i) {
        // The commands are sent without waiting, so the two processes' writes overlap.
        first.send(QStringLiteral("set first%1 %1").arg(i));
        second.send(QStringLiteral("set second%1 %1").arg(i));
    }
    // Every set must answer ok.
    for (int i = 0; i < kKeys; ++i) {
        ASSERT_EQ(first.answer(), QStringLiteral("ok"));
        ASSERT_EQ(second.answer(), QStringLiteral("ok"));
    }
    const QVariantMap onDisk = fileValues(mPath);
    // 2 * 40 = 80 keys, so none was lost.
    EXPECT_EQ(onDisk.size(), 2 * kKeys);
    // first39 must hold "39".
    EXPECT_EQ(onDisk.value(QStringLiteral("first%1").arg(kKeys - 1)).toString(), QString::number(kKeys - 1));
    EXPECT_EQ(onDisk.value(QStringLiteral("second0")).toString(), QStringLiteral("0"));
}

} // namespace
