/*
 * Checks the update host for new versions of the messenger and its plug-ins, and downloads and
 * installs plug-in updates. checkVersion waits a moment, then fetches the main list and, only
 * after that one is handled, the plug-in list. Each list is fetched by a separate fetcher program
 * whose standard output is parsed as a property list; the results are stored and posted as
 * notifications. updatePlugIn streams an archive into its own folder inside one temporary
 * directory and posts progress per chunk. A finished download is unpacked and installed by a
 * background job, then installCompleted records the version in the plug-in list file.
 * mPlugInUpdateInfoDict (records by id) and mDownloads (reply, file, folder by id) are shared by
 * these steps; on failure both entries are dropped so the update can be tried again.
 */
#include "PLUpdateManager.h"

#include "KCResourceDirectory.h"
#include "Log.h"
#include "SourcePath.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInArchive.h"
#include "PlugInManager.h"
#include "PlugInPaths.h"
#include "PropertyList.h"
#include "Scheduler.h"
#include "UpdateController.h"
#include "UpdateDecisions.h"
#include "Utils/PLConfManager.h"
#include "Utils/PLEndpoints.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>

namespace parley {

namespace {

// Delay between checkVersion and the first list fetch.
constexpr std::chrono::milliseconds kCheckDelay{1000};
// Applied to each archive request: a transfer that moves no data for this long is aborted and ends
// as a failed download.
constexpr int kTransferTimeoutMs = 60000;

// Keys of a plug-in update record, which also serves as the payload of the progress notification.
const QString kUUID = QStringLiteral("uuid");
const QString kFileSize = QStringLiteral("fileSize");
const QString kDownloadSize = QStringLiteral("downloadSize");
const QString kProgress = QStringLiteral("progress");
const QString kInstallPath = QStringLiteral("installPath");

// Every notification of this manager goes out with no sender; userInfo defaults to an empty map.
void post(const char *name, const QVariantMap &userInfo = {})
{
    NotificationCenter::defaultCenter().post(QLatin1String(name), nullptr, userInfo);
}

// A non-empty configured address wins outright; otherwise the update host's address is followed by
// defaultPath, unchecked here. fetchList applies the address rule.
QUrl listURL(const char *configurationKey, const char *defaultPath)
{
    const QString configured = PLConfManager::sharedManager().valueForKey(QLatin1String(configurationKey));
    if (!configured.isEmpty())
        return QUrl(configured);
    return QUrl(PLEndpoints::current().webUpdate + QLatin1String(defaultPath));
}

} // namespace

// One archive download. reply is a QPointer, so it reads null once the reply object is gone.
// failed is set by downloadReadyRead on an oversize archive or a short write, so later chunks are
// ignored and downloadFinished reports failure.
struct PLUpdateManager::Download {
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QFile> file;
    QString folder;
    bool failed = false;
};

// Only a null homeFolder (the default {}) falls back to the home path; an empty but non-null
// string is kept. mNetwork is parented to this manager.
PLUpdateManager::PLUpdateManager(PlugInManager &plugIns, Scheduler *scheduler, const QString &homeFolder)
    : mPlugIns(plugIns), mScheduler(scheduler), mHomeFolder(homeFolder.isNull() ? QDir::homePath() : homeFolder),
      mNetwork(new QNetworkAccessManager(this))
{
    // Without an injected scheduler the manager owns a timer-based one, kept alive by
    // mOwnedScheduler.
    if (!mScheduler) {
        mOwnedScheduler = std::make_unique<TimerScheduler>();
        mScheduler = mOwnedScheduler.get();
    }
}

// Pending replies are aborted first. Then every install job is waited for, because the jobs write
// into mDownloadFolder, which is destroyed with this object.
PLUpdateManager::~PLUpdateManager()
{
    for (auto &[id, download] : mDownloads)
        if (download->reply)
            download->reply->abort();
    for (const BackgroundJob &install : std::as_const(mInstalls))
        install.wait();
}

// The key is read from the server configuration at each call, so a changed configuration applies
// to the next fetch.
QUrl PLUpdateManager::mainListURL() { return listURL("MAC:main_plist_url", "/mac/installpackage.plist"); }

QUrl PLUpdateManager::plugInListURL() { return listURL("MAC:plugin_plist_url", "/mac/plugIns.plist"); }

// With the user-verified policy a redirect is followed only after redirectAllowed is emitted,
// which the handler below does only for an allowed target.
QNetworkReply *PLUpdateManager::get(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply *reply = mNetwork->get(request);
    // A redirect must meet the same rule as the address asked for.
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &target) {
        if (UpdateDecisions::isAllowedDownloadURL(target)) {
            emit reply->redirectAllowed();
        } else {
            plLog(QStringLiteral("refused a redirect to %1").arg(target.toString()));
            // An aborted reply finishes with an error, so downloadFinished reports the download as
            // failed.
            reply->abort();
        }
    });
    return reply;
}

