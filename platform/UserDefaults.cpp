#include "UserDefaults.h"

#include "Log.h"
#include "PropertyList.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
#include <QStandardPaths>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace parley {

namespace {

constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kFolderMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool moveCorruptFileAside(const QString &path)
{
    if (!QFileInfo::exists(path))
        return true;
    QString aside = path + QStringLiteral(".corrupt");
    for (int n = 1; QFileInfo::exists(aside); ++n) {
        if (n > 1000)
            return false;
        aside = path + QStringLiteral(".corrupt.%1").arg(n);
    }
    if (!QFile::rename(path, aside))
        return false;
    plLog(QStringLiteral("UserDefaults: unreadable %1 moved aside to %2").arg(path, aside));
    return true;
}

// Applies changes (an invalid value removes its key).
void applyChanges(QVariantMap &values, const QVariantMap &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.value().isValid())
            values.insert(it.key(), it.value());
        else
            values.remove(it.key());
    }
}

// Whether applying `changes` alters `values`: a removal of a key it holds, or
// a value whose written bytes differ from the held one's (an int and the same
// integer stored before are the same).
bool changesAlter(const QVariantMap &values, const QVariantMap &changes)
{
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const auto held = values.constFind(it.key());
        if (held == values.cend()) {
            if (it.value().isValid())
                return true;
        } else if (!it.value().isValid() || PropertyList::write(*held).data != PropertyList::write(it.value()).data) {
            return true;
        }
    }
    return false;
}

// QLockFile takes over a hold older than its stale time (30 s); a lock
// still not taken after this long cannot be (a lock file we may not
// remove, say), and the write fails for now.
constexpr qint64 kStuckHoldMs = 60000;
// The pauses between two looks at the lock: short, so that a waiter finds
// it free between two writes of the other process.
constexpr int kLockPollMaxMs = 20;
// A failed background write is tried again after a pause that doubles up
// to this.
constexpr int kFirstRetryPauseMs = 500;
constexpr int kMaxRetryPauseMs = 30000;

} // namespace

UserDefaults &UserDefaults::standardUserDefaults()
{
    static UserDefaults defaults(defaultPath());
    return defaults;
}

QString UserDefaults::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Parley/Parley.plist");
}

UserDefaults::FileStamp UserDefaults::stampOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {true, quint64(info.st_dev), quint64(info.st_ino),
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, qint64(info.st_size)};
}

UserDefaults::Merge UserDefaults::mergeIntoFile(const QString &path, const QVariantMap &changes, const QVariantMap &held)
{
    Merge merge;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            plLog(QStringLiteral("UserDefaults: cannot create %1").arg(folder));
            return merge;
        }
        QFile::setPermissions(folder, kFolderMode);
    }
    const QString lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    if (!takeLock(lock, lockPath)) {
        plLog(QStringLiteral("UserDefaults: cannot lock %1 (error %2); not written yet").arg(path).arg(int(lock.error())));
        return merge;
    }
    // The file as it is now: the other process may have written it since we read it.
    bool readable = false;
    QVariantMap onDisk;
    if (QFileInfo::exists(path)) {
        const PropertyList::ReadResult read = PropertyList::readFile(path);
        readable = read.ok() && read.value.typeId() == QMetaType::QVariantMap;
        if (readable) {
            onDisk = read.value.toMap();
        } else if (!moveCorruptFileAside(path)) {
            plLog(QStringLiteral("UserDefaults: cannot move the unreadable %1 aside; not writing over it").arg(path));
            return merge;
        }
    }
    merge.values = readable ? onDisk : held;
    applyChanges(merge.values, changes);
    if (readable && !changesAlter(onDisk, changes)) {
        merge.ok = true;
        merge.stamp = stampOf(path);
        return merge;
    }
    const QString error = PropertyList::writeFile(path, merge.values, kFileMode);
    if (!error.isEmpty()) {
        plLog(QStringLiteral("UserDefaults: %1").arg(error));
        return merge;
    }
    merge.ok = true;
    merge.stamp = stampOf(path);
    return merge;
}

