#pragma once

// What the plug-in side's tests share: an opener that records the pages
// the messenger would open, a buddy-list model to hand out buddies, Python
// as an independent reference, and plug-in bundles of our own making.

#include "BuddyManagement/PLBuddy.h"
#include "NotificationNames.h"
#include "Shell/Windows/BuddyListManager.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Web/UrlOpener.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace parley::plugins::test {

// The message box's plug-in ID, and another plug-in's.
inline const QString kBoxID = QLatin1String(notifications::kMessageBoxPlugInID);
inline const QString kOtherID = QStringLiteral("11111111-2222-3333-4444-555555555555");

class RecordingOpener final : public shell::UrlOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// Installed as the buddy-list model of the registry it is given for its
// lifetime: an entry {"velaID": id} names the buddy of that ID in `buddies`.
class BuddyModel final : public shell::BuddyListManager
{
public:
    explicit BuddyModel(shell::ShellWindows &windows) : mWindows(windows) { mWindows.setBuddyListManager(this); }
    ~BuddyModel() override { mWindows.setBuddyListManager(nullptr); }
    PLBuddyPtr buddyForBuddyDict(const QVariantMap &entry) override;
    int buddyListType() override { return 0; }
    QVariantMap allBuddyList() override { return statuses; }
    void clearOrButtonX() override {}

    QList<PLBuddyPtr> buddies;
    QVariantMap statuses;

private:
    shell::ShellWindows &mWindows;
};

// Runs /usr/bin/python3 with a script and its standard input; answers its
// standard output (empty when it failed, with the reason on stderr).
QByteArray python(const QString &script, const QByteArray &input = {}, const QStringList &arguments = {});

// A plug-in bundle: <folder>/<name>.app with an Info.plist of that version
// and the test plug-in program as its executable. Answers the bundle's path.
QString makePlugInBundle(const QString &folder, const QString &name, const QString &version);
// The test plug-in program.
QString testPlugInProgram();

} // namespace parley::plugins::test