// Only schedules the fetch; results arrive later as notifications.
void PLUpdateManager::checkVersion()
{
    mScheduler->schedule(this, kCheckDelay, [this] { downloadVersionInfoPlist(); });
}

// The two lists are fetched one after the other, never at once. The plug-in list is fetched even
// when the main fetch failed, because a failure still calls done with an empty map.
void PLUpdateManager::downloadVersionInfoPlist()
{
    fetchList(mainListURL(), [this](const QVariantMap &list) {
        downloadMainVersionInfoCompleted(list);
        fetchList(plugInListURL(), [this](const QVariantMap &plugIns) { downloadPlugInVersionInfoCompleted(plugIns); });
    });
}

// cleanPath folds the two ".." steps, so the fetcher sits in lib/parley two levels above the
// resource directory.
QString PLUpdateManager::listFetcherPath()
{
    return QDir::cleanPath(KCResourceDirectory() + QStringLiteral("/../../lib/parley/parley-update-check"));
}

// done is called once per call: at once for a refused address, otherwise from finish. An empty map
// stands for every failure.
void PLUpdateManager::fetchList(const QUrl &url, std::function<void(const QVariantMap &)> done)
{
    if (!UpdateDecisions::isAllowedDownloadURL(url)) {
        plLog(QStringLiteral("the version list %1 is not fetched: https only").arg(url.toString()));
        done({});
        return;
    }
    // In a program of its own: TLS would stay loaded in the messenger for
    // the rest of its run, several megabytes for two small lists.
    auto *fetcher = new QProcess(this);
    // Kept apart because standard output carries the list and standard error the reason for a
    // failure.
    fetcher->setProcessChannelMode(QProcess::SeparateChannels);
    // Disconnecting the fetcher from this object makes finish run only once, even if several
    // process signals fire. deleteLater rather than delete keeps the fetcher alive for the reads
    // below, since finish runs inside its signal.
    auto finish = [this, fetcher, url, done = std::move(done)](const QString &failure) {
        fetcher->disconnect(this);
        fetcher->deleteLater();
        if (!failure.isNull()) {
            plLog(QStringLiteral("the version list %1 could not be fetched: %2").arg(url.toString(), failure));
            done({});
            return;
        }
        const QByteArray text = fetcher->readAllStandardOutput();
        PropertyList::ReadResult read;
        // An oversize output is not parsed at all; the error text names the limit.
        if (text.size() > kMaxListBytes)
            read.error = QStringLiteral("over %1 bytes").arg(kMaxListBytes);
        else
            read = PropertyList::read(text);
        // A parse failure or a top level other than a dictionary counts as a failed fetch.
        if (!read.ok() || read.value.typeId() != QMetaType::QVariantMap) {
            plLog(QStringLiteral("the version list %1 is no dictionary: %2").arg(url.toString(), read.error));
            done({});
            return;
        }
        done(read.value.toMap());
    };
    // Only a failure to start is handled here; other process errors are followed by finished,
    // which reports them.
    connect(fetcher, &QProcess::errorOccurred, this, [fetcher, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(QStringLiteral("%1 did not start: %2").arg(fetcher->program(), fetcher->errorString()));
    });
    // Success needs a normal exit with code 0. Otherwise the reason is at most the first 1024
    // bytes of standard error, trimmed, or the exit code when that is empty.
    connect(fetcher, &QProcess::finished, this, [fetcher, finish](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0) {
            finish(QString());
            return;
        }
        const QString why = QString::fromLocal8Bit(fetcher->readAllStandardError().left(1024)).trimmed();
        finish(why.isEmpty() ? QStringLiteral("the fetcher ended with %1").arg(code) : why);
    });
    // The address is the program's only argument, fully encoded; no shell is involved.
    fetcher->start(listFetcherPath(), {url.toString(QUrl::FullyEncoded)});
}