bool UserDefaults::takeLock(QLockFile &lock, const QString &lockPath)
{
    // Each hold makes the lock file anew: a new stamp is a new write of the
    // other process, which is worth waiting for.
    FileStamp hold = stampOf(lockPath);
    QElapsedTimer heldFor;
    heldFor.start();
    for (int pauseMs = 1;; pauseMs = std::min(pauseMs * 2, kLockPollMaxMs)) {
        // A lock whose process is gone, or held past the stale time, is
        // taken over here (QLockFile).
        if (lock.tryLock(0))
            return true;
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        const FileStamp now = stampOf(lockPath);
        if (!(now == hold)) {
            hold = now;
            heldFor.restart();
        } else if (heldFor.hasExpired(kStuckHoldMs)) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
}

UserDefaults::UserDefaults(const QString &path) : mPath(path)
{
    QMutexLocker lock(&mMutex);
    loadLocked();
}

UserDefaults::~UserDefaults()
{
    setWritesInBackground(false);
    QMutexLocker lock(&mMutex);
    writeWhatIsLeftLocked();
}

void UserDefaults::writeWhatIsLeftLocked()
{
    if (mChanged.isEmpty() || writeLocked())
        return;
    plLog(QStringLiteral("UserDefaults: %1 could not be written; lost: %2")
              .arg(mPath, QStringList(mChanged.keys()).join(QStringLiteral(", "))));
}

QString UserDefaults::path() const
{
    QMutexLocker lock(&mMutex);
    return mPath;
}

void UserDefaults::setWritesInBackground(bool inBackground)
{
    QMutexLocker lock(&mMutex);
    if (inBackground == mWritesInBackground)
        return;
    if (inBackground) {
        mWritesInBackground = true;
        mStopWriter = false;
        // A long-lived worker. Joined by setWritesInBackground(false) (the
        // program's end, then this object's destructor): the writer first
        // writes what is pending and ends, the join follows, then a change
        // whose write failed is written once more here.
        mWriter = std::thread([this] { runWriter(); });
        return;
    }
    // The writer writes what is pending before it ends.
    mWritesInBackground = false;
    mStopWriter = true;
    mWriterWake.wakeAll();
    lock.unlock();
    mWriter.join();
    // A change whose write failed is not left for a later one that may
    // never come.
    lock.relock();
    if (!mChanged.isEmpty())
        writeLocked();
}

void UserDefaults::scheduleWriteLocked()
{
    mWritePending = true;
    mWriterWake.wakeAll();
}

void UserDefaults::waitForWritesLocked(QMutexLocker<QMutex> &lock)
{
    while (mWritePending || mWriting)
        mWritesDone.wait(lock.mutex());
}

void UserDefaults::runWriter()
{
    QMutexLocker lock(&mMutex);
    for (;;) {
        while (!mWritePending && !mStopWriter) {
            if (mRetryPauseMs == 0) {
                mWriterWake.wait(&mMutex);
            } else if (!mWriterWake.wait(&mMutex, QDeadlineTimer(mRetryPauseMs))) {
                // The pause after a failed write is over: try it again.
                mWritePending = !mChanged.isEmpty();
                if (!mWritePending)
                    mRetryPauseMs = 0;
            }
        }
        if (!mWritePending)
            break;
        mWritePending = false;
        mWriting = true;
        mInFlight = std::exchange(mChanged, {});
        const QVariantMap changes = mInFlight;
        const QString path = mPath;
        const QVariantMap held = mValues;
        // The slow part (the disk's sync) runs with the store free for readers and writers.
        lock.unlock();
        const Merge merge = mergeIntoFile(path, changes, held);
        lock.relock();
        mWriting = false;
        if (merge.ok) {
            mergedLocked(merge);
            mRetryPauseMs = 0;
        } else {
            // Kept, and tried again after a pause or with the next change;
            // what changed again meanwhile wins.
            for (auto it = mInFlight.cbegin(); it != mInFlight.cend(); ++it)
                if (!mChanged.contains(it.key()))
                    mChanged.insert(it.key(), it.value());
            mRetryPauseMs = mRetryPauseMs == 0 ? kFirstRetryPauseMs : std::min(mRetryPauseMs * 2, kMaxRetryPauseMs);
        }
        mInFlight.clear();
        if (!mWritePending)
            mWritesDone.wakeAll();
    }
    mWritesDone.wakeAll();
}

void UserDefaults::mergedLocked(const Merge &merge)
{
    mValues = merge.values;
    applyChanges(mValues, mChanged);
    mStamp = merge.stamp;
}

void UserDefaults::setPath(const QString &path)
{
    QMutexLocker lock(&mMutex);
    waitForWritesLocked(lock);
    mPath = path;
    loadLocked();
}

void UserDefaults::reset()
{
    QMutexLocker lock(&mMutex);
    waitForWritesLocked(lock);
    mRegistered.clear();
    loadLocked();
}

void UserDefaults::loadLocked()
{
    mValues.clear();
    mChanged.clear();
    mStamp = stampOf(mPath);
    if (!mStamp.exists)
        return;
    const PropertyList::ReadResult read = PropertyList::readFile(mPath);
    if (read.ok() && read.value.typeId() == QMetaType::QVariantMap) {
        mValues = read.value.toMap();
        return;
    }
    // Not current: the next write moves it aside.
    mStamp = {};
    plLog(QStringLiteral("UserDefaults: cannot read %1 (%2); starting empty, the file is kept until the next write")
              .arg(mPath, read.ok() ? QStringLiteral("the top level is not a dict") : read.error));
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&mMutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        mRegistered.insert(it.key(), it.value());
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker lock(&mMutex);
    auto it = mValues.constFind(key);
    if (it != mValues.cend())
        return *it;
    return mRegistered.value(key);
}

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    if (isNumber(v) && v.typeId() != QMetaType::Bool)
        return v.toString();
    return QString();
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        // Out-of-range and not-a-number doubles have no integer value.
        return (d > -9.2e18 && d < 9.2e18) ? qint64(d) : 0;
    }
    if (isNumber(v))
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toLongLong();
    return 0;
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (isNumber(v))
        return v.toDouble() != 0;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
               s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.toLongLong() != 0;
    }
    return false;
}

