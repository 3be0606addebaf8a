/*
 * Prepares the application's support folder at start-up: the plug-in folder and its plug-in list,
 * the emoticons copied from the resources, the message box bundle installed when the shipped one
 * is newer, and the Animicon and Message folders. initialize() runs prepare() first, which makes
 * the folders and decides a Plan; only a Ready plan goes on to the copies. The bundle's entry in
 * the plug-in list is rewritten only after the bundle is in place. Each copy is made beside its
 * target under a ".installing" name and then renamed, so a copy cut short is never taken for the
 * real one. Failures are logged, not thrown.
 */
#include "ApplicationFolders.h"

#include "Log.h"
#include "NotificationNames.h"
#include "PropertyList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <filesystem>

namespace parley::shell {

namespace {

const QString kMessageBoxBundle = QStringLiteral("Pigeonhole.app");
const QString kPlugInListName = QStringLiteral("plugin.plist");
const QString kPluginsKey = QStringLiteral("plugins");

// A directory that already exists counts as success; mkpath also makes any missing parents. The
// callers in prepare() ignore the result.
bool makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path)) {
        plLog(QStringLiteral("can not create the folder %1").arg(path));
        return false;
    }
    return true;
}

// A link or a file is removed as itself, so a link to a folder never has its target emptied. A
// path that does not exist counts as removed.
bool removeTree(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    if (!info.exists())
        return true;
    return QDir(path).removeRecursively();
}

// A missing or malformed file, or one whose top level is not a dictionary, gives an empty map.
// Callers then simply find no keys.
QVariantMap readDictionary(const QString &path)
{
    const PropertyList::ReadResult read = PropertyList::readFile(path);
    if (!read.ok()) {
        plLog(read.error);
        return {};
    }
    return read.value.toMap();
}

} // namespace

// cleanPath drops trailing and doubled separators, so the paths joined below with '/' stay well
// formed.
ApplicationFolders::ApplicationFolders(const QString &supportPath, const QString &resourcePath)
    : mSupport(QDir::cleanPath(supportPath)), mResources(QDir::cleanPath(resourcePath))
{
}

QString ApplicationFolders::plugInFolder() const { return mSupport + QStringLiteral("/PlugIn"); }
QString ApplicationFolders::plugInListPath() const { return plugInFolder() + QLatin1Char('/') + kPlugInListName; }
QString ApplicationFolders::installedMessageBoxPath() const { return plugInFolder() + QLatin1Char('/') + kMessageBoxBundle; }
QString ApplicationFolders::shippedMessageBoxPath() const { return mResources + QLatin1Char('/') + kMessageBoxBundle; }
QString ApplicationFolders::messageFolder() const { return mSupport + QStringLiteral("/Message"); }

ApplicationFolders::Result ApplicationFolders::initialize()
{
    const Plan plan = prepare();
    // A plan that is not Ready returns before anything is copied. A failed emoticon copy does not
    // change the result.
    if (plan.result != Result::Ready)
        return plan.result;
    copyEmoticons();
    // The version is recorded only when the new bundle was put in place; a failed install leaves
    // the old list entry as it was.
    if (plan.install && installMessageBox())
        recordMessageBox(plan.version);
    return plan.result;
}

// The negation of copyEmoticons' early return: true only when nothing is at the target and the
// resources hold an Emoticon folder.
bool ApplicationFolders::emoticonsMissing() const
{
    return !QFileInfo::exists(mSupport + QStringLiteral("/Emoticon"))
        && QFileInfo(mResources + QStringLiteral("/Emoticon")).isDir();
}