// The whole list is kept in mMainDict even when it holds no usable package.
void PLUpdateManager::downloadMainVersionInfoCompleted(const QVariantMap &list)
{
    mMainDict = list;
    QVariantMap details;
    const QVariantMap package = list.value(QStringLiteral("latestInstallPackage")).toMap();
    if (!package.isEmpty()) {
        mLatestMainVersion = package.value(QStringLiteral("version")).toString();
        // A missing buildNo reads as 0; version and source alone decide whether the package
        // counts.
        mLatestMainBuildNo = package.value(QStringLiteral("buildNo")).toInt();
        mMainDownloadURL = package.value(QStringLiteral("source")).toString();
        if (!mLatestMainVersion.isEmpty() && !mMainDownloadURL.isEmpty()) {
            details = {{QStringLiteral("latestMainVersion"), mLatestMainVersion},
                       {QStringLiteral("latestMainBuildNo"), mLatestMainBuildNo},
                       {QStringLiteral("mainDownloadURL"), mMainDownloadURL}};
            mIsMainUpdateInfoAvailable = true;
        }
    }
    mMainCheckCompleted = true;
    // The flag is never cleared here, so the error detail is posted only while no list has ever
    // set it.
    if (!mIsMainUpdateInfoAvailable)
        details = {{QStringLiteral("error"), true}};
    post(notifications::kUpdateManagerMainVersionChecked, details);
}

// Any non-empty plug-in list counts as available, and the whole list is the notification's
// payload.
void PLUpdateManager::downloadPlugInVersionInfoCompleted(const QVariantMap &list)
{
    mPlugInDictValue = list;
    mIsPlugInUpdateInfoAvailable = !list.isEmpty();
    mPlugInCheckCompleted = true;
    post(notifications::kUpdateManagerPlugInVersionChecked,
         mIsPlugInUpdateInfoAvailable ? QVariantMap{{QStringLiteral("plugInInfo"), list}}
                                      : QVariantMap{{QStringLiteral("error"), true}});
}

// QVariantMap iterates in key order, so the records come sorted by plug-in id; empty or invalid
// entries are skipped.
QVariantList PLUpdateManager::plugInInfoArray() const
{
    QVariantList records;
    for (const QVariant &record : mPlugInDictValue)
        if (record.isValid() && !record.toMap().isEmpty())
            records.append(record);
    return records;
}

