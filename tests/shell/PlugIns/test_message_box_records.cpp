// The memo and chat records the messenger files for the message box are kept
// until the box confirms them: held while it does not listen, handed over
// oldest first once it does, handed over again to the next box when one
// went without confirming, each to its own user's box. At most 1,000 of them
// are held in memory and handed to a box at once; the rest wait on disk,
// also across a restart, bounded there. Alone on the private bus, and end to
// end: the real controller signed in to the local service, the real
// Pigeonhole started by it (slowly, stopped, or killed while records flow),
// its store read back.
#include "EndToEndSupport.h"
#include "Shell/PlugIns/MessageBoxRecordQueue.h"
#include "Shell/PlugIns/MessageBoxRecordSpool.h"
#include "Shell/PlugIns/PlugInRestartLimit.h"
#include "Shell/PlugIns/PlugInSide.h"

#include "BusMarks.h"
#include "FileSizeLimit.h"
#include "MessageBoxRecordFile.h"
#include "ManualClock.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"

#include "../../transport/LogCapture.h"
#include "Shell/Windows/PlugInManager.h"
#include "Shell/Windows/ShellWindows.h"

#include <QCborMap>
#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QtEndian>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace parley::shell::test {
namespace {

namespace n = parley::notifications;

// What the box hears on the bus.
class BoxEar
{
public:
    BoxEar() : mMarks(*privateCenter())
    {
        for (const char *name : {n::kSaveMemoDocument, n::kSaveChatDocument})
            privateCenter()->addObserver(&mContext, QLatin1String(name),
                                         [this](const DistributedNotification &note) { heard << note; });
    }
    // The subjects of what it heard, once everything posted so far has come.
    QStringList subjects()
    {
        EXPECT_TRUE(mMarks.heardAllPostedBefore(*privateCenter()));
        QStringList out;
        for (const DistributedNotification &note : heard)
            out << note.userInfo.value(QStringLiteral("subject")).toString();
        return out;
    }
    QList<DistributedNotification> heard;

private:
    QObject mContext;
    parley::test::BusMarks mMarks;
};

// Waits until `done`, as long as `progress` keeps moving: a slow machine
// (sanitizers, load) gets the time it needs; a flow that is stuck fails after
// `stallMs` without any.
bool waitWhileProgressing(const std::function<bool()> &done, const std::function<QString()> &progress,
                          int stallMs = 60000)
{
    QString last = progress();
    while (parley::test::waitUntil([&] { return done() || progress() != last; }, stallMs)) {
        if (done())
            return true;
        last = progress();
    }
    return false;
}

class RecordQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(privateCenter(), nullptr) << "no private session bus";
        ASSERT_TRUE(mFolder.isValid());
    }
    // The box confirms what it heard.
    static void confirm(MessageBoxRecordQueue &queue, const QList<DistributedNotification> &heard)
    {
        for (const DistributedNotification &note : heard)
            queue.recordFiled(note.object);
    }
    // A box that confirms everything it hears, as it hears it, until it has
    // confirmed `count` in all; false when it stops hearing more.
    static bool fileAll(MessageBoxRecordQueue &queue, BoxEar &box, qsizetype count)
    {
        qsizetype confirmed = 0;
        return waitWhileProgressing(
            [&] {
                for (; confirmed < box.heard.size(); ++confirmed)
                    queue.recordFiled(box.heard.at(confirmed).object);
                return confirmed >= count;
            },
            [&] { return QString::number(box.heard.size()); }, 20000);
    }
    // Posts memos "first" to "first + count - 1", each its number as subject and uuid.
    static void postMemos(int first, int count)
    {
        for (int i = first; i < first + count; ++i)
            plugin::postSaveMemoDocument(memoRecord(QString::number(i), QString::number(i)), *privateCenter());
    }
    static QStringList numbers(int first, int count)
    {
        QStringList out;
        for (int i = first; i < first + count; ++i)
            out << QString::number(i);
        return out;
    }
    QString spoolFolder() const { return mFolder.filePath(QStringLiteral("spool")); }
    // The permission bits of a file or folder.
    static int modeOf(const QString &path)
    {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    }
    QStringList spoolFiles() const
    {
        return QDir(spoolFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    QStringList recordFiles() const { return spoolFiles().filter(QRegularExpression(QStringLiteral("\\.rec$"))); }
    // The queue as the messenger makes it, on the private bus.
    std::unique_ptr<MessageBoxRecordQueue> makeQueue(const QString &user, qint64 spoolBytes = MessageBoxRecordQueue::kSpoolBytes)
    {
        mUser = user;
        return std::make_unique<MessageBoxRecordQueue>([this] { return mUser; }, spoolFolder(), *privateCenter(),
                                                       spoolBytes);
    }

    QTemporaryDir mFolder;
    QString mUser;
};

TEST_F(RecordQueueTest, KeptUntilConfirmedAndHandedOverAgainToTheNextBox)
{
    QString user; // nobody signed in yet
    MessageBoxRecordQueue queue([&user] { return user; }, spoolFolder(), *privateCenter());
    BoxEar box;
    // Before the box listens: held.
    EXPECT_TRUE(plugin::postSaveMemoDocument(memoRecord("1", "first"), *privateCenter()));
    user = QStringLiteral("alice@parley.test");
    EXPECT_TRUE(plugin::postSaveChatDocument({{QStringLiteral("subject"), QStringLiteral("second")}}, *privateCenter()));
    EXPECT_TRUE(plugin::postSaveMemoDocument(memoRecord("3", "third"), *privateCenter()));
    EXPECT_EQ(box.subjects(), QStringList());
    EXPECT_EQ(queue.heldCount(), 3);

    queue.boxListening(user);
    ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == 3; }));
    EXPECT_EQ(box.subjects(), (QStringList{"first", "second", "third"}));
    EXPECT_EQ(box.heard[1].name, QLatin1String(n::kSaveChatDocument));
    // Each under an id of its own, which the box confirms.
    QStringList ids;
    for (const DistributedNotification &note : box.heard)
        ids << note.object;
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 3);
    EXPECT_FALSE(ids.contains(QString()));
    EXPECT_EQ(queue.heldCount(), 3); // not yet confirmed
    queue.recordFiled(box.heard[0].object);
    EXPECT_EQ(queue.heldCount(), 2);

    // Listening, the next goes at once.
    plugin::postSaveMemoDocument(memoRecord("4", "fourth"), *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == 4; }));
    EXPECT_EQ(queue.heldCount(), 3);

    // The box died without confirming the rest: held again, and the next box
    // gets all that is unconfirmed, oldest first, under the same ids.
    queue.boxGone();
    plugin::postSaveMemoDocument(memoRecord("5", "fifth"), *privateCenter());
    EXPECT_EQ(box.subjects().size(), 4);
    box.heard.clear();
    queue.boxListening(user);
    ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == 4; }));
    EXPECT_EQ(box.subjects(), (QStringList{"second", "third", "fourth", "fifth"}));
    EXPECT_EQ(box.heard[0].object, ids[1]);
    confirm(queue, box.heard);
    EXPECT_EQ(queue.heldCount(), 0);
}

