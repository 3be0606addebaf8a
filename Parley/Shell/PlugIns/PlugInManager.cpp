/*
 * Keeps the plug-in records read from a property-list file, launches each plug-in as a child
 * process, and tracks those processes by id. Records are QVariantMaps found by their "id". The
 * setters change the list in memory and rewrite the file through rewritePlugInList, which leaves
 * out the keys that only the update check adds. A process stays in mExecutedPlugInList until it is
 * replaced, quit or reset. release hands a running process to LetGoProcesses, so discarding it
 * never kills the plug-in. quitPlugin polls through the scheduler until the process ends;
 * processEnded reports an end only when no such quit is being waited for.
 */
#include "PlugInManager.h"

#include "Log.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInPaths.h"
#include "PropertyList.h"
#include "Shell/App/ApplicationFolders.h"
#include "Scheduler.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <memory>
#include <utility>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace parley {

namespace {

// Record keys. needUpdate, newVersion and updateInfo come from the update check and are stripped
// before the file is written.
const QString kID = QStringLiteral("id");
const QString kPath = QStringLiteral("path");
const QString kPlugins = QStringLiteral("plugins");
const QString kNeedUpdate = QStringLiteral("needUpdate");
const QString kNewVersion = QStringLiteral("newVersion");
const QString kUpdateInfo = QStringLiteral("updateInfo");
const QString kAutoLaunch = QStringLiteral("autolaunch");
const QString kEnableAutoLaunch = QStringLiteral("enableAutoLaunch");

// A dangling symbolic link counts as present; an empty path never does.
bool exists(const QString &path) { return !path.isEmpty() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()); }

// The owner of the process objects their starters have let go; it ends with
// the application and takes along those whose process has ended. One still
// running then is kept for the rest of the run: destroying it would kill
// the plug-in.
class LetGoProcesses final : public QObject
{
public:
    using QObject::QObject;
    // Runs when the application deletes its children. waitForFinished(0) lets a process that has
    // just ended be seen as finished; only the ones still running are detached, and the rest are
    // deleted along with this object.
    ~LetGoProcesses() override
    {
        // Never destroyed, so that the objects stay reachable to the end of
        // the process rather than lost when static storage is torn down.
        static auto *runningOn = new std::vector<QProcess *>;
        for (QProcess *process : findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(0)) {
                process->setParent(nullptr);
                runningOn->push_back(process);
            }
        }
    }

    static QObject *instance()
    {
        // The QPointer turns null once the owner dies with the application, so a later call makes
        // a new owner instead of using a deleted one.
        static QPointer<LetGoProcesses> owner;
        if (!owner)
            owner = new LetGoProcesses(QCoreApplication::instance());
        return owner;
    }
};

} // namespace

PlugInManager::PlugInManager(Scheduler *scheduler, const QString &homeFolder)
    : mScheduler(scheduler), mHomeFolder(homeFolder.isNull() ? QDir::homePath() : homeFolder)
{
    // With no scheduler given, the manager owns a TimerScheduler and points mScheduler at it.
    if (!mScheduler) {
        mOwnedScheduler = std::make_unique<TimerScheduler>();
        mScheduler = mOwnedScheduler.get();
    }
}

PlugInManager::~PlugInManager()
{
    // Processes are let go, not destroyed, so running plug-ins outlive the manager.
    for (const auto &[id, process] : mExecutedPlugInList)
        release(process);
}

QString PlugInManager::executablePath(const QString &bundlePath)
{
    // For example, "/x/Box.app" runs "/x/Box.app/Contents/MacOS/Box": the executable takes the
    // bundle's name without its extension.
    return bundlePath + QStringLiteral("/Contents/MacOS/") + QFileInfo(bundlePath).completeBaseName();
}

double PlugInManager::plugInVersionForPath(const QString &bundlePath)
{
    return shell::ApplicationFolders::leadingDecimalValue(shell::ApplicationFolders::bundleVersion(bundlePath));
}

double PlugInManager::plugInVersionForID(const QString &id)
{
    const qsizetype index = indexOf(id);
    // An unknown id reads as version 0.0.
    return index < 0 ? 0.0 : plugInVersionForPath(mPluginList[index].value(kPath).toString());
}

QString PlugInManager::plugInFolder() const
{
    // The folder holding the list file; null until loadPlugInFromLocal sets its path.
    return mPluginInfoPath.isNull() ? QString() : QFileInfo(mPluginInfoPath).absolutePath();
}

// Returns the first record with that id, or -1.
qsizetype PlugInManager::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < mPluginList.size(); ++i)
        if (mPluginList[i].value(kID).toString() == id)
            return i;
    return -1;
}

QVariantMap PlugInManager::pluginForID(const QString &id)
{
    const qsizetype index = indexOf(id);
    return index < 0 ? QVariantMap() : mPluginList[index];
}