// Returns true once the request has started; the outcome arrives only as notifications. False
// means nothing was started.
bool PLUpdateManager::updatePlugIn(const QString &plugInID, bool notify)
{
    if (plugInID.isEmpty()) {
        plLog(QStringLiteral("break : object is nil (%1, %2)").arg(plSourcePath(__FILE__)).arg(__LINE__));
        return false;
    }
    // A record present means a download is running or already installed in this run; failed
    // updates lose their record, so they can be retried.
    if (mPlugInUpdateInfoDict.contains(plugInID) || !mPlugInDictValue.contains(plugInID))
        return false;
    const QVariantMap server = mPlugInDictValue.value(plugInID).toMap();
    for (const char *key : {"name", "description", "source", "version", "destination"})
        if (!server.contains(QLatin1String(key)))
            return false;
    const QUrl source(server.value(QStringLiteral("source")).toString());
    if (!UpdateDecisions::isAllowedDownloadURL(source)) {
        plLog(QStringLiteral("the plug-in %1 is not fetched from %2: https only").arg(plugInID, source.toString()));
        return false;
    }
    // Made on first use and shared by every download, then removed with the manager, since
    // QTemporaryDir removes itself by default.
    if (!mDownloadFolder) {
        mDownloadFolder = std::make_unique<QTemporaryDir>();
        if (!mDownloadFolder->isValid()) {
            mDownloadFolder.reset();
            return false;
        }
    }
    auto download = std::make_unique<Download>();
    // The suffix counts downloads plus records. With one download already running (one entry in
    // each), the next folder ends in "-2".
    download->folder = mDownloadFolder->filePath(PlugInPaths::archiveFileName(plugInID) + QLatin1Char('-')
                                                 + QString::number(mDownloads.size() + mPlugInUpdateInfoDict.size()));
    // The archive keeps the file name taken from the source address's path.
    const QString archive = download->folder + QLatin1Char('/') + PlugInPaths::archiveFileName(source.path());
    // These early returns happen before the record is inserted, so no record is left behind.
    if (!QDir().mkpath(download->folder))
        return false;
    download->file = std::make_unique<QFile>(archive);
    if (!download->file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;

    // Here "destination" is the local archive path; the server's destination goes under
    // installPath. Both sizes start at 0 and are filled in by the handlers below.
    mPlugInUpdateInfoDict.insert(
        plugInID, QVariantMap{{kUUID, plugInID},
                              {QStringLiteral("name"), server.value(QStringLiteral("name"))},
                              {QStringLiteral("desc"), server.value(QStringLiteral("description"))},
                              {QStringLiteral("source"), source.toString()},
                              {QStringLiteral("version"), server.value(QStringLiteral("version")).toString()},
                              {QStringLiteral("notify"), notify},
                              {QStringLiteral("destination"), archive},
                              {kFileSize, qint64(0)},
                              {kDownloadSize, qint64(0)},
                              {kInstallPath, server.value(QStringLiteral("destination")).toString()}});
    download->reply = get(source);
    QNetworkReply *reply = download->reply;
    // A missing Content-Length reads as 0 and a negative one is clamped to 0; either way no
    // percentage is shown later.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, plugInID, reply] {
        QVariantMap record = mPlugInUpdateInfoDict.value(plugInID).toMap();
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        record.insert(kFileSize, qMax<qint64>(0, length));
        mPlugInUpdateInfoDict.insert(plugInID, record);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, plugInID] { downloadReadyRead(plugInID); });
    connect(reply, &QNetworkReply::finished, this, [this, plugInID] { downloadFinished(plugInID); });
    // Stored only after the connections are made; the reply's signals are delivered through the
    // event loop, so the handlers find this entry.
    mDownloads[plugInID] = std::move(download);
    return true;
}

// Ignores an id without a download, a download already failed, and a reply already gone.
void PLUpdateManager::downloadReadyRead(const QString &plugInID)
{
    const auto found = mDownloads.find(plugInID);
    if (found == mDownloads.end())
        return;
    Download *download = found->second.get();
    if (download->failed || !download->reply)
        return;
    const QByteArray chunk = download->reply->readAll();
    QVariantMap record = mPlugInUpdateInfoDict.value(plugInID).toMap();
    // Running total before writing. For example, 250 MiB received plus a 10 MiB chunk exceeds the
    // 256 MiB limit, so the download fails and is aborted.
    const qint64 received = record.value(kDownloadSize).toLongLong() + chunk.size();
    if (received > kMaxArchiveBytes || download->file->write(chunk) != chunk.size()) {
        download->failed = true;
        download->reply->abort();
        return;
    }
    record.insert(kDownloadSize, received);
    // With a fileSize of 2,097,152 and 524,288 bytes received, progress is 25.0.
    const qint64 expected = record.value(kFileSize).toLongLong();
    // Without a length from the server there is no percentage to show.
    if (expected > 0)
        record.insert(kProgress, double(received) / double(expected) * 100.0);
    else
        record.remove(kProgress);
    mPlugInUpdateInfoDict.insert(plugInID, record);
    // Every accepted chunk posts a copy of the whole record.
    post(notifications::kUpdateManagerPlugInUpdateProgress, record);
}

