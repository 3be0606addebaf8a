/*
 * Gives each test binary its own temporary home folder, waits on conditions by running the event
 * loop, and drains posted and deferred-delete events until a pass delivers none. It also copies
 * folder trees with their permissions and builds shared folders once per build and day. gHome is
 * set only by isolateHomeFolders() and read by removeIsolatedHome(), isolatedHome() and, when no
 * cache folder is defined, sharedTestFolder(), so isolateHomeFolders() has to run first.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace parley::test {

namespace {
std::string gHome;
}

void isolateHomeFolders()
{
    // mkdtemp replaces the six X's in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/parley-test-XXXXXX";
    const char *dir = ::mkdtemp(pattern);
    // Without its own home the tests would write into the real one, so the binary stops.
    if (!dir)
        std::abort();
    gHome = dir;
    const auto sub = [](const char *name) {
        std::string path = gHome + "/" + name;
        ::mkdir(path.c_str(), 0700);
        return path;
    };
    ::setenv("HOME", gHome.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", sub("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", sub("data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", sub("cache").c_str(), 1);
    // Set again with chmod after mkdir, whose mode the umask can reduce; XDG_RUNTIME_DIR is
    // expected to be 0700.
    const std::string runtime = sub("runtime");
    ::chmod(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

void removeIsolatedHome()
{
    // Empty when isolateHomeFolders() never ran, and then nothing is removed.
    if (!gHome.empty())
        QDir(QString::fromStdString(gHome)).removeRecursively();
}

QString isolatedHome() { return QString::fromStdString(gHome); }

bool waitUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The predicate is checked before any event runs, so a condition already true answers at once;
    // the deadline is only checked after a failed check.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

namespace {
// Counts the events the application delivers.
class EventCounter : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *) override
    {
        ++count;
        // False lets every event go on to its receiver; the filter only counts.
        return false;
    }
    int count = 0;
};
} // namespace

void runPostedEvents()
{
    EventCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    // A bound against a timer that is due on every pass.
    for (int pass = 0; pass < 100; ++pass) {
        counter.count = 0;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Outside any event loop (a fixture's teardown) deleteLater() waits for
        // this explicit call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A pass in which no event reached the filter means nothing was left pending.
        if (counter.count == 0)
            break;
    }
    QCoreApplication::instance()->removeEventFilter(&counter);
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QDir().mkpath(to);
    while (it.hasNext()) {
        const QString source = it.next();
        // The part of the path below `from` is kept: "/a/src/x/y.txt" copied from "/a/src" to "/b"
        // becomes "/b/x/y.txt".
        const QString target = to + source.mid(from.size());
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(source, target) || !QFile::setPermissions(target, QFile::permissions(source))) {
            return false;
        }
    }
    return true;
}

QString sharedTestFolder(const QString &kind, const std::function<bool(const QString &folder)> &make)
{
#ifdef PARLEY_TEST_CACHE_DIR
    const QString root = QStringLiteral(PARLEY_TEST_CACHE_DIR);
#else
    const QString root = isolatedHome();
#endif
    // The UTC date as yyyyMMdd follows the kind and a dash, so a new day makes a new folder.
    const QString folder = QDir(root).filePath(
        kind + QLatin1Char('-') + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd")));
    // A folder in place is complete, since it only gets its name by rename after make succeeded.
    if (QFileInfo::exists(folder))
        return folder;
    QDir().mkpath(root);
    // Made inside root, so the rename below stays within one file system.
    QTemporaryDir making(QDir(root).filePath(QStringLiteral("making-XXXXXX")));
    if (!making.isValid() || !make(making.path()))
        return {};
    // Another process may have put its folder in place first: then that one is used.
    if (QDir().rename(making.path(), folder))
        making.setAutoRemove(false);
    // When the rename failed, QTemporaryDir removes the work folder on return, and the answer
    // depends on whether another process's folder took the name.
    return QFileInfo::exists(folder) ? folder : QString();
}

} // namespace parley::test