// A record belongs to the user signed in when it was filed: it waits for
// that user's next box and never goes into another user's store.
TEST_F(RecordQueueTest, ARecordGoesOnlyToItsOwnUsersBox)
{
    QString user = QStringLiteral("alice@parley.test");
    MessageBoxRecordQueue queue([&user] { return user; }, spoolFolder(), *privateCenter());
    BoxEar box;
    plugin::postSaveMemoDocument(memoRecord("a-1", "alice's"), *privateCenter());
    queue.boxGone(); // alice signs out before a box listened
    user = QStringLiteral("bob@parley.test");
    queue.boxListening(user);
    plugin::postSaveMemoDocument(memoRecord("b-1", "bob's"), *privateCenter());
    EXPECT_EQ(box.subjects(), QStringList{"bob's"});
    confirm(queue, box.heard);
    EXPECT_EQ(queue.heldCount(), 1);

    queue.boxGone();
    box.heard.clear();
    user = QStringLiteral("alice@parley.test");
    queue.boxListening(user);
    EXPECT_EQ(box.subjects(), QStringList{"alice's"});
}

// With the box stopped, a burst of 3,000 records: 1,000 wait in memory, and
// all of them on disk in a folder of the user's own; the box that listens
// next gets every one, oldest first, and the disk is clean once it has filed
// them.
TEST_F(RecordQueueTest, ABurstForAStoppedBoxWaitsOnDiskAndReachesTheNextBoxInOrder)
{
    constexpr int kBurst = 3000;
    const auto queue = makeQueue(QStringLiteral("alice@parley.test"));
    postMemos(0, kBurst);
    EXPECT_EQ(queue->heldCount(), kBurst);
    EXPECT_EQ(queue->inMemoryCount(), MessageBoxRecordQueue::kLimit);
    ASSERT_TRUE(parley::test::waitUntil([&] { return recordFiles().size() == kBurst; }, 30000)) << recordFiles().size();
    EXPECT_EQ(modeOf(spoolFolder()), 0700);
    for (const QString &file : recordFiles())
        ASSERT_EQ(modeOf(spoolFolder() + QLatin1Char('/') + file), 0600) << file.toStdString();

    BoxEar box;
    queue->boxListening(mUser);
    ASSERT_TRUE(fileAll(*queue, box, kBurst)) << box.heard.size() << " heard";
    EXPECT_EQ(box.subjects(), numbers(0, kBurst));
    EXPECT_EQ(queue->heldCount(), 0);
    EXPECT_TRUE(parley::test::waitUntil([&] { return spoolFiles().isEmpty(); })) << spoolFiles().size();
}

// The subject of the record a spool file holds; nothing when it holds none.
std::optional<QString> subjectInFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<plugin::SpooledRecord> record = plugin::MessageBoxRecordFile::decode(file.readAll());
    if (!record)
        return std::nullopt;
    return record->record.value(QStringLiteral("subject")).toString();
}

// A record held for the box is on disk from the moment it is held until
// its box confirms it, whoever holds it meanwhile, and under its user's
// name: were the program to end without its quit (the display gone, a
// crash), none would be lost, nor go to another user's box. Each row files
// one memo of alice's while the queue is alive, and finds its file.
TEST_F(RecordQueueTest, ARecordHeldForTheBoxIsOnDiskUntilTheBoxConfirmsIt)
{
    enum class Box { None, AnotherUsers, ListeningSilent, GoneBeforeConfirming, FiledSignedOut };
    const struct {
        const char *name;
        Box box;
    } cases[] = {{"no box listens", Box::None},
                 {"the box that listens is another user's", Box::AnotherUsers},
                 {"the box listens and has not confirmed yet", Box::ListeningSilent},
                 {"the box went without confirming", Box::GoneBeforeConfirming},
                 {"filed while nobody was signed in, taken by alice's box", Box::FiledSignedOut}};
    const QString alice = QStringLiteral("alice@parley.test");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString spool = folder.filePath(QStringLiteral("spool"));
        QString user = c.box == Box::FiledSignedOut ? QString() : alice;
        MessageBoxRecordQueue queue([&user] { return user; }, spool, *privateCenter());
        BoxEar box;
        if (c.box == Box::AnotherUsers)
            queue.boxListening(QStringLiteral("bob@parley.test"));
        if (c.box == Box::ListeningSilent || c.box == Box::GoneBeforeConfirming)
            queue.boxListening(alice);
        plugin::postSaveMemoDocument(memoRecord("held-1", "held"), *privateCenter());
        if (c.box == Box::GoneBeforeConfirming) {
            ASSERT_EQ(box.subjects(), QStringList{"held"});
            queue.boxGone();
        }
        if (c.box == Box::FiledSignedOut) {
            user = alice;
            queue.boxListening(alice);
        }
        const QString name = QStringLiteral("-%1.rec").arg(MessageBoxRecordSpool::ownerTag(alice));
        const auto files = [&] { return QDir(spool).entryList({QStringLiteral("*.rec")}, QDir::Files); };
        ASSERT_TRUE(parley::test::waitUntil([&] { return files().size() == 1 && files().constFirst().endsWith(name); },
                                            20000))
            << files().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(subjectInFile(spool + QLatin1Char('/') + files().constFirst()), QStringLiteral("held"));
        EXPECT_EQ(queue.inMemoryCount(), 1);
        if (c.box == Box::ListeningSilent || c.box == Box::FiledSignedOut) {
            // Confirmed: gone from disk too.
            ASSERT_EQ(box.subjects(), QStringList{"held"});
            queue.recordFiled(box.heard.constFirst().object);
            EXPECT_TRUE(parley::test::waitUntil([&] { return files().isEmpty(); }, 20000)) << files().size();
            EXPECT_EQ(queue.heldCount(), 0);
        }
    }
}