// Bytes still buffered are drained first, so the size limit and the write check also cover the
// last chunk.
void PLUpdateManager::downloadFinished(const QString &plugInID)
{
    const auto found = mDownloads.find(plugInID);
    if (found == mDownloads.end())
        return;
    Download *download = found->second.get();
    QNetworkReply *reply = download->reply;
    if (!download->failed && reply && reply->bytesAvailable() > 0)
        downloadReadyRead(plugInID);
    // Status is 0 when the reply is gone, which counts as failure. Success needs no failure flag,
    // no network error, HTTP 200 and a successful flush.
    const int status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    const bool ok = !download->failed && reply && reply->error() == QNetworkReply::NoError && status == 200
        && download->file->flush();
    download->file->close();
    // deleteLater keeps the reply usable for the error text logged below.
    if (reply)
        reply->deleteLater();
    if (!ok) {
        plLog(QStringLiteral("the plug-in %1 could not be downloaded: %2")
                  .arg(plugInID, reply ? reply->errorString() : QStringLiteral("cancelled")));
        // Drops the record and files, so the same plug-in can be requested again.
        postInstallFailNotification(plugInID, QLatin1String(kCanNotDownload));
        return;
    }
    post(notifications::kUpdateManagerPlugInDownloaded);
    installPlugIn(plugInID);
}

// Called only from downloadFinished after the entry was found, so at() has an entry. Every value
// is copied into the job, which runs off the main thread.
void PLUpdateManager::installPlugIn(const QString &plugInID)
{
    const QVariantMap record = mPlugInUpdateInfoDict.value(plugInID).toMap();
    const QString folder = mDownloads.at(plugInID)->folder;
    const QString archive = record.value(QStringLiteral("destination")).toString();
    const QString installPath = PlugInPaths::installPathForDestination(record.value(kInstallPath).toString(), mHomeFolder);
    const QString plugInFolder = mPlugIns.plugInFolder();
    // Waited for by the destructor: the job unpacks into the download folder
    // this manager removes as it goes.
    mInstalls.append(BackgroundJob::run(
        this,
        [plugInID, folder, archive, installPath, plugInFolder] {
            QString failure;
            QString why;
            const QString unpacked = folder + QStringLiteral("/unpacked");
            // The archive is unpacked into "unpacked" inside the download's own folder.
            if (!PlugInArchive::unzip(archive, unpacked, &why)) {
                failure = QLatin1String(kCanNotUnzip);
            } else {
                // A null result means the install path does not lead to a bundle inside the
                // plug-in folder.
                const QString target = PlugInPaths::confinedBundlePath(installPath, plugInFolder);
                if (target.isNull()) {
                    why = QStringLiteral("%1 is not a bundle inside the plug-in folder").arg(installPath);
                    failure = QLatin1String(kCanNotCopy);
                } else if (!PlugInArchive::replaceBundle(unpacked + QLatin1Char('/') + QFileInfo(target).fileName(),
                                                         target, &why)) {
                    failure = QLatin1String(kCanNotCopy);
                }
            }
            if (!failure.isEmpty())
                plLog(QStringLiteral("the plug-in %1 is not installed: %2").arg(plugInID, why));
            // An empty string means success; otherwise it is one of the failure texts.
            return failure;
        },
        [this, plugInID](const QString &failure) { installCompleted(plugInID, failure); }));
}