QVariantMap PlugInManager::pluginForName(const QString &name)
{
    for (const QVariantMap &entry : std::as_const(mPluginList))
        if (entry.value(QStringLiteral("name")).toString() == name)
            return entry;
    return {};
}

QStringList PlugInManager::plugInNames() const
{
    QStringList names;
    for (const QVariantMap &entry : mPluginList)
        names.append(entry.value(QStringLiteral("name")).toString());
    return names;
}

QString PlugInManager::plugInNameForID(const QString &id)
{
    const qsizetype index = indexOf(id);
    return index < 0 ? QString() : mPluginList[index].value(QStringLiteral("name")).toString();
}

void PlugInManager::loadPlugInFromLocal(const QString &plistPath)
{
    // The path is kept even when reading fails, so later changes still try to rewrite that file.
    mPluginInfoPath = plistPath;
    const PropertyList::ReadResult read = PropertyList::readFile(plistPath);
    if (!read.ok()) {
        plLog(read.error);
        return;
    }
    for (const QVariant &entry : read.value.toMap().value(kPlugins).toList())
        addPluginForLocal(entry.toMap());
}

void PlugInManager::addPluginForLocal(const QVariantMap &entry)
{
    // Records whose bundle is gone are dropped. Missing launch settings default to false, and
    // needUpdate always starts false.
    if (!exists(entry.value(kPath).toString()))
        return;
    QVariantMap copy = entry;
    if (!copy.contains(kEnableAutoLaunch))
        copy.insert(kEnableAutoLaunch, false);
    if (!copy.contains(kAutoLaunch))
        copy.insert(kAutoLaunch, false);
    copy.insert(kNeedUpdate, false);
    mPluginList.append(copy);
}

bool PlugInManager::isInstalledPlugIn(const QString &id)
{
    const qsizetype index = indexOf(id);
    return index >= 0 && exists(mPluginList[index].value(kPath).toString());
}

bool PlugInManager::isAutoLaunchPlugIn(const QString &id) { return pluginForID(id).value(kAutoLaunch).toBool(); }

bool PlugInManager::isEnableAutoLaunchPlugIn(const QString &id)
{
    return pluginForID(id).value(kEnableAutoLaunch).toBool();
}

bool PlugInManager::isNeedUpdatePlugIn(const QString &id) { return pluginForID(id).value(kNeedUpdate).toBool(); }

bool PlugInManager::isPlugInRunning(const QString &id)
{
    const auto found = mExecutedPlugInList.find(id);
    // An id never launched, or whose process has ended or failed to start, is not running.
    return found != mExecutedPlugInList.end() && found->second->state() != QProcess::NotRunning;
}

bool PlugInManager::plugInExecute(const QString &id)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return false;
    if (mLaunchesStopped) {
        // Expected at every quit (a sign-in completed meanwhile starts the
        // plug-ins): nothing to act on.
        plTrace(QStringLiteral("the plug-in %1 is not started: the messenger is quitting").arg(id));
        return false;
    }
    const QString program = executablePath(mPluginList[index].value(kPath).toString());
    // A bundle without its executable starts nothing and returns false.
    if (!QFileInfo(program).isFile())
        return false;
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(program);
    // A plug-in ends with the messenger however the messenger ends (a crash,
    // SIGKILL): the kernel sends it SIGTERM, which it takes as a quit. One
    // whose messenger ended while it was being started ends at once.
    process->setChildProcessModifier([messenger = ::getpid()] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Runs in the child before exec. If the parent is no longer the messenger, the death
        // signal was set too late to fire, so the child signals itself.
        if (::getppid() != messenger)
            ::raise(SIGTERM);
    });
    // The process pointer is captured so processEnded can tell this process's end from that of a
    // later process under the same id.
    connect(process, &QProcess::finished, this, [this, id, process] { processEnded(id, process); });
    // Not waited for: the UI thread goes on while the program starts; a
    // start that fails ends the process's state, which isPlugInRunning reads.
    process->start();
    // A process already stored under this id is let go rather than destroyed before the new one
    // takes its slot.
    const auto found = mExecutedPlugInList.find(id);
    if (found != mExecutedPlugInList.end())
        release(found->second);
    mExecutedPlugInList[id] = process;
    // False once start has failed; a start still in progress counts as running.
    return process->state() != QProcess::NotRunning;
}

void PlugInManager::processEnded(const QString &id, QProcess *process)
{
    const auto found = mExecutedPlugInList.find(id);
    // A quit that is waited for is told by the wait.
    if (found == mExecutedPlugInList.end() || found->second != process || mWillQuitPlugInList.contains(id))
        return;
    // The notification carries the id, whether the process crashed, and its exit code.
    const bool crashed = process->exitStatus() == QProcess::CrashExit;
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kPlugInEnded), nullptr,
                                             {{kID, id}, {QStringLiteral("crashed"), crashed},
                                              {QStringLiteral("exitCode"), process->exitCode()}});
}

