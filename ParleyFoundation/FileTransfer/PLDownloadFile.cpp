#include "PLDownloadFile.h"

#include "Log.h"
#include "PLPeerFileName.h"
#include "Utils/KCUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/uio.h>
#include <thread>
#include <utility>
#include <vector>

namespace parley {

PLDownloadFile::~PLDownloadFile()
{
    if (mTemp)
        discard();
}

namespace {
bool nameIsTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Only a plain file is ever replaced; a folder or a link never is (nor
// written through).
bool isReplaceable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}
} // namespace

bool PLDownloadFile::reserve(const QString &path)
{
    QFile placeholder(path);
    // NewOnly: fails rather than open what appeared meanwhile (or a link).
    if (!placeholder.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        mError = KCLocalizedString(QStringLiteral("DownloadFileError")).arg(placeholder.errorString());
        return false;
    }
    mReserved = true;
    return true;
}

PLDownloadFile::Result PLDownloadFile::open(const QString &folder, const QString &name, PLFileSaveQuestion &question,
                                            bool *renamed)
{
    if (renamed)
        *renamed = false;
    mError.clear();
    if (!PLPeerFileName::isAcceptable(name)) {
        plLog(QStringLiteral("refused file name from peer: %1").arg(name.toHtmlEscaped()));
        mError = KCLocalizedString(QStringLiteral("DownloadFileError")).arg(KCLocalizedString(QStringLiteral("DownloadNameRefused")));
        return Result::Failed;
    }
    const QDir dir(folder);
    // A chosen or default folder that is not there yet is made, as a save panel would.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !dir.exists()) {
        plLog(QStringLiteral("the download folder %1 cannot be made").arg(folder));
        mError = KCLocalizedString(QStringLiteral("DownloadFolderError")).arg(QDir::toNativeSeparators(folder));
        return Result::Failed;
    }
    const QString saved = PLPeerFileName::savedName(name);
    QString path = dir.filePath(saved);
    if (renamed)
        *renamed = saved != name;
    bool overwrite = false;
    if (nameIsTaken(path)) {
        switch (question.askOverwrite(path)) {
        case PLFileSaveQuestion::Answer::Overwrite:
            overwrite = true;
            break;
        case PLFileSaveQuestion::Answer::SaveAs: {
            const QString chosen = question.askSavePath(folder, saved);
            if (chosen.isNull())
                return Result::Refused;
            path = QDir::cleanPath(chosen);
            if (renamed)
                *renamed = true;
            // The save panel has asked whether to replace a file it names.
            overwrite = nameIsTaken(path);
            break;
        }
        case PLFileSaveQuestion::Answer::Cancel: return Result::Refused;
        }
    }
    if (overwrite && !isReplaceable(path)) {
        mError = KCLocalizedString(QStringLiteral("DownloadFileError"))
                     .arg(KCLocalizedString(QStringLiteral("DownloadNameRefused")));
        return Result::Failed;
    }
    mPath = path;
    if (!overwrite && !reserve(path)) {
        plLog(QStringLiteral("make fileHandle error"));
        return Result::Failed;
    }
    const QString targetFolder = QFileInfo(path).absolutePath();
    mTemp = std::make_unique<QTemporaryFile>(QDir(targetFolder).filePath(QStringLiteral(".parley-XXXXXX.part")));
    mTemp->setAutoRemove(true);
    if (!mTemp->open()) {
        plLog(QStringLiteral("make fileHandle error"));
        mError = KCLocalizedString(QStringLiteral("DownloadFileError")).arg(mTemp->errorString());
        discard();
        return Result::Failed;
    }
    return Result::Ready;
}