bool ApplicationFolders::copyEmoticons() const
{
    const QString emoticons = mSupport + QStringLiteral("/Emoticon");
    const QString shipped = mResources + QStringLiteral("/Emoticon");
    // An existing Emoticon entry of any kind, even a file, is left alone. With no shipped folder
    // there is nothing to copy, and that counts as success.
    if (QFileInfo::exists(emoticons) || !QFileInfo(shipped).isDir())
        return true;
    // Beside, then renamed: a copy cut short is never taken for the set.
    const QString staging = emoticons + QStringLiteral(".installing");
    // A staging folder left by an earlier cut-short run is cleared first, since copyTree refuses
    // an existing destination.
    removeTree(staging);
    if (!copyTree(shipped, staging) || !QDir().rename(staging, emoticons)) {
        plLog(QStringLiteral("can not copy the emoticons to %1").arg(emoticons));
        removeTree(staging);
        return false;
    }
    return true;
}

ApplicationFolders::Plan ApplicationFolders::prepare()
{
    makeFolder(mSupport);

    makeFolder(plugInFolder());
    // The list is made, with an empty "plugins" array, only when missing; an existing list is
    // never reset here.
    if (!QFileInfo::exists(plugInListPath())) {
        const QString error = PropertyList::writeFile(plugInListPath(), QVariantMap{{kPluginsKey, QVariantList{}}});
        if (!error.isEmpty())
            plLog(error);
    }

    const QString shipped = shippedMessageBoxPath();
    const QString installed = installedMessageBoxPath();
    Plan plan;
    // The install decision below compares only the leading decimal of each version. For example,
    // shipped "3.2" against installed "3.15" gives 3.2 > 3.15, so the bundle is installed; "3.2.1"
    // reads as 3.2.
    const bool haveInstalled = QFileInfo::exists(installed);
    plan.version = QFileInfo(shipped).isDir() ? bundleVersion(shipped) : QString();
    // The version is null when the shipped bundle is absent or has no usable CFBundleVersion. The
    // Animicon and Message folders are then not made either.
    if (plan.version.isNull()) {
        plan.result = Result::ComponentsMissing;
        return plan;
    }
    // An installed copy whose version cannot be read is broken: it is
    // replaced like an older one rather than blocking every start.
    plan.install = !haveInstalled || bundleVersion(installed).isNull()
        || leadingDecimalValue(plan.version) > leadingDecimalValue(bundleVersion(installed));

    makeFolder(mSupport + QStringLiteral("/Animicon"));
    makeFolder(messageFolder());
    return plan;
}

bool ApplicationFolders::installMessageBox() const
{
    // Copied beside the installed one and put in place by renames, so that a
    // failed copy leaves the old bundle (and its record) as they were.
    const QString installed = installedMessageBoxPath();
    const QString staging = installed + QStringLiteral(".installing");
    const QString previous = installed + QStringLiteral(".previous");
    // The staging folder and any old ".previous" are cleared so that the copy and the renames
    // below do not fail on leftovers.
    removeTree(staging);
    if (!copyTree(shippedMessageBoxPath(), staging)) {
        plLog(QStringLiteral("can not copy the message box to %1").arg(staging));
        return false;
    }
    removeTree(previous);
    // A dangling link counts as an installed bundle, because exists() is false for it but it still
    // occupies the name.
    const bool hadOne = QFileInfo::exists(installed) || QFileInfo(installed).isSymLink();
    if (hadOne && !QDir().rename(installed, previous)) {
        plLog(QStringLiteral("can not move the installed message box aside"));
        removeTree(staging);
        return false;
    }
    if (!QDir().rename(staging, installed)) {
        plLog(QStringLiteral("can not put the message box in place"));
        // Rollback: the old bundle goes back under its name.
        if (hadOne)
            QDir().rename(previous, installed);
        removeTree(staging);
        return false;
    }
    // The old bundle is dropped only once the new one is in place.
    removeTree(previous);
    return true;
}