// A slow box is handed at most 1,000 records it has not confirmed; what it
// holds is kept until it confirms, so when it dies after filing a few the
// next box gets everything else, and nothing of the burst is lost.
TEST_F(RecordQueueTest, ASlowBoxHoldsAtMostAThousandAndWhatItHeldGoesToTheNextBox)
{
    constexpr int kBurst = 3000;
    constexpr int kFiledBeforeItDies = 700;
    const auto queue = makeQueue(QStringLiteral("alice@parley.test"));
    BoxEar slow;
    queue->boxListening(mUser);
    // It confirms one record at a time, now and then.
    QStringList filed;
    int unconfirmedAtMost = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        unconfirmedAtMost = std::max(unconfirmedAtMost, int(slow.heard.size()) - int(filed.size()));
        if (filed.size() < slow.heard.size() && filed.size() < kFiledBeforeItDies) {
            const DistributedNotification &note = slow.heard.at(filed.size());
            filed << note.userInfo.value(QStringLiteral("subject")).toString();
            queue->recordFiled(note.object);
        }
        EXPECT_LE(queue->inMemoryCount(), MessageBoxRecordQueue::kLimit);
    });
    pace.start(2);
    postMemos(0, kBurst);
    EXPECT_EQ(queue->heldCount(), kBurst);
    ASSERT_TRUE(waitWhileProgressing([&] { return filed.size() == kFiledBeforeItDies; },
                                     [&] { return QString::number(filed.size()); }));
    pace.stop();
    EXPECT_LE(unconfirmedAtMost, MessageBoxRecordQueue::kLimit);
    EXPECT_EQ(queue->heldCount(), kBurst - kFiledBeforeItDies);
    EXPECT_EQ(filed, numbers(0, kFiledBeforeItDies));

    // It dies; the next box gets all it had not confirmed, oldest first.
    EXPECT_EQ(slow.subjects().size(), kFiledBeforeItDies + MessageBoxRecordQueue::kLimit);
    queue->boxGone();
    BoxEar next;
    queue->boxListening(mUser);
    ASSERT_TRUE(fileAll(*queue, next, kBurst - kFiledBeforeItDies)) << next.heard.size() << " heard";
    EXPECT_EQ(next.subjects(), numbers(kFiledBeforeItDies, kBurst - kFiledBeforeItDies));
    EXPECT_EQ(queue->heldCount(), 0);
    EXPECT_TRUE(parley::test::waitUntil([&] { return spoolFiles().isEmpty(); })) << spoolFiles().size();
}

// The messenger ends with records its box has not confirmed (some handed
// over, some never): all of them wait on disk, and the next run hands them
// to the box, oldest first, under the ids they had.
TEST_F(RecordQueueTest, RecordsNotConfirmedWhenTheMessengerEndsAreReadBackAfterARestart)
{
    constexpr int kBurst = 3000;
    QStringList handedIDs;
    {
        const auto queue = makeQueue(QStringLiteral("alice@parley.test"));
        BoxEar box;
        queue->boxListening(mUser);
        postMemos(0, 10);
        ASSERT_EQ(box.subjects().size(), 10);
        for (const DistributedNotification &note : box.heard)
            handedIDs << note.object;
        queue->boxGone();
        postMemos(10, kBurst - 10);
    } // quit
    EXPECT_EQ(recordFiles().size(), kBurst);

    const auto queue = makeQueue(QStringLiteral("alice@parley.test"));
    EXPECT_EQ(queue->heldCount(), kBurst);
    EXPECT_EQ(queue->inMemoryCount(), 0);
    BoxEar box;
    queue->boxListening(mUser);
    ASSERT_TRUE(fileAll(*queue, box, kBurst)) << box.heard.size() << " heard";
    EXPECT_EQ(box.subjects(), numbers(0, kBurst));
    QStringList againIDs;
    for (int i = 0; i < 10; ++i)
        againIDs << box.heard.at(i).object;
    EXPECT_EQ(againIDs, handedIDs) << "a box files a record it was handed before only once";
    EXPECT_TRUE(parley::test::waitUntil([&] { return spoolFiles().isEmpty(); })) << spoolFiles().size();
}

