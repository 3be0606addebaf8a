/*
 * Turns a plug-in's facts and list entry into control states and texts, with no state of its own.
 * The message-box plug-in is treated as always present: it can be upgraded but never installed or
 * removed.
 */
#include "PlugInPaneModel.h"

#include "Shell/PlugIns/PlugInDisplayText.h"

#include "Utils/KCUtilities.h"

#include <QFileInfo>

namespace parley {

PlugInControls PlugInPaneModel::controlsFor(const PlugInFacts &facts)
{
    PlugInControls c;
    c.autoStartEnabled = facts.autoLaunchAllowed;
    c.autoStartChecked = facts.autoLaunchAllowed && facts.autoLaunchOn;
    // E.g. message box, not installed, update pending gives Upgrade only; an ordinary installed
    // plug-in with no update pending gives Remove only.
    c.upgradeEnabled = (facts.isMessageBox || facts.installed) && facts.updatePending;
    c.installEnabled = !facts.isMessageBox && !facts.installed;
    c.removeEnabled = !facts.isMessageBox && facts.installed;
    return c;
}

QString PlugInPaneModel::descriptionText(const QVariantMap &entry, bool installed, bool updatePending)
{
    const QString description = shell::plugInDisplayDescription(entry);
    const QString version = entry.value(QStringLiteral("version")).toString();
    const QString installedText = installed ? KCLocalizedString(QStringLiteral("PluginVersionFormat")).arg(description, version)
                                            : QString();
    // With no update pending, a plug-in not installed gets an empty text.
    if (!updatePending)
        return installedText;
    // The current description and version lead the update text only when installed; otherwise that
    // part is empty and only the new version is filled in.
    const QString current = installed ? QStringLiteral("%1\n%2\n\n").arg(description, version) : QString();
    return KCLocalizedString(QStringLiteral("UpdateIsExist"))
        .arg(current, entry.value(QStringLiteral("newVersion")).toString());
}

QString PlugInPaneModel::installedText(const QVariantMap &entry)
{
    const QString path = entry.value(QStringLiteral("path")).toString();
    // Installed means the entry's path is non-empty and exists on disk.
    const bool exists = !path.isEmpty() && QFileInfo::exists(path);
    return KCLocalizedString(exists ? QStringLiteral("Installed") : QStringLiteral("NotInstalled"));
}

} // namespace parley
