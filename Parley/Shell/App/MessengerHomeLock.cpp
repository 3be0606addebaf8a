#include "MessengerHomeLock.h"

#include "Utils/PLUtils.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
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
    const QDeadlineTimer deadline(wait);
    bool told = false;
    for (;;) {
        if (::flock(mFd, LOCK_EX | LOCK_NB) == 0) {
            mTaken = true;
            return Result::Taken;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            mError = QString::fromLocal8Bit(std::strerror(errno));
            return Result::NotLockable;
        }
        if (deadline.hasExpired())
            return Result::InUse;
        if (!told && waiting) {
            told = true;
            waiting();
        }
        QThread::msleep(kPollMs);
    }
}

} // namespace parley::shell
