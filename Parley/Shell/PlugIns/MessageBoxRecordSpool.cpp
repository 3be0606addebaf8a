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

MessageBoxRecordSpool::MessageBoxRecordSpool(const QString &folder, qint64 maxBytes)
    : mFolder(folder), mMaxBytes(maxBytes)
{
    // One writer, so that a record's removal never overtakes its writing: a
    // long-lived worker (a queue in order), not one-shot jobs. Joined by the
    // destructor: flush() waits until every write and removal asked for is
    // done, then the reports' context goes (reports still queued are
    // dropped), then the pool.
    mWriter.setMaxThreadCount(1);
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
        mStored[seq] = {match.captured(2), cost, {}};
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
    mStored[seq] = {tag, cost, *bytes};
    mUsedBytes += cost;
    const QString path = pathOf(seq, tag);
    const QByteArray data = *bytes;
    mWriter.start([this, seq, path, data] {
        const QString problem = writeFile(path, data);
        QMetaObject::invokeMethod(
            &mContext, [this, seq, problem] { written(seq, problem.isEmpty(), problem); }, Qt::QueuedConnection);
    });
    return true;
}

void MessageBoxRecordSpool::written(quint64 seq, bool ok, const QString &error)
{
    const auto found = mStored.find(seq);
    if (found == mStored.end())
        return; // removed meanwhile
    if (ok) {
        found->second.pending = QByteArray();
        return;
    }
    // Kept in memory: the record is not lost while the messenger runs.
    plLog(QStringLiteral("message box: a record could not be written to %1 (%2); it waits in memory")
              .arg(pathOf(seq, found->second.ownerTag), error));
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

} // namespace parley::shell