// Files read back are untrusted: a record cut short, one with a changed
// byte, one that is not a record, one under another user's name and one of
// another notification are each lost alone, with a line naming the file; a
// half-written file is cleared away, a stranger left alone.
TEST_F(RecordQueueTest, ADamagedSpoolLosesOnlyTheDamagedRecords)
{
    constexpr int kRecords = 20;
    {
        const auto queue = makeQueue(QStringLiteral("alice@parley.test"));
        postMemos(0, kRecords);
    }
    QStringList files = recordFiles();
    ASSERT_EQ(files.size(), kRecords);
    const auto at = [&](int i) { return spoolFolder() + QLatin1Char('/') + files.at(i); };
    const auto rewrite = [](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QByteArray cut = bytesOf(at(2));
    rewrite(at(2), cut.left(cut.size() - 7));
    QByteArray changed = bytesOf(at(5));
    changed[changed.size() - 3] = char(changed.at(changed.size() - 3) ^ 0x20);
    rewrite(at(5), changed);
    rewrite(at(7), "not a record at all");
    // Alice's record under the name of a record of nobody's.
    const QString moved = QString(at(9)).replace(QRegularExpression(QStringLiteral("-[0-9a-f]{32}\\.rec$")),
                                                QStringLiteral("-all.rec"));
    ASSERT_TRUE(QFile::rename(at(9), moved));
    // A whole, intact file that would post another notification.
    QCborMap foreign;
    foreign.insert(QStringLiteral("name"), QLatin1String(n::kOpenWebMemoBox));
    foreign.insert(QStringLiteral("id"), QStringLiteral("id-x"));
    foreign.insert(QStringLiteral("user"), QStringLiteral("alice@parley.test"));
    foreign.insert(QStringLiteral("record"), QCborMap());
    const QByteArray payload = foreign.toCborValue().toCbor();
    QByteArray length(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), length.data());
    rewrite(at(11), "PLMB\x01" + length + QCryptographicHash::hash(payload, QCryptographicHash::Sha256) + payload);
    rewrite(spoolFolder() + QStringLiteral("/00000000000000ff-all.rec.tmp"), "half");
    rewrite(spoolFolder() + QStringLiteral("/notes.txt"), "mine");

    parley::test::LogCapture log;
    const auto queue = makeQueue(QStringLiteral("alice@parley.test"));
    EXPECT_TRUE(log.contains(QStringLiteral("00000000000000ff-all.rec.tmp, a record whose writing did not end")));
    EXPECT_TRUE(log.contains(QStringLiteral("notes.txt in ")));
    BoxEar box;
    queue->boxListening(mUser);
    ASSERT_TRUE(fileAll(*queue, box, kRecords - 5)) << box.heard.size() << " heard";
    QStringList expected = numbers(0, kRecords);
    for (const char *lost : {"11", "9", "7", "5", "2"})
        expected.removeOne(QLatin1String(lost));
    EXPECT_EQ(box.subjects(), expected);
    for (const QString &damaged : {at(2), at(5), at(7), moved, at(11)}) {
        SCOPED_TRACE(damaged.toStdString());
        EXPECT_EQ(log.count(QStringLiteral("its file %1 is damaged").arg(damaged)), 1);
        // The spool removes it on its writer thread, after the line is logged.
        EXPECT_TRUE(parley::test::waitUntil([&] { return !QFile::exists(damaged); }, 30000));
    }
    EXPECT_EQ(queue->heldCount(), 0);
    EXPECT_TRUE(parley::test::waitUntil([&] { return spoolFiles() == QStringList{QStringLiteral("notes.txt")}; }))
        << spoolFiles().join(QLatin1Char(' ')).toStdString();
}

// On disk the records take at most their bound (each at least a block of
// 4 KiB), those also held in memory among them: once it is reached, records
// wait in memory alone, and beyond the memory's bound a new record is
// dropped and the log says so; nothing that waits already is.
TEST_F(RecordQueueTest, BeyondItsBoundOnDiskANewRecordIsDroppedAndLogged)
{
    constexpr int kRoom = 10;
    constexpr int kBeyond = 15;
    parley::test::LogCapture log;
    const auto queue = makeQueue(QStringLiteral("alice@parley.test"), kRoom * MessageBoxRecordSpool::kBlockBytes);
    postMemos(0, MessageBoxRecordQueue::kLimit + kBeyond);
    EXPECT_EQ(queue->heldCount(), MessageBoxRecordQueue::kLimit);
    EXPECT_EQ(log.count(QStringLiteral("was dropped: more than 1000 are waiting and the records waiting on disk in %1 "
                                       "reached their bound of 40 KiB")
                            .arg(spoolFolder())),
              kBeyond);
    EXPECT_TRUE(log.contains(QStringLiteral("(uuid \"%1\"").arg(MessageBoxRecordQueue::kLimit)));
    EXPECT_FALSE(log.contains(QStringLiteral("(uuid \"%1\"").arg(MessageBoxRecordQueue::kLimit - 1)));
    EXPECT_TRUE(parley::test::waitUntil([&] { return recordFiles().size() == kRoom; })) << recordFiles().size();

    BoxEar box;
    queue->boxListening(mUser);
    ASSERT_TRUE(fileAll(*queue, box, MessageBoxRecordQueue::kLimit));
    EXPECT_EQ(box.subjects(), numbers(0, MessageBoxRecordQueue::kLimit));
}

// A thousand records of alice's fill the memory when bob signs in: bob's
// box still gets his own (alice's make way to the disk), and alice's box
// later gets all of hers, in order.
TEST_F(RecordQueueTest, AnotherUsersRecordsMakeWayForTheListeningBox)
{
    const auto queue = makeQueue(QStringLiteral("alice@parley.test"));
    postMemos(0, MessageBoxRecordQueue::kLimit + 5);
    mUser = QStringLiteral("bob@parley.test");
    BoxEar box;
    queue->boxListening(mUser);
    postMemos(5000, 10);
    ASSERT_TRUE(fileAll(*queue, box, 10)) << box.heard.size() << " heard";
    EXPECT_EQ(box.subjects(), numbers(5000, 10));
    EXPECT_LE(queue->inMemoryCount(), MessageBoxRecordQueue::kLimit);

    queue->boxGone();
    mUser = QStringLiteral("alice@parley.test");
    BoxEar alices;
    queue->boxListening(mUser);
    ASSERT_TRUE(fileAll(*queue, alices, MessageBoxRecordQueue::kLimit + 5)) << alices.heard.size() << " heard";
    EXPECT_EQ(alices.subjects(), numbers(0, MessageBoxRecordQueue::kLimit + 5));
    EXPECT_EQ(queue->heldCount(), 0);
}

// The messenger ends, or runs, with a disk that refuses writes: a child
// process of this test program (the queue alone, or the whole program),
// whose file-size limit makes every write of a file fail ("File too large"),
// files 1,005 memos with no box listening (1,000 wait in memory, and all on
// disk when it takes them) and ends; the next run reads back what is on
// disk. A disk that fills only after the records came loses none; each
// record the disk did not take by the end is named in the log with its uuid
// and date; a record whose write failed waits in memory and is written once
// the disk takes it again, at the end (also one a box was handed meanwhile)
// or while the messenger runs. The program survives the refused writes with
// SIGXFSZ at its default too: it ignores the signal itself.
const char kDiskLimitScenario[] = "PARLEY_RECORDS_DISK_LIMIT";
const char kDiskLimitFolder[] = "PARLEY_RECORDS_FOLDER";
constexpr int kDiskLimitMemos = MessageBoxRecordQueue::kLimit + 5;