void ApplicationFolders::recordMessageBox(const QString &version) const
{
    const QString installed = installedMessageBoxPath();
    // Without a description.plist the record still holds autolaunch, enableAutoLaunch and path.
    const QVariantMap description = readDictionary(installed + QStringLiteral("/Contents/Resources/description.plist"));
    QVariantMap record{{QStringLiteral("autolaunch"), false}, {QStringLiteral("enableAutoLaunch"), false},
                       {QStringLiteral("path"), installed}};
    for (const char *key : {"id", "name", "description"}) {
        const QString name = QLatin1String(key);
        if (description.contains(name))
            record.insert(name, description.value(name));
    }
    // The version stored is the shipped CFBundleVersion, and only when the description has a
    // version key at all.
    if (description.contains(QStringLiteral("version")))
        record.insert(QStringLiteral("version"), version);

    const QString listPath = plugInListPath();
    QVariantMap list;
    const PropertyList::ReadResult read = PropertyList::readFile(listPath);
    if (read.ok()) {
        list = read.value.toMap();
    } else {
        // A list that cannot be read is kept aside, never overwritten unseen.
        plLog(read.error);
        // An older ".corrupt" copy is removed first so that the rename can succeed. The list then
        // starts empty.
        QFile::remove(listPath + QStringLiteral(".corrupt"));
        QFile::rename(listPath, listPath + QStringLiteral(".corrupt"));
    }
    QVariantList plugins = list.value(kPluginsKey).toList();
    // Walks backwards so that removeAt does not skip entries. Every entry with the message box ID
    // goes, so duplicates end up as the one record appended at the end.
    for (qsizetype i = plugins.size() - 1; i >= 0; --i) {
        if (plugins.at(i).toMap().value(QStringLiteral("id")).toString() == QLatin1String(notifications::kMessageBoxPlugInID))
            plugins.removeAt(i);
    }
    plugins.append(record);
    list.insert(kPluginsKey, plugins);
    const QString error = PropertyList::writeFile(listPath, list);
    if (!error.isEmpty())
        plLog(error);
}

bool ApplicationFolders::removePreLoginStore() const
{
    bool removed = true;
    // The store and its SQLite side files. The result is false only when a file is still there
    // after its removal failed.
    const QString store = messageFolder() + QStringLiteral("/default.sqlite");
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QString path = store + suffix;
        // The box removes the same files when it ends: one it removed
        // meanwhile is gone all the same, no failure.
        if (!QFile::remove(path) && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()))
            removed = false;
    }
    return removed;
}

// Null when Info.plist is missing or the version is empty or whitespace only; otherwise the
// version trimmed.
QString ApplicationFolders::bundleVersion(const QString &bundlePath)
{
    const QString infoPath = bundlePath + QStringLiteral("/Contents/Info.plist");
    if (!QFileInfo(infoPath).isFile())
        return {};
    const QVariant version = readDictionary(infoPath).value(QStringLiteral("CFBundleVersion"));
    const QString text = version.toString().trimmed();
    return text.isEmpty() ? QString() : text;
}

double ApplicationFolders::leadingDecimalValue(const QString &version)
{
    // Only the leading number counts: "1.2.3" gives 1.2, ".5" gives 0.5, and "v2" or an empty
    // string gives 0.
    static const QRegularExpression leading(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch match = leading.match(version);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

bool ApplicationFolders::copyTree(const QString &source, const QString &destination)
{
    // Refuses an existing destination or a source that is not a folder, so an earlier copy is
    // never merged into.
    if (QFileInfo::exists(destination) || !QFileInfo(source).isDir() || !QDir().mkpath(destination))
        return false;
    bool ok = true;
    // Hidden and System include dotfiles and special entries, so the copy keeps everything in the
    // bundle.
    QDirIterator it(source, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (ok && it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        const QString target = destination + QLatin1Char('/') + QDir(source).relativeFilePath(entry.filePath());
        if (entry.isSymLink()) {
            // The link as written (often relative inside a bundle), not where it points now.
            std::error_code error;
            const auto written = std::filesystem::read_symlink(entry.filePath().toStdString(), error);
            ok = !error && QFile::link(QString::fromStdString(written.string()), target);
        } else if (entry.isDir())
            ok = QDir().mkpath(target);
        else
            ok = QFile::copy(entry.filePath(), target); // keeps the mode (the executable bit)
    }
    // A partial copy is removed, so on failure the destination does not exist.
    if (!ok)
        removeTree(destination);
    return ok;
}

} // namespace parley::shell
