#include "MessageBoxRecordSpool.h"

#include "Log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace parley::shell {

namespace {

const QFileDevice::Permissions kFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString kAll = QStringLiteral("all");

qint64 costOf(qint64 bytes)
{
    const qint64 blocks = (bytes + MessageBoxRecordSpool::kBlockBytes - 1) / MessageBoxRecordSpool::kBlockBytes;
    return std::max<qint64>(1, blocks) * MessageBoxRecordSpool::kBlockBytes;
}

QString sizeText(qint64 bytes)
{
    if (bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Written whole under a temporary name, then renamed: a file of the final
// name is complete unless the disk itself lost it.
QString writeFile(const QString &path, const QByteArray &bytes)
{
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kFileMode))
        return file.errorString();
    const bool complete = file.write(bytes) == bytes.size() && file.flush();
    const QString problem = file.errorString();
    file.close();
    if (!complete || !QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return complete ? QStringLiteral("cannot rename %1").arg(temporary) : problem;
    }
    return QString();
}

} // namespace

QString MessageBoxRecordSpool::ownerTag(const QString &userID)
{
    if (userID.isEmpty())
        return kAll;
    return QString::fromLatin1(QCryptographicHash::hash(userID.toUtf8(), QCryptographicHash::Md5).toHex());
}

MessageBoxRecordSpool::MessageBoxRecordSpool(const QString &folder, qint64 maxBytes, int retryMs)
    : mFolder(folder), mMaxBytes(maxBytes)
{
    // One writer, so that a record's removal never overtakes its writing: a
    // long-lived worker (a queue in order), not one-shot jobs. Joined by the
    // destructor: flush() waits until every write and removal asked for is
    // done, then the reports' context goes (reports not taken by then are
    // dropped: the owner takes them with finish()), then the pool.
    mWriter.setMaxThreadCount(1);
    // A full disk may have room again by then.
    mRetry.setSingleShot(true);
    mRetry.setInterval(retryMs);
    QObject::connect(&mRetry, &QTimer::timeout, &mContext, [this] { writeFailedAgain(); });
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QFileInfo info(folder);
    // Memos and chat logs: a folder of this user's that nobody else can read.
    if (info.isSymLink() || !info.isDir() || info.ownerId() != uint(::geteuid())
        || !QFile::setPermissions(folder, kFolderMode)) {
        plLog(QStringLiteral("message box: %1 is not a private folder of this user's; no record waits on disk")
                  .arg(folder));
        return;
    }
    mUsable = true;
    // Numbers stay far below the top of 64 bits: the next ones must follow.
    static const QRegularExpression name(QStringLiteral("^([0-3][0-9a-f]{15})-([0-9a-f]{32}|all)\\.rec$"));
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &file : files) {
        const QRegularExpressionMatch match = name.match(file.fileName());
        if (!match.hasMatch()) {
            if (file.fileName().endsWith(QLatin1String(".rec.tmp")) && QFile::remove(file.filePath())) {
                plLog(QStringLiteral("message box: removed %1, a record whose writing did not end").arg(file.fileName()));
            } else {
                plLog(QStringLiteral("message box: %1 in %2 is not a record; left alone").arg(file.fileName(), folder));
            }
            continue;
        }
        const quint64 seq = match.captured(1).toULongLong(nullptr, 16);
        if (mStored.count(seq)) {
            QFile::remove(file.filePath());
            plLog(QStringLiteral("message box: removed %1, a second record numbered as another").arg(file.fileName()));
            continue;
        }
        const qint64 cost = costOf(file.size());
        Stored &stored = mStored[seq];
        stored.ownerTag = match.captured(2);
        stored.cost = cost;
        mUsedBytes += cost;
    }
}

MessageBoxRecordSpool::~MessageBoxRecordSpool() { flush(); }

QList<MessageBoxRecordSpool::Entry> MessageBoxRecordSpool::leftOver() const
{
    QList<Entry> entries;
    for (const auto &[seq, stored] : mStored)
        if (stored.pending.isNull())
            entries.append({seq, stored.ownerTag});
    return entries;
}

QString MessageBoxRecordSpool::pathOf(quint64 seq, const QString &ownerTag) const
{
    return QStringLiteral("%1/%2-%3.rec").arg(mFolder).arg(seq, 16, 16, QLatin1Char('0')).arg(ownerTag);
}

bool MessageBoxRecordSpool::store(quint64 seq, const plugin::SpooledRecord &record, QString *why)
{
    if (!mUsable) {
        *why = QStringLiteral("there is no private folder for them");
        return false;
    }
    QString error;
    const std::optional<QByteArray> bytes = plugin::MessageBoxRecordFile::encode(record, &error);
    if (!bytes) {
        *why = QStringLiteral("it cannot be written to disk (%1)").arg(error);
        return false;
    }
    const qint64 cost = costOf(bytes->size());
    // A record stored again (under another user) takes its own place.
    const auto existing = mStored.find(seq);
    const qint64 freed = existing == mStored.end() ? 0 : existing->second.cost;
    if (mUsedBytes - freed + cost > mMaxBytes) {
        *why = QStringLiteral("the records waiting on disk in %1 reached their bound of %2").arg(mFolder, sizeText(mMaxBytes));
        return false;
    }
    const QString tag = ownerTag(record.userID);
    if (existing != mStored.end())
        discard(seq);
    Stored &stored = mStored[seq];
    stored.ownerTag = tag;
    stored.cost = cost;
    stored.pending = *bytes;
    mUsedBytes += cost;
    startWriting(seq, stored);
    return true;
}

