#include "MessengerHomeLock.h"

#include "Utils/PLUtils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace parley::shell {

namespace {

// How often a held home is asked again while waiting.
constexpr int kPollMs = 50;

QString defaultLockFile()
{
    const QString support = PLAppSupportPath();
    return support.isEmpty() ? QString() : support + QStringLiteral("messenger.lock");
}

} // namespace

MessengerHomeLock::MessengerHomeLock() : MessengerHomeLock(defaultLockFile()) {}

MessengerHomeLock::MessengerHomeLock(const QString &lockFile) : mPath(lockFile) {}

MessengerHomeLock::~MessengerHomeLock()
{
    if (mFd >= 0)
        ::close(mFd);
}

MessengerHomeLock::Result MessengerHomeLock::take(std::chrono::milliseconds wait, const std::function<void()> &waiting)
{
    if (mTaken)
        return Result::Taken;
    if (mFd < 0) {
        if (mPath.isEmpty()) {
            mError = QStringLiteral("no application folder");
            return Result::NotLockable;
        }
        QDir().mkpath(QFileInfo(mPath).absolutePath());
        // Opened, never written: creating an empty file needs no room on the disk.
        mFd = ::open(QFile::encodeName(mPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (mFd < 0) {
            mError = QString::fromLocal8Bit(std::strerror(errno));
            return Result::NotLockable;
        }
    }
    // Marked before the home is taken: a launch that finds the home held
    // and no mark knows its holder is quitting, never one just starting.
    if (!mMarked && markRunning() == Mark::Others)
        return Result::Running;
    const QDeadlineTimer deadline(wait);
    bool told = false;
    for (;;) {
        if (::flock(mFd, LOCK_EX | LOCK_NB) == 0) {
            mTaken = true;
            return Result::Taken;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            mError = QString::fromLocal8Bit(std::strerror(errno));
            markQuitting();
            return Result::NotLockable;
        }
        if (deadline.hasExpired()) {
            markQuitting();
            return Result::InUse;
        }
        if (!told && waiting) {
            told = true;
            waiting();
        }
        QThread::msleep(kPollMs);
    }
}

MessengerHomeLock::Mark MessengerHomeLock::markRunning()
{
    struct flock mark = {};
    mark.l_type = F_WRLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = 0;
    mark.l_len = 1;
    if (::fcntl(mFd, F_OFD_SETLK, &mark) == 0) {
        mMarked = true;
        return Mark::Ours;
    }
    if (errno == EAGAIN || errno == EACCES)
        return Mark::Others;
    // A file system without record locks: the home alone keeps a second
    // messenger off it, and every holder looks like one that is quitting.
    return Mark::Unsupported;
}

void MessengerHomeLock::markQuitting()
{
    if (!std::exchange(mMarked, false))
        return;
    struct flock mark = {};
    mark.l_type = F_UNLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = 0;
    mark.l_len = 1;
    ::fcntl(mFd, F_OFD_SETLK, &mark);
}

} // namespace parley::shell
