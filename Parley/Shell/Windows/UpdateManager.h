#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

#include <QString>

namespace parley::shell {

// The version check of the messenger and its plug-ins.
class UpdateManager
{
public:
    virtual ~UpdateManager() = default;
    virtual void checkVersion() = 0;

    // From the messenger's version list (null until it arrived).
    virtual QString latestMainVersion() { return {}; }
    virtual QString mainDownloadURL() { return {}; }
    // Downloads and installs the plug-in's update in the background; answers
    // whether the download started.
    virtual bool updatePlugIn(const QString &, bool) { return false; }
    // The updater window of that plug-in; `execute`: open the plug-in afterwards.
    virtual void showPlugInUpdater(const QString &, bool) {}
};

} // namespace parley::shell