bool PLDownloadFile::write(QByteArrayView bytes, const QByteArray &block)
{
    if (!isOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    const char *begin = block.constData();
    const bool inBlock = !block.isEmpty() && bytes.data() >= begin && bytes.data() + bytes.size() <= begin + block.size();
    // Bytes from a new block: the blocks before are let go once written
    // (their owner reuses them), as soon as they make a write of some size.
    const bool newBlock = inBlock && !mPieces.isEmpty() && mPieces.last().block.constData() != begin;
    if ((mPendingBytes + bytes.size() > kGatherSize || mPieces.size() >= kMaxPieces
         || (newBlock && mPendingBytes >= kMinWrite))
        && !flushGathered())
        return false;
    if (bytes.size() >= kGatherSize) {
        // A write of its own, behind those handed over before.
        mPieces.append(inBlock ? Piece{block, bytes.data() - begin, bytes.size()}
                               : Piece{bytes.toByteArray(), 0, bytes.size()});
        mPendingBytes += bytes.size();
        return flushGathered();
    }
    if (inBlock) {
        mPieces.append({block, bytes.data() - begin, bytes.size()});
    } else if (!mPieces.isEmpty() && mPieces.last().block.isNull()) {
        mPieces.last().length += bytes.size();
        mGathered.append(bytes);
    } else {
        if (mGathered.capacity() < kGatherSize)
            mGathered.reserve(kGatherSize);
        mPieces.append({QByteArray(), mGathered.size(), bytes.size()});
        mGathered.append(bytes);
    }
    mPendingBytes += bytes.size();
    return true;
}

namespace {

// Writes every byte of the pieces, going on after a short write.
bool writeAll(int fd, std::vector<iovec> &pieces)
{
    std::size_t first = 0;
    while (first < pieces.size()) {
        const int count = int(std::min<std::size_t>(pieces.size() - first, IOV_MAX));
        const ssize_t written = ::writev(fd, pieces.data() + first, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        std::size_t left = std::size_t(written);
        while (first < pieces.size() && left >= pieces[first].iov_len)
            left -= pieces[first++].iov_len;
        if (left > 0) {
            pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
    return true;
}

} // namespace

// Writes a download's batches of pieces to its file, in the order handed
// over, on a thread of its own. A batch's blocks are let go once written (the
// socket that read them reuses them). After a failed write nothing more is
// written.
class PLDownloadFile::DiskWriter
{
public:
    // A long-lived worker for one download, joined by its destructor: commit()
    // flushes first (finish() waits until every queued byte is written), then
    // the writer is destroyed; a discard drops what is queued and joins after
    // the write under way.
    explicit DiskWriter(int fd) : mFd(fd), mThread([this] { run(); }) {}

    // Stops after the write under way; what is still queued is dropped.
    ~DiskWriter()
    {
        std::deque<Batch> dropped;
        {
            std::lock_guard lock(mMutex);
            mStop = true;
            dropped.swap(mQueue);
        }
        mWork.notify_all();
        mThread.join();
    }

    // Queues the pieces, waiting first while more than kMaxBehind bytes are
    // still to be written; false once a write has failed.
    bool submit(QList<Piece> pieces, qsizetype bytes)
    {
        std::unique_lock lock(mMutex);
        waitFor(lock, [this] { return mBehind <= kMaxBehind || mFailed; });
        if (mFailed)
            return false;
        mBehind += bytes;
        mQueue.push_back({std::move(pieces), bytes});
        // A thread already writing takes the batch next without a wake-up.
        const bool idle = mIdle;
        lock.unlock();
        if (idle)
            mWork.notify_one();
        return true;
    }

    // Waits until every queued byte is written; false when a write failed.
    bool finish()
    {
        std::unique_lock lock(mMutex);
        waitFor(lock, [this] { return mBehind == 0 || mFailed; });
        return !mFailed;
    }

    bool hasFailed() const { return mFailed; }

private:
    struct Batch
    {
        QList<Piece> pieces;
        qsizetype bytes = 0;
    };

    template <typename Done>
    void waitFor(std::unique_lock<std::mutex> &lock, Done done)
    {
        ++mWaiting;
        mProgress.wait(lock, done);
        --mWaiting;
    }

    void run()
    {
        std::unique_lock lock(mMutex);
        for (;;) {
            mIdle = true;
            mWork.wait(lock, [this] { return mStop || !mQueue.empty(); });
            mIdle = false;
            if (mStop)
                return;
            Batch batch = std::move(mQueue.front());
            mQueue.pop_front();
            lock.unlock();
            std::vector<iovec> iovecs;
            iovecs.reserve(std::size_t(batch.pieces.size()));
            for (const Piece &piece : std::as_const(batch.pieces))
                iovecs.push_back({const_cast<char *>(piece.block.constData() + piece.offset), std::size_t(piece.length)});
            const bool written = writeAll(mFd, iovecs);
            batch.pieces.clear();
            lock.lock();
            mBehind -= batch.bytes;
            if (!written) {
                mFailed = true;
                mQueue.clear();
                mBehind = 0;
            }
            if (mWaiting)
                mProgress.notify_all();
        }
    }

    const int mFd;
    std::mutex mMutex;
    std::condition_variable mWork;
    std::condition_variable mProgress;
    std::deque<Batch> mQueue;
    qsizetype mBehind = 0;
    bool mStop = false;
    bool mIdle = false;
    int mWaiting = 0; // threads waiting for progress
    std::atomic<bool> mFailed{false};
    std::thread mThread;
};

PLDownloadFile::PLDownloadFile() = default;

bool PLDownloadFile::flushGathered()
{
    if (mWriter && mWriter->hasFailed())
        return false;
    if (mPieces.isEmpty())
        return true;
    // Copied bytes go in their gathering buffer, which the next ones do not
    // touch: it goes with the batch.
    for (Piece &piece : mPieces) {
        if (piece.block.isNull())
            piece.block = mGathered;
    }
    mGathered = QByteArray();
    if (!mWriter)
        mWriter = std::make_unique<DiskWriter>(mTemp->handle());
    const qsizetype bytes = std::exchange(mPendingBytes, 0);
    return mWriter->submit(std::exchange(mPieces, {}), bytes);
}

bool PLDownloadFile::commit()
{
    if (!isOpen())
        return false;
    // The file is written only past Qt's buffer, through its descriptor.
    bool flushed = flushGathered() && (!mWriter || mWriter->finish());
    mWriter.reset();
    flushed = flushed && mTemp->flush();
    // The temporary file is private; the saved one gets the usual mode.
    mTemp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                          | QFileDevice::ReadOther);
    const QString tempPath = mTemp->fileName();
    mTemp->close();
    if (!flushed || !moveIntoPlace(QFile::encodeName(tempPath), QFile::encodeName(mPath))) {
        plLog(QStringLiteral("writeData exception - cannot complete %1").arg(mPath));
        discard();
        return false;
    }
    mTemp->setAutoRemove(false);
    mTemp.reset();
    mPieces.clear();
    mGathered = QByteArray();
    mReserved = false;
    return true;
}

bool PLDownloadFile::moveIntoPlace(const QByteArray &from, const QByteArray &to)
{
    // Our own empty file holds the name: it goes first, so that the move
    // replaces nothing (moved over a file, a new file is written out to the
    // disk at once by ext4, a pause as long as the file is big). Should the
    // name be taken again meanwhile, the move replaces it as before.
    if (removeReservedName()) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return true;
        // EINVAL: a file system that cannot refuse to replace.
        if (errno != EEXIST && errno != EINVAL)
            return false;
    }
    // rename(2) replaces the reserved or old file in one step and never
    // follows a link at the destination.
    return std::rename(from.constData(), to.constData()) == 0;
}

bool PLDownloadFile::removeReservedName()
{
    if (!mReserved)
        return false;
    mReserved = false;
    // Only the empty file this download made.
    const QFileInfo info(mPath);
    return info.isFile() && !info.isSymLink() && info.size() == 0 && QFile::remove(mPath);
}

void PLDownloadFile::discard()
{
    mWriter.reset();
    mPieces.clear();
    mPendingBytes = 0;
    mGathered = QByteArray();
    if (mTemp) {
        mTemp->close();
        mTemp->remove();
        mTemp.reset();
    }
    removeReservedName();
}

} // namespace parley
