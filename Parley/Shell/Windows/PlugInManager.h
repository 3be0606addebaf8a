#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>

class QObject;

namespace parley::shell {

// The plug-ins installed in the support folder.
class PlugInManager
{
public:
    virtual ~PlugInManager() = default;
    // Adds the plug-ins of a plugin.plist to the list.
    virtual void loadPlugInFromLocal(const QString &plistPath) = 0;
    // Forgets run-time state (sign-out).
    virtual void reset() = 0;

    // The entries ("id", "name", "description", "path", "version",
    // "autolaunch", "enableAutoLaunch"; while an update waits also
    // "needUpdate", "newVersion", "updateInfo"), in list order.
    virtual QList<QVariantMap> plugInList() { return {}; }
    // The entry, or an empty map.
    virtual QVariantMap pluginForID(const QString &) { return {}; }
    virtual QVariantMap pluginForName(const QString &) { return {}; }
    virtual bool isInstalledPlugIn(const QString &) { return false; }
    virtual bool isAutoLaunchPlugIn(const QString &) { return false; }
    virtual bool isEnableAutoLaunchPlugIn(const QString &) { return false; }
    virtual bool isNeedUpdatePlugIn(const QString &) { return false; }
    virtual bool isPlugInRunning(const QString &) { return false; }
    // Starts the plug-in's program; answers whether it runs.
    virtual bool plugInExecute(const QString &) { return false; }
    // Waits for the plug-in to end (the caller has told it to quit), then
    // posts "PlugInQuitNotification" {"id", "key"}.
    virtual void quitPlugin(const QString &, const QString &) {}
    virtual void setPluginNeedUpdate(const QString &, bool) {}
    virtual void setPluginAutoLaunch(const QString &, bool) {}
    virtual void setPluginEnableAutoLaunch(const QString &, bool) {}
    virtual void setPluginVersion(const QString &, const QString &) {}
    // Merges a record of the server's plug-in list.
    virtual void addPluginForUpdate(const QVariantMap &) {}
    // Deletes the plug-in's bundle (inside the plug-in folder only) and its entry.
    virtual void removePlugIn(const QString &) {}
    // The messenger's quit has begun: no plug-in starts from now on.
    virtual void stopLaunching() {}
    // Calls `ended` once the plug-in's program that runs now has ended (at
    // once when none runs), or once `bound` has passed while it still runs;
    // nothing once `context` is gone.
    virtual void afterPlugInEnds(const QString &, std::chrono::milliseconds, QObject *, std::function<void()> ended)
    {
        ended();
    }
};

} // namespace parley::shell
