/*
 * Tests the per-user group list cache. A sign-in records the list in order: beginSave with the
 * cache entry, saveInfo for each group or buddy line, then endSave, which writes the file as a
 * property list array. setLoginID switches users and reloads that user's file. It also ends any
 * recording that is still open, without writing it. The fixture uses the shared single instance
 * and clears both test users' files in SetUp, so each test starts with no cache on disk.
 */
#include "BuddyManagement/PLGLSTManager.h"
#include "Log.h"
#include "ServicesTestSupport.h"
#include "Utils/PLUtils.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace parley;
using namespace parley::test;

namespace {

// Lines the log sink received; DamagedFilesCountAsNoCache expects at least one for most damaged
// files.
QStringList gLogged;
void captureLog(const QString &line) { gLogged << line; }

// groupCacheNo is given as a string here; the cache still reads it as version 15.
const QVariantMap kCache{{"type", "Cache"}, {"groupCacheNo", "15"}, {"willDownloadGroup", true}};
const QVariantMap kGroup{{"type", "Group"}, {"groupId", "3"}, {"groupName", QStringLiteral(u"\uCE5C\uAD6C")},
                         {"isLast", false}};
const QVariantMap kBuddy{{"type", "Buddy"}, {"buddyCMN", "1001"}, {"groupId", "3"}, {"isLast", true}};

class GroupCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both users' files go, so that one test's recording cannot be read back by a later test.
        for (const char *user : {"a@vela.test", "b@vela.test"})
            QFile::remove(PLGroupCachePathForUser(QLatin1String(user)));
        cache.resetForTesting();
    }
    void TearDown() override
    {
        setLogSink(nullptr);
        cache.resetForTesting();
    }
    // Records one complete list of three entries (the cache entry, one group, one buddy) for the
    // user and writes it at endSave.
    void record(const QString &user)
    {
        cache.setLoginID(user);
        cache.beginSave(kCache);
        cache.saveInfo(kGroup);
        cache.saveInfo(kBuddy);
        cache.endSave();
    }
    PLGLSTManager &cache = PLGLSTManager::sharedManager();
};

} // namespace

TEST_F(GroupCacheTest, RecordedListIsWrittenInOrderAndLoadedBack)
{
    record(QStringLiteral("a@vela.test"));
    const QString path = PLGroupCachePathForUser(QStringLiteral("a@vela.test"));
    // The cache lives under the user's folder with the fixed name GroupCache.nch.
    ASSERT_TRUE(path.endsWith(QStringLiteral("/GroupCache.nch")));
    // Python's plistlib must see an array holding the three dictionaries in the order they were
    // recorded. Keys are sorted only inside each dictionary.
    EXPECT_EQ(runPython(QStringLiteral("import plistlib,sys,json\n"
                                       "with open(sys.argv[1],'rb') as f: v=plistlib.load(f)\n"
                                       "print(json.dumps(v, sort_keys=True, ensure_ascii=False))"),
                        {path})
                  .trimmed(),
              QStringLiteral(u"[{\"groupCacheNo\": \"15\", \"type\": \"Cache\", \"willDownloadGroup\": true}, "
                             u"{\"groupId\": \"3\", \"groupName\": \"\uCE5C\uAD6C\", \"isLast\": false, \"type\": "
                             u"\"Group\"}, {\"buddyCMN\": \"1001\", \"groupId\": \"3\", \"isLast\": true, \"type\": "
                             u"\"Buddy\"}]"));

    // Signing in again reloads the list from the file just written. The version comes from the
    // first entry's groupCacheNo.
    cache.setLoginID(QStringLiteral("a@vela.test"));
    EXPECT_EQ(cache.version(), 15);
    ASSERT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.groupInfoAtIndex(0), kCache);
    EXPECT_EQ(cache.groupInfoAtIndex(1), kGroup);
    EXPECT_EQ(cache.groupInfoAtIndex(2), kBuddy);
    // Indexes outside 0..count-1, including -1, give an empty map, not an error.
    EXPECT_TRUE(cache.groupInfoAtIndex(3).isEmpty());
    EXPECT_TRUE(cache.groupInfoAtIndex(-1).isEmpty());

    // Another user without a cache starts empty.
    cache.setLoginID(QStringLiteral("b@vela.test"));
    EXPECT_EQ(cache.version(), 0);
    EXPECT_EQ(cache.count(), 0);
    // Signing in as a user who has no cache still creates that user's personal folder.
    EXPECT_TRUE(QFileInfo(PLPersonalConfPathForUser(QStringLiteral("b@vela.test"))).isDir());
}

TEST_F(GroupCacheTest, NothingIsRecordedOrWrittenOutsideARecording)
{
    cache.setLoginID(QStringLiteral("a@vela.test"));
    // saveInfo before any beginSave is dropped, and endSave with nothing recorded writes no file.
    cache.saveInfo(kGroup);
    EXPECT_EQ(cache.count(), 0);
    cache.endSave();
    EXPECT_FALSE(QFileInfo::exists(PLGroupCachePathForUser(QStringLiteral("a@vela.test"))));

    record(QStringLiteral("a@vela.test"));
    const QString path = PLGroupCachePathForUser(QStringLiteral("a@vela.test"));
    // The file is deleted after a completed recording. A second endSave must not write it again,
    // because the first endSave ended the recording.
    QFile::remove(path);
    cache.endSave();
    EXPECT_FALSE(QFileInfo::exists(path));
    // An empty map passed to beginSave does not start a recording.
    cache.beginSave(QVariantMap());
    EXPECT_FALSE(cache.mSaveFlag());
}

