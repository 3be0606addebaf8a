/*
 * Connects the shell's notices to one desktop notification client, held in a file-local guarded
 * pointer. Sending a notice or withdrawing one does nothing when no client is installed or the
 * client has been destroyed. notifyWithTitle() fills one request from its arguments and hands it
 * to the client. iconFile() turns a registered image into a PNG in the cache folder, so the
 * desktop service can read it by path.
 */
#include "DesktopNoticeBridge.h"

#include "DesktopNotifications.h"
#include "ImageRegistry.h"
#include "Log.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLPeerText.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace parley::shell {

namespace {

// Being a QPointer, a destroyed client reads as null without anyone installing nullptr.
QPointer<DesktopNotifications> gNotifications;

} // namespace

void DesktopNoticeBridge::setNotifications(DesktopNotifications *notifications) { gNotifications = notifications; }

DesktopNotifications *DesktopNoticeBridge::notifications() { return gNotifications; }

QString DesktopNoticeBridge::iconFile(const QString &iconName)
{
    const QString base = ImageRegistry::baseName(iconName);
    // A name containing '/' or missing from the registry gives an empty path. Written files
    // therefore stay directly inside the icon folder.
    if (base.isEmpty() || base.contains(QLatin1Char('/')) || !ImageRegistry::contains(base))
        return {};
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/parley/notice-icons");
    const QString path = folder + QLatin1Char('/') + base + QStringLiteral(".png");
    // An existing file is returned as it is, without being written again.
    if (QFileInfo::exists(path))
        return path;
    // A small image, written once.
    if (!QDir().mkpath(folder) || !ImageRegistry::image(base).save(path, "PNG")) {
        // When the folder or the PNG cannot be written, the notice still goes out, only without an
        // image.
        plLog(QStringLiteral("notice icon not written: %1").arg(path));
        return {};
    }
    return path;
}

void DesktopNoticeBridge::notifyWithTitle(const QString &title, const QString &description,
                                          const QString &notificationName, const QString &iconName, int priority,
                                          bool isSticky, const QVariantList &clickContext, const QString &replaceKey)
{
    if (!gNotifications)
        return;
    DesktopNotificationRequest notice;
    // A title is one line: a name's line or paragraph separator must not break it.
    notice.summary = PLPeerText::oneLine(title);
    notice.body = description;
    notice.category = notificationName;
    // Empty when the icon could not be provided.
    notice.imagePath = iconFile(iconName);
    notice.actionLabel = KCLocalizedString(QStringLiteral("NoticeOpen"));
    notice.priority = priority;
    notice.isSticky = isSticky;
    notice.clickContext = clickContext;
    // An empty key leaves the notice standalone.
    notice.replaceKey = replaceKey;
    gNotifications->notify(notice);
}

void DesktopNoticeBridge::withdraw(const QString &replaceKey)
{
    // An empty key names no notice, so there is nothing to withdraw.
    if (gNotifications && !replaceKey.isEmpty())
        gNotifications->withdraw(replaceKey);
}

} // namespace parley::shell