const char kQueueChild[] = "MessageBoxRecordsChild.AtTheDiskLimit";
const char kProgramChild[] = "MessageBoxRecordsProgramChild.AtTheDiskLimit";

struct DiskLimitCase {
    const char *child;
    const char *scenario;
    int firstKept; // the next run reads back memos firstKept, firstKept + 1, ...
    int kept;
    int dropped; // memos 0 to dropped - 1 are logged as dropped at the end
};
const DiskLimitCase kDiskLimitCases[] = {
    {kQueueChild, "full at the end", 0, kDiskLimitMemos, 0},
    {kQueueChild, "full to the end", 0, 0, kDiskLimitMemos},
    {kProgramChild, "the program, full to the end", 0, 0, kDiskLimitMemos},
    {kProgramChild, "the program, full to the end, SIGXFSZ at its default", 0, 0, kDiskLimitMemos},
    {kQueueChild, "writable again at the end", 0, kDiskLimitMemos, 0},
    {kQueueChild, "handed to a box, writable again at the end", 5, kDiskLimitMemos - 5, 0},
    {kQueueChild, "writable again while it runs", 0, kDiskLimitMemos, 0},
};

int recordFilesIn(const QString &folder)
{
    return int(QDir(folder).entryList({QStringLiteral("*.rec")}, QDir::Files).size());
}

// The log the child caught, for its parent.
void printLog(const parley::test::LogCapture &log)
{
    for (const QString &line : log.captured())
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
}

QDateTime memoDate(int i) { return QDateTime(QDate(2024, 5, 17), QTime(9, 30), Qt::UTC).addSecs(i); }

void postDatedMemos(int count)
{
    for (int i = 0; i < count; ++i) {
        QVariantMap record = memoRecord(QString::number(i), QString::number(i));
        record.insert(QStringLiteral("date"), memoDate(i));
        plugin::postSaveMemoDocument(record, *privateCenter());
    }
}

TEST_F(RecordQueueTest, AtTheDiskLimitARecordIsWrittenAgainOrLoggedAsDropped)
{
    static const QRegularExpression droppedLine(QStringLiteral(
        "uuid \"(\\d+)\", date (\\S+)\\) was dropped: the messenger ended and it could not be written to \\S+ \\(File too large\\)$"));
    // Each case on its own: a failed one does not stop the next.
    const auto check = [&](const DiskLimitCase &c) {
        const QString folder = mFolder.filePath(QString::fromLatin1(c.scenario).replace(QLatin1Char(' '), QLatin1Char('-')));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kDiskLimitScenario), QLatin1String(c.scenario));
        environment.insert(QLatin1String(kDiskLimitFolder), folder);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(c.child)});
        ASSERT_TRUE(child.waitForFinished(300000)) << "the child did not end";
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QStringList log = QString::fromUtf8(child.readAllStandardError()).split(QLatin1Char('\n'));
        ASSERT_TRUE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                    && output.contains(QLatin1String("[  PASSED  ] 1 test.")))
            << output.toStdString() << log.join(QLatin1Char('\n')).toStdString();

        QMap<int, QString> dropped;
        for (const QString &line : log) {
            const QRegularExpressionMatch match = droppedLine.match(line);
            if (match.hasMatch())
                dropped.insert(match.captured(1).toInt(), match.captured(2));
        }
        QMap<int, QString> expected;
        for (int i = 0; i < c.dropped; ++i)
            expected.insert(i, memoDate(i).toString(Qt::ISODate));
        EXPECT_TRUE(dropped == expected) << dropped.size() << " of " << expected.size()
                                         << " records dropped are named with their uuid and date";
        EXPECT_EQ(log.filter(QStringLiteral("was dropped")).size(), c.dropped);

        // The next run.
        MessageBoxRecordQueue queue([] { return QStringLiteral("alice@parley.test"); }, folder, *privateCenter());
        EXPECT_EQ(queue.heldCount(), c.kept);
        BoxEar box;
        queue.boxListening(QStringLiteral("alice@parley.test"));
        ASSERT_TRUE(fileAll(queue, box, c.kept)) << box.heard.size() << " heard";
        EXPECT_EQ(box.subjects(), numbers(c.firstKept, c.kept));
    };
    for (const DiskLimitCase &c : kDiskLimitCases) {
        SCOPED_TRACE(c.scenario);
        check(c);
    }
}

// Run by the test above in a child process; skipped otherwise. Its log goes
// to the parent on standard error.
class MessageBoxRecordsChild : public RecordQueueTest
{
};