TEST_F(GroupCacheTest, AnUnfinishedRecordingKeepsThePreviousFile)
{
    record(QStringLiteral("a@vela.test"));
    cache.setLoginID(QStringLiteral("a@vela.test"));
    // A second recording with number 16 is started. It holds only two entries when the user signs
    // in again.
    cache.beginSave({{"type", "Cache"}, {"groupCacheNo", 16}, {"willDownloadGroup", true}});
    cache.saveInfo(kGroup);
    // Signing in again ends the recording without writing it.
    cache.setLoginID(QStringLiteral("a@vela.test"));
    // The new sign-in drops the open recording and reloads the file, so version 15 and three
    // entries remain. A later endSave has nothing left to write.
    EXPECT_FALSE(cache.mSaveFlag());
    EXPECT_EQ(cache.version(), 15);
    EXPECT_EQ(cache.count(), 3);
    cache.endSave();
    cache.setLoginID(QStringLiteral("a@vela.test"));
    EXPECT_EQ(cache.count(), 3);
}

TEST_F(GroupCacheTest, DamagedFilesCountAsNoCache)
{
    // A good file is recorded first; its bytes are the intact case and the source of the truncated
    // case, which cuts the last 20 bytes.
    record(QStringLiteral("a@vela.test"));
    const QString path = PLGroupCachePathForUser(QStringLiteral("a@vela.test"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    const struct {
        const char *name;
        QByteArray bytes;
        qint32 version;
        qsizetype count;
    } cases[] = {
        {"intact", good, 15, 3},
        {"truncated", good.left(good.size() - 20), 0, 0},
        {"garbage", "\xff\xfe not a plist", 0, 0},
        {"a dictionary, not an array", "<plist version=\"1.0\"><dict/></plist>", 0, 0},
        {"an entry that is no dictionary", "<plist version=\"1.0\"><array><string>x</string></array></plist>", 0, 0},
        {"empty array", "<plist version=\"1.0\"><array/></plist>", 0, 0},
        {"first entry without number",
         "<plist version=\"1.0\"><array><dict><key>type</key><string>Cache</string></dict></array></plist>", 0, 1},
        {"number as integer",
         "<plist version=\"1.0\"><array><dict><key>groupCacheNo</key><integer>9</integer></dict></array></plist>", 9,
         1},
    };
    setLogSink(captureLog);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gLogged.clear();
        writeFile(path, c.bytes);
        cache.setLoginID(QStringLiteral("a@vela.test"));
        EXPECT_EQ(cache.version(), c.version);
        EXPECT_EQ(cache.count(), c.count);
        // A log line is expected whenever the result is version 0, except for the empty array,
        // which is read without complaint. So an entry without a number still logs, even though
        // the entry is kept and counted.
        if (c.version == 0 && c.bytes != "<plist version=\"1.0\"><array/></plist>") {
            EXPECT_FALSE(gLogged.isEmpty());
        }
    }
}

// Lines recorded as they came read back the same, by line and as their
// dictionaries, and so are written: each kind keeps the fields it has.
TEST_F(GroupCacheTest, RecordedLinesReadBackAsTheyCame)
{
    // Builds a group or buddy line with the given fields; a field left as "" is still set, to an
    // empty string.
    const auto line = [](PLGroupInfo::Type type, const char *groupID, const char *groupName, const char *buddyCMN,
                         bool isLast) {
        PLGroupInfo info;
        info.type = type;
        info.groupID = QLatin1String(groupID);
        info.groupName = QLatin1String(groupName);
        info.buddyCMN = QLatin1String(buddyCMN);
        info.isLast = isLast;
        return info;
    };
    PLGroupInfo cacheLine;
    cacheLine.type = PLGroupInfo::Cache;
    cacheLine.groupCacheNo = 41;
    cacheLine.willDownloadGroup = true;
    // Five lines follow the cache entry from beginSave, so line i sits at index i + 1 and count is
    // 6.
    const PLGroupInfo lines[] = {
        cacheLine,
        line(PLGroupInfo::Group, "7", "Friends", "", false),
        line(PLGroupInfo::Buddy, "7", "", "200017", false),
        line(PLGroupInfo::Group, "8", "", "", false),
        line(PLGroupInfo::Buddy, "8", "", "200018", true),
    };
    cache.setLoginID(QStringLiteral("a@vela.test"));
    cache.beginSave(kCache);
    for (const PLGroupInfo &info : lines)
        cache.saveInfo(PLGroupInfo(info));
    ASSERT_EQ(cache.count(), qsizetype(std::size(lines)) + 1);
    for (qsizetype i = 0; i < qsizetype(std::size(lines)); ++i) {
        SCOPED_TRACE(i);
        const PLGroupInfo &given = lines[i];
        // Each line must read back both as the dictionary it would build and as a typed line with
        // the same type and fields.
        EXPECT_EQ(cache.groupInfoAtIndex(i + 1), given.toVariantMap());
        const std::optional<PLGroupInfo> read = cache.lineAtIndex(i + 1);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->type, given.type);
        EXPECT_EQ(read->toVariantMap(), given.toVariantMap());
    }
    cache.endSave();
    // After endSave and a reload from disk, the same six entries come back with the same
    // dictionaries.
    cache.setLoginID(QStringLiteral("a@vela.test"));
    ASSERT_EQ(cache.count(), qsizetype(std::size(lines)) + 1);
    for (qsizetype i = 0; i < qsizetype(std::size(lines)); ++i)
        EXPECT_EQ(cache.groupInfoAtIndex(i + 1), lines[i].toVariantMap()) << i;
}