void PlugInManager::release(QProcess *process)
{
    // Disconnected from the manager first, so processEnded never runs for a process that has been
    // let go.
    process->disconnect(this);
    // An ended process is deleted later. A running one moves under LetGoProcesses and deletes
    // itself when it finishes or fails to start.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Let go but alive: it goes when its process does, or with the application.
    process->setParent(LetGoProcesses::instance());
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
}

void PlugInManager::afterPlugInEnds(const QString &id, std::chrono::milliseconds bound, QObject *context,
                                    std::function<void()> ended)
{
    const auto found = mExecutedPlugInList.find(id);
    QProcess *process = found != mExecutedPlugInList.end() ? found->second : nullptr;
    // With no process, or one already ended, `ended` runs at once, before this returns.
    if (!process || process->state() == QProcess::NotRunning) {
        ended();
        return;
    }
    // Whichever comes first; the process object may be let go meanwhile
    // (reset()), which leaves this connection, made to `context`, alone.
    const auto once = std::make_shared<std::function<void()>>(std::move(ended));
    const auto call = [once] {
        if (*once)
            std::exchange(*once, nullptr)();
    };
    connect(process, &QProcess::finished, context, call);
    // A real wait, not the scheduler's: a plug-in's end takes its own time.
    QTimer::singleShot(bound, context, call);
}

void PlugInManager::reset()
{
    // Every process is let go, running ones included, and the map is emptied; the plug-ins keep
    // running.
    for (const auto &[id, process] : mExecutedPlugInList)
        release(process);
    mExecutedPlugInList.clear();
}

void PlugInManager::quitPlugin(const QString &id, const QString &key)
{
    // A second quit for an id already waited on is ignored, so one poll runs per id.
    if (mWillQuitPlugInList.contains(id))
        return;
    mWillQuitPlugInList.append(id);
    // Polls every kQuitPoll through the scheduler; the plug-in itself is not told to quit here.
    mScheduler->schedule(this, kQuitPoll, [this, id, key] { checkPlugInQuited(id, key); });
}

void PlugInManager::checkPlugInQuited(const QString &id, const QString &key)
{
    if (isPlugInRunning(id)) {
        mScheduler->schedule(this, kQuitPoll, [this, id, key] { checkPlugInQuited(id, key); });
        return;
    }
    // Once the process has ended, the id leaves the wait list and its process is released before
    // kPlugInQuit goes out with the caller's key.
    mWillQuitPlugInList.removeAll(id);
    const auto found = mExecutedPlugInList.find(id);
    if (found != mExecutedPlugInList.end()) {
        release(found->second);
        mExecutedPlugInList.erase(found);
    }
    NotificationCenter::defaultCenter().post(QLatin1String(notifications::kPlugInQuit), nullptr,
                                             {{kID, id}, {QStringLiteral("key"), key}});
}

bool PlugInManager::rewritePlugInList(const QString &id, const QVariantMap *entry)
{
    if (mPluginInfoPath.isNull())
        return false;
    const PropertyList::ReadResult read = PropertyList::readFile(mPluginInfoPath);
    if (!read.ok()) {
        // The list in memory changes all the same; the file stays as it is.
        plLog(read.error);
        return false;
    }
    QVariantMap file = read.value.toMap();
    QVariantList plugins = file.value(kPlugins).toList();
    // Every stored record with this id goes. Then entry, if given, is appended without the
    // update-check keys; a null entry only deletes.
    for (qsizetype i = plugins.size() - 1; i >= 0; --i)
        if (plugins[i].toMap().value(kID).toString() == id)
            plugins.removeAt(i);
    if (entry) {
        QVariantMap stored = *entry;
        stored.remove(kNeedUpdate);
        stored.remove(kNewVersion);
        stored.remove(kUpdateInfo);
        plugins.append(stored);
    }
    file.insert(kPlugins, plugins);
    const QString error = PropertyList::writeFile(mPluginInfoPath, file);
    if (!error.isEmpty()) {
        plLog(error);
        return false;
    }
    return true;
}

void PlugInManager::setPluginInfo(const QVariantMap &entry)
{
    const QString id = entry.value(kID).toString();
    // Ignores a record without an id. Otherwise it replaces every record with that id in memory,
    // appends entry at the end (so the order changes), and rewrites the file.
    if (!entry.contains(kID))
        return;
    for (qsizetype i = mPluginList.size() - 1; i >= 0; --i)
        if (mPluginList[i].value(kID).toString() == id)
            mPluginList.removeAt(i);
    mPluginList.append(entry);
    rewritePlugInList(id, &entry);
}