TEST_F(MessageBoxRecordsChild, AtTheDiskLimit)
{
    const QString scenario = qEnvironmentVariable(kDiskLimitScenario);
    if (scenario.isEmpty())
        GTEST_SKIP() << "runs only as the child of RecordQueueTest.AtTheDiskLimitARecordIsWrittenAgainOrLoggedAsDropped";
    const QString folder = qEnvironmentVariable(kDiskLimitFolder);
    const QString user = QStringLiteral("alice@parley.test");
    // The bus and its daemon are there before the limit (the fixture's).
    parley::test::FileSizeLimit limit;
    parley::test::LogCapture log;
    [&] {
        const bool whileRunning = scenario == QLatin1String("writable again while it runs");
        MessageBoxRecordQueue queue([&] { return user; }, folder, *privateCenter(), MessageBoxRecordQueue::kSpoolBytes,
                                    whileRunning ? 100 : MessageBoxRecordQueue::kRetryMs);
        const auto files = [&] { return recordFilesIn(folder); };
        if (scenario == QLatin1String("full at the end")) {
            postDatedMemos(kDiskLimitMemos);
            ASSERT_TRUE(parley::test::waitUntil([&] { return files() == kDiskLimitMemos; }, 30000)) << files();
            ASSERT_TRUE(limit.on());
        } else {
            ASSERT_TRUE(limit.on());
            postDatedMemos(kDiskLimitMemos);
            ASSERT_TRUE(parley::test::waitUntil(
                [&] { return log.count(QStringLiteral("; it waits in memory")) == kDiskLimitMemos; }, 30000))
                << log.captured().join(QLatin1Char('\n')).toStdString();
            if (scenario == QLatin1String("handed to a box, writable again at the end")) {
                // It files five: the five whose write failed are handed over too.
                BoxEar box;
                queue.boxListening(user);
                ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == MessageBoxRecordQueue::kLimit; }, 30000));
                confirm(queue, box.heard.mid(0, 5));
                ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == kDiskLimitMemos; }, 30000));
                EXPECT_EQ(box.subjects(), numbers(0, kDiskLimitMemos));
            }
            if (scenario != QLatin1String("full to the end"))
                limit.off();
            if (whileRunning) {
                ASSERT_TRUE(parley::test::waitUntil([&] { return files() == kDiskLimitMemos; }, 30000)) << files();
            }
        }
    }(); // the messenger ends
    printLog(log);
}

// The same in the whole program, nobody signed in, with a disk that refuses
// every write from before the records come to its end. What is left on
// disk goes to the parent's folder.
class MessageBoxRecordsProgramChild : public ShellEndToEnd
{
};