double UserDefaults::doubleForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toDouble();
    return 0;
}

QByteArray UserDefaults::dataForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList ? v.toList() : QVariantList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash ? v.toMap() : QVariantMap();
}

bool UserDefaults::changeLocked(const QVariantMap &values)
{
    // Refuse what the file cannot hold, before anything changes.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!it.value().isValid())
            continue;
        const PropertyList::WriteResult check = PropertyList::write(it.value());
        if (!check.ok()) {
            plLog(QStringLiteral("UserDefaults: value for \"%1\" refused: %2").arg(it.key(), check.error));
            return false;
        }
    }
    // The same bytes as the stored values' leave the file as it is (the
    // PC-ID, say, is set again at every sign-in), unless the other process
    // wrote it since: it may hold another value now.
    if (!changesAlter(mValues, values) && fileIsCurrentLocked())
        return true;
    applyChanges(mValues, values);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        mChanged.insert(it.key(), it.value()); // a removal is a change too
    if (mWritesInBackground) {
        scheduleWriteLocked();
        return true;
    }
    return writeLocked();
}

bool UserDefaults::fileIsCurrentLocked() const
{
    // Nothing of ours waits, and the file is the one we last read or wrote.
    return mChanged.isEmpty() && mInFlight.isEmpty() && !mWritePending && stampOf(mPath) == mStamp && mStamp.exists;
}

bool UserDefaults::setObject(const QVariant &value, const QString &key)
{
    QMutexLocker lock(&mMutex);
    return changeLocked(QVariantMap{{key, value}});
}

bool UserDefaults::setObjects(const QVariantMap &values)
{
    QMutexLocker lock(&mMutex);
    return changeLocked(values);
}

bool UserDefaults::setString(const QString &value, const QString &key)
{
    return setObject(value.isNull() ? QVariant() : QVariant(value), key);
}

bool UserDefaults::setInteger(qint64 value, const QString &key) { return setObject(QVariant(qlonglong(value)), key); }
bool UserDefaults::setBool(bool value, const QString &key) { return setObject(QVariant(value), key); }
bool UserDefaults::setDouble(double value, const QString &key) { return setObject(QVariant(value), key); }
bool UserDefaults::setData(const QByteArray &value, const QString &key) { return setObject(QVariant(value), key); }
bool UserDefaults::setArray(const QVariantList &value, const QString &key) { return setObject(QVariant(value), key); }
bool UserDefaults::setDictionary(const QVariantMap &value, const QString &key) { return setObject(QVariant(value), key); }
bool UserDefaults::removeObjectForKey(const QString &key) { return setObject(QVariant(), key); }

QVariantMap UserDefaults::userDictionary(const QString &userID) const { return dictionaryForKey(userID); }

bool UserDefaults::hasUserDictionary(const QString &userID) const
{
    const QVariant v = objectForKey(userID);
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

bool UserDefaults::setUserDictionary(const QString &userID, const QVariantMap &values)
{
    return setDictionary(values, userID);
}

bool UserDefaults::synchronize()
{
    QMutexLocker lock(&mMutex);
    waitForWritesLocked(lock);
    if (fileIsCurrentLocked())
        return true;
    return writeLocked();
}

bool UserDefaults::writeLocked()
{
    const Merge merge = mergeIntoFile(mPath, mChanged, mValues);
    if (!merge.ok)
        return false;
    mChanged.clear();
    mergedLocked(merge);
    return true;
}

} // namespace parley