void MessageBoxRecordSpool::startWriting(quint64 seq, Stored &stored)
{
    stored.writing = ++mLastWrite;
    mWriter.start([this, seq, write = stored.writing, path = pathOf(seq, stored.ownerTag), data = stored.pending] {
        Report report{seq, write, writeFile(path, data)};
        QMutexLocker lock(&mReportLock);
        mReports.append(std::move(report));
        // One call takes all that came meanwhile.
        if (mReports.size() == 1)
            QMetaObject::invokeMethod(&mContext, [this] { takeReports(); }, Qt::QueuedConnection);
    });
}

void MessageBoxRecordSpool::takeReports()
{
    QList<Report> reports;
    {
        QMutexLocker lock(&mReportLock);
        reports.swap(mReports);
    }
    for (const Report &report : std::as_const(reports))
        written(report);
}

void MessageBoxRecordSpool::written(const Report &report)
{
    const auto found = mStored.find(report.seq);
    // Removed, or stored again, meanwhile.
    if (found == mStored.end() || found->second.writing != report.write)
        return;
    Stored &stored = found->second;
    stored.writing = 0;
    if (report.error.isEmpty()) {
        stored.pending = QByteArray();
        stored.error.clear();
        return;
    }
    stored.error = report.error;
    if (mFinishing)
        return; // the owner hears of it from finish()
    // Kept in memory: the record is not lost while the messenger runs. Said
    // once; its next tries fail as quietly.
    if (!stored.told)
        plLog(QStringLiteral("message box: a record could not be written to %1 (%2); it waits in memory")
                  .arg(pathOf(report.seq, stored.ownerTag), report.error));
    stored.told = true;
    if (!mRetry.isActive())
        mRetry.start();
}

void MessageBoxRecordSpool::writeFailedAgain()
{
    for (auto &[seq, stored] : mStored)
        if (!stored.pending.isNull() && stored.writing == 0)
            startWriting(seq, stored);
}

std::optional<plugin::SpooledRecord> MessageBoxRecordSpool::load(quint64 seq)
{
    const auto found = mStored.find(seq);
    if (found == mStored.end())
        return std::nullopt;
    const QString path = pathOf(seq, found->second.ownerTag);
    QByteArray bytes = found->second.pending;
    QString error;
    if (bytes.isNull()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error = file.errorString();
        } else if (file.size() > plugin::MessageBoxRecordFile::kHeaderBytes + plugin::MessageBoxRecordFile::kMaxPayloadBytes) {
            error = QStringLiteral("%1 bytes").arg(file.size());
        } else {
            bytes = file.readAll();
        }
    }
    std::optional<plugin::SpooledRecord> record;
    if (error.isEmpty())
        record = plugin::MessageBoxRecordFile::decode(bytes, &error);
    if (record && ownerTag(record->userID) != found->second.ownerTag) {
        record.reset();
        error = QStringLiteral("its user is not the one its name says");
    }
    if (!record) {
        plLog(QStringLiteral("message box: a record waiting on disk was lost, its file %1 is damaged (%2); removed")
                  .arg(path, error));
        discard(seq);
    }
    return record;
}

void MessageBoxRecordSpool::remove(quint64 seq)
{
    if (mStored.count(seq))
        discard(seq);
}

void MessageBoxRecordSpool::discard(quint64 seq)
{
    const auto found = mStored.find(seq);
    const QString path = pathOf(seq, found->second.ownerTag);
    mUsedBytes -= found->second.cost;
    mStored.erase(found);
    // After its writing, if that is still to come.
    mWriter.start([path] { QFile::remove(path); });
}

void MessageBoxRecordSpool::flush() { mWriter.waitForDone(); }

QList<MessageBoxRecordSpool::Unwritten> MessageBoxRecordSpool::finish()
{
    mFinishing = true;
    mRetry.stop();
    flush();
    takeReports();
    // Each one whose writing failed, earlier or just now, gets one more try.
    writeFailedAgain();
    flush();
    takeReports();
    QList<Unwritten> unwritten;
    for (const auto &[seq, stored] : mStored) {
        if (stored.pending.isNull())
            continue;
        // The bytes came from encode(): they read back.
        unwritten.append({plugin::MessageBoxRecordFile::decode(stored.pending).value_or(plugin::SpooledRecord()),
                          QStringLiteral("it could not be written to %1 (%2)").arg(pathOf(seq, stored.ownerTag), stored.error)});
    }
    return unwritten;
}

} // namespace parley::shell