TEST_F(MessageBoxRecordsProgramChild, AtTheDiskLimit)
{
    if (qEnvironmentVariable(kDiskLimitScenario).isEmpty())
        GTEST_SKIP() << "runs only as the child of RecordQueueTest.AtTheDiskLimitARecordIsWrittenAgainOrLoggedAsDropped";
    const QString records = mSettings->supportFolder() + QStringLiteral("/MessageBoxRecords");
    // SIGXFSZ as the system leaves it: the program ignores it itself.
    const bool ownSignal = qEnvironmentVariable(kDiskLimitScenario).contains(QLatin1String("SIGXFSZ"));
    parley::test::FileSizeLimit limit(ownSignal ? parley::test::FileSizeLimit::Signal::Default
                                                : parley::test::FileSizeLimit::Signal::Ignored);
    parley::test::LogCapture log;
    [&] {
        program();
        ASSERT_TRUE(limit.on());
        postDatedMemos(kDiskLimitMemos);
        ASSERT_TRUE(parley::test::waitUntil(
            [&] { return log.count(QStringLiteral("; it waits in memory")) == kDiskLimitMemos; }, 30000))
            << log.captured().join(QLatin1Char('\n')).toStdString();
        // Quit.
        current().applicationWillTerminate();
        mProgram.reset();
    }();
    limit.off();
    const QString folder = qEnvironmentVariable(kDiskLimitFolder);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString &name : QDir(records).entryList({QStringLiteral("*.rec")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(records + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
    printLog(log);
}

TEST_F(RecordQueueTest, WithoutAQueueRecordsArePostedAtOnce)
{
    {
        MessageBoxRecordQueue queue([] { return QString(); }, spoolFolder(), *privateCenter());
    } // gone: uninstalled
    EXPECT_EQ(plugin::recordKeeper(), nullptr);
    BoxEar box;
    plugin::postSaveMemoDocument(memoRecord("1", "direct"), *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil([&] { return box.heard.size() == 1; }));
}

// At most three restarts within any minute.
TEST(PlugInRestartLimitTest, ThreeWithinAnyMinute)
{
    parley::test::ManualClock clock;
    PlugInRestartLimit limit(&clock);
    EXPECT_TRUE(limit.allow());
    clock.advance(std::chrono::milliseconds(10000));
    EXPECT_TRUE(limit.allow());
    clock.advance(std::chrono::milliseconds(10000)); // 20000
    EXPECT_TRUE(limit.allow());
    clock.advance(std::chrono::milliseconds(39999)); // 59999
    EXPECT_FALSE(limit.allow()); // the fourth within the first one's minute
    clock.advance(std::chrono::milliseconds(1)); // 60000
    EXPECT_TRUE(limit.allow()); // the first one's minute is over
    EXPECT_FALSE(limit.allow());
    clock.advance(std::chrono::milliseconds(20000)); // 80000
    EXPECT_TRUE(limit.allow());
}

class MessageBoxRecordsEndToEnd : public ShellEndToEnd
{
protected:
    void TearDown() override
    {
        // The box ends with the messenger's quit.
        if (mController)
            mController->applicationWillTerminate();
        parley::test::waitUntil(
            [this] { return !mShellWindows.plugInManager().isPlugInRunning(QLatin1String(n::kMessageBoxPlugInID)); },
            10000);
        ShellEndToEnd::TearDown();
        mPlugInSide.reset();
    }
    // The shipped box as the plug-in's program, on the private bus, after
    // `delaySeconds`.
    void useTheRealBox(int delaySeconds)
    {
        ASSERT_TRUE(useTheRealMessageBox(mSettings->resourceFolder() + QStringLiteral("/Pigeonhole.app"),
                                         privateBusAddress(), delaySeconds));
    }
    // The local service, the real plug-in manager and the controller, whose
    // plug-in list holds the box.
    void startMessenger()
    {
        startService();
        // The version check asks the local service, not a host of the web.
        PLEndpoints endpoints = PLEndpoints::current();
        endpoints.webUpdate = endpoints.webMemo;
        PLEndpoints::setCurrent(endpoints);
        startController();
    }
    // The real plug-in manager and the controller, whose plug-in list holds the box.
    void startController()
    {
        mPlugInSide = std::make_unique<PlugInSide>(mShellWindows, nullptr, &mScheduler);
        controller();
        ASSERT_TRUE(parley::test::waitUntil(
            [this] { return !mShellWindows.plugInManager().pluginForID(QLatin1String(n::kMessageBoxPlugInID)).isEmpty(); },
            20000));
    }
    // The messenger quits and starts again.
    void restartMessenger()
    {
        mController->applicationWillTerminate();
        mController.reset();
        mPlugInSide.reset();
        startController();
    }
    bool boxRuns() { return mShellWindows.plugInManager().isPlugInRunning(QLatin1String(n::kMessageBoxPlugInID)); }
    QString rows(const QString &sql) const
    {
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {mSettings->supportFolder() + QStringLiteral("/Message/alice@parley.test.sqlite"), sql});
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // rows() for a wait's predicate: the tool is a process per query, and a
    // wait polls every few milliseconds, where it took more CPU than the box it
    // waits for. The same query is asked of the store again only after 100 ms.
    QString polledRows(const QString &sql)
    {
        if (sql != mPolledSql || !mPolledAt.isValid() || mPolledAt.hasExpired(100)) {
            mPolledRows = rows(sql);
            mPolledSql = sql;
            mPolledAt.start();
        }
        return mPolledRows;
    }
    // What waits on disk for the box.
    QStringList spoolFiles() const
    {
        return QDir(mSettings->supportFolder() + QStringLiteral("/MessageBoxRecords")).entryList(QDir::Files);
    }
    // The real plug-in manager, which starts the box.
    std::unique_ptr<PlugInSide> mPlugInSide;

private:
    QString mPolledSql;
    QString mPolledRows;
    QElapsedTimer mPolledAt;
};

// The real controller starts the real Pigeonhole (two seconds late) at the
// sign-in; memos and a chat log filed before it runs and while it starts are
// in its store, in the order they were filed.
TEST_F(MessageBoxRecordsEndToEnd, RecordsFiledBeforeASlowBoxListensReachItsStoreInOrder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    // The shipped box, slow to start.
    useTheRealBox(2);
    startMessenger();

    // Before the sign-in the box does not run.
    plugin::postSaveMemoDocument(memoRecord("u-1", "before the box"), *privateCenter());
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(parley::test::waitUntil([this] { return boxRuns(); }));
    // Started, not yet listening.
    plugin::postSaveMemoDocument(memoRecord("u-2", "while it starts"), *privateCenter());
    plugin::postSaveChatDocument({{QStringLiteral("chatUserID"), QStringLiteral("bob@parley.test")},
                                  {QStringLiteral("bodyData"), QStringLiteral("Chat with Bob\nsaved early\nbye")}},
                                 *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return polledRows("SELECT count(*) FROM MemoContext") == QLatin1String("2"); }, 30000))
        << "the records did not reach the box";
    EXPECT_EQ(rows("SELECT group_concat(subject, '|') FROM (SELECT subject FROM MemoContext ORDER BY id)"),
              "before the box|while it starts");
    ASSERT_TRUE(parley::test::waitUntil([&] { return polledRows("SELECT title FROM ChatContext") == "saved early"; }));
    // Listening now: the next one goes at once.
    plugin::postSaveMemoDocument(memoRecord("u-3", "after"), *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil([&] { return polledRows("SELECT count(*) FROM MemoContext") == QLatin1String("3"); }, 10000));
    EXPECT_EQ(rows("PRAGMA integrity_check"), "ok");
}

// The real box is killed (SIGKILL) three times while memos and chat logs
// keep coming: each time the messenger starts it again, hands it what it had
// not confirmed (also what was posted to nobody while it lay dead), and the
// store holds every record exactly once.
TEST_F(MessageBoxRecordsEndToEnd, ABoxKilledWhileRecordsFlowComesBackAndStoresEveryRecordOnce)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    useTheRealBox(0);
    startMessenger();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    ASSERT_TRUE(parley::test::waitUntil([this] { return boxRuns(); }));

    constexpr int kMemos = 60;
    constexpr int kKills = 3;
    int posted = 0;
    int chats = 0;
    int kills = 0;
    qint64 lastKilled = 0;
    QTimer flow;
    QObject::connect(&flow, &QTimer::timeout, [&] {
        // Killed a quarter of the way, half way and three quarters: the flow
        // waits there until a box runs to be killed (one started again may be
        // slow to come up).
        if (kills < kKills && posted >= (kills + 1) * kMemos / (kKills + 1)) {
            const QDBusReply<uint> pid =
                privateCenter()->bus().interface()->servicePid(QStringLiteral("org.parley.Pigeonhole"));
            // Not the one killed last, its name not yet released.
            if (!pid.isValid() || qint64(pid.value()) == lastKilled || ::kill(pid_t(pid.value()), SIGKILL) != 0)
                return;
            lastKilled = pid.value();
            ++kills;
        }
        if (posted == kMemos) {
            flow.stop();
            return;
        }
        ++posted;
        plugin::postSaveMemoDocument(memoRecord(QStringLiteral("m-%1").arg(posted), QStringLiteral("memo %1").arg(posted)),
                                     *privateCenter());
        if (posted % 10 == 0) {
            ++chats;
            plugin::postSaveChatDocument({{QStringLiteral("chatUserID"), QStringLiteral("bob@parley.test")},
                                          {QStringLiteral("bodyData"), QStringLiteral("Chat with Bob\nlog %1\nbye").arg(posted)}},
                                         *privateCenter());
        }
    });
    flow.start(25);
    ASSERT_TRUE(waitWhileProgressing([&] { return posted == kMemos && kills == kKills; },
                                     [&] { return QStringLiteral("%1 %2").arg(posted).arg(kills); }))
        << posted << " posted, " << kills << " kills";
    const auto memoCount = [&] { return polledRows("SELECT count(*) FROM MemoContext"); };
    ASSERT_TRUE(waitWhileProgressing([&] { return memoCount() == QString::number(kMemos); }, memoCount))
        << memoCount().toStdString() << " memos";
    const auto chatCount = [&] { return polledRows("SELECT count(*) FROM ChatContext"); };
    ASSERT_TRUE(waitWhileProgressing([&] { return chatCount() == QString::number(chats); }, chatCount))
        << chatCount().toStdString() << " chat logs";
    // Every record confirmed, none is handed over again; and one more memo,
    // filed after all, is filed by the box after every copy it was handed.
    const auto *queue = dynamic_cast<const MessageBoxRecordQueue *>(plugin::recordKeeper());
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(parley::test::waitUntil([&] { return queue->heldCount() == 0; }, 30000)) << queue->heldCount();
    plugin::postSaveMemoDocument(memoRecord(QStringLiteral("m-last"), QStringLiteral("the last")), *privateCenter());
    ASSERT_TRUE(parley::test::waitUntil(
        [&] { return polledRows("SELECT count(*) FROM MemoContext WHERE uuid = 'm-last'") == QLatin1String("1"); }, 30000));
    // None was handed over again once filed: every memo is still unread.
    EXPECT_EQ(rows("SELECT count(*), count(DISTINCT uuid), count(DISTINCT subject), sum(unread) FROM MemoContext"),
              QStringLiteral("%1|%1|%1|%1").arg(kMemos + 1));
    EXPECT_EQ(rows("SELECT count(*), count(DISTINCT title) FROM ChatContext"), QStringLiteral("%1|%1").arg(chats));
    EXPECT_EQ(rows("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(boxRuns());

    // Told to quit at the sign-out, it ends and stays ended.
    current().signInFlow().logoutAction();
    ASSERT_TRUE(parley::test::waitUntil([&] { return login().selectedTab() == LoginView::SignedOutTab; }, 10000));
    const auto boxOnBus = [] {
        return privateCenter()->bus().interface()->isServiceRegistered(QStringLiteral("org.parley.Pigeonhole")).value();
    };
    // Once the plug-in manager has seen it end, the controller has decided:
    // a box started again would be running at once.
    ASSERT_TRUE(parley::test::waitUntil([&] { return !boxOnBus() && !boxRuns(); }, 10000));
    parley::test::runPostedEvents();
    EXPECT_FALSE(boxRuns());
    EXPECT_FALSE(boxOnBus());
}

// With the box stopped (nobody is signed in), a burst of 3,000 memos waits
// in memory and on disk; the messenger quits and starts again, and the box
// it starts at the sign-in files every one, once; the disk is clean after.
TEST_F(MessageBoxRecordsEndToEnd, ABurstForAStoppedBoxIsFiledAfterTheMessengerStartsAgain)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    constexpr int kBurst = 3000;
    useTheRealBox(0);
    startMessenger();
    ASSERT_FALSE(boxRuns());
    for (int i = 0; i < kBurst; ++i)
        plugin::postSaveMemoDocument(memoRecord(QStringLiteral("b-%1").arg(i), QStringLiteral("burst %1").arg(i)),
                                     *privateCenter());
    // Quit, and start again.
    restartMessenger();
    const auto *queue = dynamic_cast<const MessageBoxRecordQueue *>(plugin::recordKeeper());
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->heldCount(), kBurst);

    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    const auto memoCount = [&] { return polledRows("SELECT count(*) FROM MemoContext"); };
    ASSERT_TRUE(waitWhileProgressing([&] { return memoCount() == QString::number(kBurst); }, memoCount))
        << memoCount().toStdString() << " memos";
    EXPECT_EQ(rows("SELECT count(DISTINCT uuid), min(subject), max(subject) FROM MemoContext"),
              QStringLiteral("%1|burst 0|burst 999").arg(kBurst));
    EXPECT_TRUE(parley::test::waitUntil([&] { return queue->heldCount() == 0; }, 30000)) << queue->heldCount();
    EXPECT_TRUE(parley::test::waitUntil([&] { return spoolFiles().isEmpty(); })) << spoolFiles().size();
    EXPECT_EQ(rows("PRAGMA integrity_check"), "ok");
}