void PlugInManager::setPluginValue(const QString &id, const QString &key, const QVariant &value)
{
    const qsizetype index = indexOf(id);
    if (index < 0)
        return;
    // Copies the first record with that id, changes one key, and stores it back through
    // setPluginInfo, which also rewrites the file.
    QVariantMap entry = mPluginList[index];
    entry.insert(key, value);
    setPluginInfo(entry);
}

void PlugInManager::setPluginNeedUpdate(const QString &id, bool needUpdate) { setPluginValue(id, kNeedUpdate, needUpdate); }
void PlugInManager::setPluginAutoLaunch(const QString &id, bool autoLaunch) { setPluginValue(id, kAutoLaunch, autoLaunch); }
void PlugInManager::setPluginEnableAutoLaunch(const QString &id, bool enableAutoLaunch)
{
    setPluginValue(id, kEnableAutoLaunch, enableAutoLaunch);
}
void PlugInManager::setPluginVersion(const QString &id, const QString &version)
{
    setPluginValue(id, QStringLiteral("version"), version);
}

void PlugInManager::addPluginForUpdate(const QVariantMap &record)
{
    // A server record missing any of these five keys is skipped.
    for (const char *key : {"uuid", "name", "description", "version", "destination"})
        if (!record.contains(QLatin1String(key)))
            return;
    const QString uuid = record.value(QStringLiteral("uuid")).toString();
    const QString name = record.value(QStringLiteral("name")).toString();
    const QString serverVersion = record.value(QStringLiteral("version")).toString();
    const QString updateInfo = record.value(QStringLiteral("description")).toString();

    QVariantMap merged;
    const qsizetype index = indexOf(uuid);
    if (index >= 0) {
        // What the user has stays: its place, version, description and
        // launch settings; the server adds only what it offers.
        merged = mPluginList[index];
        const QString path = merged.value(kPath).toString();
        const double installed = exists(path) ? plugInVersionForPath(path) : 0.0;
        // Versions compare as numbers. An installed bundle below the server's version gets the new
        // version, its text and needUpdate; a missing bundle counts as 0.0, so any server version
        // above that is offered.
        if (installed < shell::ApplicationFolders::leadingDecimalValue(serverVersion)) {
            merged.insert(kNewVersion, serverVersion);
            merged.insert(kUpdateInfo, updateInfo);
            merged.insert(kNeedUpdate, true);
        } else {
            merged.insert(kNeedUpdate, false);
        }
    } else {
        // A new plug-in's path comes from its destination and must lie inside the plug-in folder;
        // a null result drops the record.
        const QString installPath = PlugInPaths::confinedBundlePath(
            PlugInPaths::installPathForDestination(record.value(QStringLiteral("destination")).toString(), mHomeFolder),
            plugInFolder());
        if (installPath.isNull()) {
            plLog(QStringLiteral("the plug-in %1 would be installed outside the plug-in folder; it is left out").arg(uuid));
            return;
        }
        // A plug-in not yet known starts with needUpdate true and both launch settings off.
        merged = {{kID, uuid},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("description"), name},
                  {kUpdateInfo, updateInfo},
                  {kPath, installPath},
                  {QStringLiteral("version"), serverVersion},
                  {kNewVersion, serverVersion},
                  {kAutoLaunch, false},
                  {kEnableAutoLaunch, false},
                  {kNeedUpdate, true}};
    }
    // The merged record replaces any with that id in memory only; the file is not rewritten here.
    for (qsizetype i = mPluginList.size() - 1; i >= 0; --i)
        if (mPluginList[i].value(kID).toString() == uuid)
            mPluginList.removeAt(i);
    mPluginList.append(merged);
}

void PlugInManager::removePlugIn(const QString &id)
{
    // A null id is ignored; an empty but non-null one still goes through.
    if (id.isNull())
        return;
    for (qsizetype i = mPluginList.size() - 1; i >= 0; --i) {
        if (mPluginList[i].value(kID).toString() != id)
            continue;
        const QString path = mPluginList[i].value(kPath).toString();
        // Only a path confined to the plug-in folder is deleted from disk. A record that points
        // elsewhere is dropped, but its files stay.
        const QString confined = PlugInPaths::confinedBundlePath(path, plugInFolder());
        if (confined.isNull()) {
            if (exists(path))
                plLog(QStringLiteral("the plug-in %1 lies outside the plug-in folder: %2 is left in place").arg(id, path));
        } else if (QFileInfo(confined).isDir()) {
            QDir(confined).removeRecursively();
        } else {
            QFile::remove(confined);
        }
        mPluginList.removeAt(i);
    }
    // The file is rewritten even when no record matched, which removes any stored entry with that
    // id.
    rewritePlugInList(id, nullptr);
}

} // namespace parley