void PLUpdateManager::installCompleted(const QString &plugInID, const QString &failure)
{
    // Finished jobs, this one among them, are pruned so mInstalls does not grow.
    mInstalls.removeIf([](const BackgroundJob &job) { return job.isFinished(); });
    if (!failure.isEmpty()) {
        postInstallFailNotification(plugInID, failure);
        return;
    }
    QVariantMap record = mPlugInUpdateInfoDict.value(plugInID).toMap();
    // The installed path as it was checked, not the server's spelling of it.
    record.insert(kInstallPath, PlugInPaths::confinedBundlePath(
                                    PlugInPaths::installPathForDestination(record.value(kInstallPath).toString(), mHomeFolder),
                                    mPlugIns.plugInFolder()));
    // If the version cannot be recorded, the bundle already in place stays, but the update is
    // reported as failed.
    if (!recordInstalledVersion(mPlugIns.pluginInfoPath(), record, mPlugInDictValue.value(plugInID).toMap())) {
        postInstallFailNotification(plugInID, QLatin1String(kCanNotUpdateInfo));
        return;
    }
    // The files go; the record stays, so the same update is not fetched twice in one run.
    const auto found = mDownloads.find(plugInID);
    if (found != mDownloads.end()) {
        QDir(found->second->folder).removeRecursively();
        mDownloads.erase(found);
    }
    post(notifications::kUpdateManagerPlugInUpdateResult, {{QStringLiteral("result"), true}});
}

void PLUpdateManager::postInstallFailNotification(const QString &plugInID, const QString &message)
{
    // A failed update may be tried again: its record and files go.
    mPlugInUpdateInfoDict.remove(plugInID);
    const auto found = mDownloads.find(plugInID);
    if (found != mDownloads.end()) {
        QDir(found->second->folder).removeRecursively();
        mDownloads.erase(found);
    }
    post(notifications::kUpdateManagerPlugInUpdateResult,
         {{QStringLiteral("result"), false}, {QStringLiteral("message"), message}});
}

// Static, taking the list path, so it works without a manager instance. The whole file is read,
// changed in memory and written back.
bool PLUpdateManager::recordInstalledVersion(const QString &plugInListPath, const QVariantMap &record,
                                             const QVariantMap &serverRecord)
{
    const QString version = record.value(QStringLiteral("version")).toString();
    const QString uuid = record.value(kUUID).toString();
    if (version.isEmpty() || uuid.isEmpty() || plugInListPath.isEmpty())
        return false;
    const PropertyList::ReadResult read = PropertyList::readFile(plugInListPath);
    if (!read.ok()) {
        plLog(read.error);
        return false;
    }
    QVariantMap file = read.value.toMap();
    // A file without a "plugins" key is left unchanged and counts as failure.
    if (!file.contains(QStringLiteral("plugins")))
        return false;
    QVariantList plugins = file.value(QStringLiteral("plugins")).toList();
    bool found = false;
    // Only the first entry with the matching id is updated.
    for (QVariant &element : plugins) {
        QVariantMap entry = element.toMap();
        if (entry.value(QStringLiteral("id")).toString() != uuid)
            continue;
        entry.insert(QStringLiteral("version"), version);
        element = entry;
        found = true;
        break;
    }
    // A new entry needs the server's description, name and destination plus a non-empty install
    // path. Its auto-launch flags start false.
    if (!found) {
        const QString path = record.value(kInstallPath).toString();
        if (!serverRecord.contains(QStringLiteral("description")) || !serverRecord.contains(QStringLiteral("name"))
            || !serverRecord.contains(QStringLiteral("destination")) || path.isEmpty())
            return false;
        plugins.append(QVariantMap{{QStringLiteral("description"), serverRecord.value(QStringLiteral("description"))},
                                   {QStringLiteral("autolaunch"), false},
                                   {QStringLiteral("enableAutoLaunch"), false},
                                   {QStringLiteral("id"), uuid},
                                   {QStringLiteral("name"), serverRecord.value(QStringLiteral("name"))},
                                   {QStringLiteral("path"), path},
                                   {QStringLiteral("version"), version}});
    }
    file.insert(QStringLiteral("plugins"), plugins);
    // An empty error text means the write succeeded.
    const QString error = PropertyList::writeFile(plugInListPath, file);
    if (!error.isEmpty()) {
        plLog(error);
        return false;
    }
    return true;
}

// The execute flag is not used here; the updater window gets only the plug-in manager and id.
void PLUpdateManager::showPlugInUpdater(const QString &plugInID, bool /*execute: the plug-in host's to act on*/)
{
    UpdateController::showPlugInUpdater(mPlugIns, plugInID);
}

} // namespace parley