// A slow box (stopped: it files nothing) is handed 1,000 records of a burst
// of 3,000 and the rest wait; killed then, it is started again, and the new
// box files every record of the burst, once.
TEST_F(MessageBoxRecordsEndToEnd, ABurstHandedToAStoppedBoxThatIsKilledIsFiledByTheNextBox)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 tool is not installed";
    constexpr int kBurst = 3000;
    useTheRealBox(0);
    startMessenger();
    typeAndSignIn();
    ASSERT_TRUE(waitForBuddyView());
    const auto *queue = dynamic_cast<const MessageBoxRecordQueue *>(plugin::recordKeeper());
    ASSERT_NE(queue, nullptr);
    ASSERT_TRUE(parley::test::waitUntil([&] { return boxRuns() && queue->isListening(); }, 30000));
    const QDBusReply<uint> pid = privateCenter()->bus().interface()->servicePid(QStringLiteral("org.parley.Pigeonhole"));
    ASSERT_TRUE(pid.isValid());
    ASSERT_EQ(::kill(pid_t(pid.value()), SIGSTOP), 0);
    for (int i = 0; i < kBurst; ++i)
        plugin::postSaveMemoDocument(memoRecord(QStringLiteral("s-%1").arg(i), QStringLiteral("held %1").arg(i)),
                                     *privateCenter());
    EXPECT_EQ(queue->heldCount(), kBurst);
    EXPECT_EQ(queue->inMemoryCount(), MessageBoxRecordQueue::kLimit);
    ASSERT_EQ(::kill(pid_t(pid.value()), SIGKILL), 0);

    const auto memoCount = [&] { return polledRows("SELECT count(*) FROM MemoContext"); };
    ASSERT_TRUE(waitWhileProgressing([&] { return memoCount() == QString::number(kBurst); }, memoCount))
        << memoCount().toStdString() << " memos";
    EXPECT_EQ(rows("SELECT count(DISTINCT uuid), sum(unread) FROM MemoContext"), QStringLiteral("%1|%1").arg(kBurst));
    EXPECT_TRUE(parley::test::waitUntil([&] { return queue->heldCount() == 0; }, 30000)) << queue->heldCount();
    EXPECT_TRUE(parley::test::waitUntil([&] { return spoolFiles().isEmpty(); })) << spoolFiles().size();
    EXPECT_EQ(rows("PRAGMA integrity_check"), "ok");
}

} // namespace
} // namespace parley::shell::test
