/*
 * Reads and writes property lists no larger than kMaxBytes. read tries PropertyListFastReader
 * first and falls back to PropertyListReader; readFile reads the bytes, then parses them and puts
 * the path before any error. writeFile commits through QSaveFile. writeCacheDocument instead uses
 * CacheDocumentFile: a uniquely named temporary beside the target, written with plain POSIX calls
 * and renamed over the target by commit. fail keeps the first errno, and error() turns it into the
 * message.
 */
#include "PropertyList.h"

#include "PropertyListFastReader.h"
#include "PropertyListReader.h"
#include "PropertyListWriter.h"
#include "SaveFile.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace parley {

PropertyList::ReadResult PropertyList::read(const QByteArray &xml)
{
    // Checked before either reader runs, so an oversize document is never parsed.
    if (xml.size() > kMaxBytes)
        return {QVariant(), QStringLiteral("property list larger than %1 bytes").arg(kMaxBytes)};
    // When the fast reader gives no value, the full reader's value or error is returned as is.
    if (std::optional<QVariant> value = PropertyListFastReader::read(xml))
        return {std::move(*value), QString()};
    return PropertyListReader::read(xml);
}

PropertyList::ReadResult PropertyList::readFile(const QString &path)
{
    const Bytes bytes = readFileBytes(path);
    if (!bytes.ok())
        return {QVariant(), bytes.error};
    return readFileData(path, bytes.data);
}

PropertyList::Bytes PropertyList::readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QByteArray(), QStringLiteral("cannot open %1: %2").arg(path, file.errorString())};
    // Read one byte past the limit, so that a file that lies about its size
    // (or grows meanwhile) is caught too.
    QByteArray data = file.read(kMaxBytes + 1);
    if (data.size() > kMaxBytes)
        return {QByteArray(), QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxBytes)};
    return {std::move(data), QString()};
}

PropertyList::ReadResult PropertyList::readFileData(const QString &path, const QByteArray &data)
{
    ReadResult result = read(data);
    // Only an error gets the path in front, as "path: message"; a good result is left untouched.
    if (!result.ok())
        result.error = QStringLiteral("%1: %2").arg(path, result.error);
    return result;
}

PropertyList::WriteResult PropertyList::write(const QVariant &value)
{
    return PropertyListWriter::write(value);
}

QString PropertyList::writeFile(const QString &path, const QVariant &value,
                                std::optional<QFileDevice::Permissions> permissions)
{
    const WriteResult written = write(value);
    if (!written.ok())
        return written.error;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    // The permissions go on the save file before any byte, so a refusal cancels it and the old
    // file stays as it was.
    if (permissions && !file.setPermissions(*permissions)) {
        file.cancelWriting();
        return QStringLiteral("cannot set the permissions of %1: %2").arg(path, file.errorString());
    }
    if (file.write(written.data) != written.data.size()) {
        file.cancelWriting();
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    }
    // commitWholeFile flushes first and cancels on refused bytes, so a failure here leaves the old
    // file in place.
    if (!commitWholeFile(file))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return QString();
}

namespace {

QString systemError(const QString &path, int error)
{
    return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

bool writeAll(int fd, QByteArrayView data)
{
    const char *at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes written counts as failure, so the loop cannot spin forever. errno is left for
        // the caller, and fail turns a zero errno into EIO.
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

} // namespace

QString PropertyList::writeCacheFile(const QString &path, const QVariant &value)
{
    const WriteResult written = write(value);
    if (!written.ok())
        return written.error;
    return writeCacheDocument(path, written.data);
}

QString PropertyList::writeCacheDocument(const QString &path, const QByteArray &document)
{
    CacheDocumentFile file(path);
    // The result is not needed: a failed write is recorded in the file's error, which commit
    // returns.
    file.write(document);
    return file.commit();
}

PropertyList::CacheDocumentFile::CacheDocumentFile(const QString &path)
    : mPath(path)
    , mTarget(QFile::encodeName(path))
{
    // A name of its own in the same folder, so that the rename stays on one
    // file system and two writers never share a temporary file.
    for (int attempt = 0; attempt < 8 && mFd < 0; ++attempt) {
        // A random 32-bit number in hex. With O_EXCL, a name already taken fails with EEXIST and
        // the next is tried, up to eight times, while any other error ends the attempt.
        mTemporary = mTarget + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        mFd = ::open(mTemporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (mFd < 0 && errno != EEXIST) {
            mError = errno;
            return;
        }
    }
    if (mFd < 0) {
        mError = EEXIST;
        return;
    }
    struct stat old {};
    // An existing regular target lends its permission bits, so the rename keeps its mode; a failed
    // fchmod is recorded, and later writes then refuse.
    if (::stat(mTarget.constData(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(mFd, old.st_mode & 07777) != 0)
        fail(errno);
}

PropertyList::CacheDocumentFile::~CacheDocumentFile()
{
    // An open descriptor means commit never ran: the temporary goes, and the target is untouched.
    if (mFd >= 0) {
        ::close(mFd);
        ::unlink(mTemporary.constData());
    }
}

void PropertyList::CacheDocumentFile::fail(int error)
{
    if (mError == 0)
        mError = error ? error : EIO;
}

bool PropertyList::CacheDocumentFile::write(QByteArrayView bytes)
{
    if (mError != 0 || mFd < 0)
        return false;
    if (!writeAll(mFd, bytes)) {
        fail(errno);
        return false;
    }
    return true;
}

QString PropertyList::CacheDocumentFile::error() const
{
    return mError == 0 ? QString() : systemError(mPath, mError);
}

QString PropertyList::CacheDocumentFile::commit()
{
    if (mFd >= 0) {
        // Taken out first, so that the destructor neither closes nor unlinks again.
        const int fd = std::exchange(mFd, -1);
        if (::close(fd) != 0)
            fail(errno);
        // The rename happens only when every write and the close succeeded; within one folder it
        // replaces the target in one step.
        if (mError == 0 && ::rename(mTemporary.constData(), mTarget.constData()) != 0)
            fail(errno);
        if (mError != 0)
            ::unlink(mTemporary.constData());
    }
    return error();
}

} // namespace parley
