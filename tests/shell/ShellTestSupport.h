#pragma once

// What the shell's tests share: one private session bus for the whole
// binary, posting on the process's center, hooks that record sounds, fresh
// settings and folders per test, a message-box bundle of our own making, and
// the certificates of the sign-in tests.

#include "DistributedNotificationCenter.h"
#include "Utils/KCShellHooks.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QTemporaryDir>

#include <memory>

namespace parley::shell::test {

// The binary's private bus and a center on it (null when dbus-daemon is missing).
QString privateBusAddress();
DistributedNotificationCenter *privateCenter();
// Another connection to that bus, by name (made once; not connected without the bus).
QDBusConnection privateConnection(const QString &name);
// The center the plug-ins are told on: the private bus's, else one on no bus
// (never the real session bus).
DistributedNotificationCenter &plugInCenter();

// Posts on the process's notification center.
void post(const char *name, const QVariantMap &userInfo = {}, const void *sender = nullptr);

// Shell hooks that record the sounds asked for.
struct RecordingHooks final : KCShellHooks {
    void playSound(const QString &name) override { sounds << name; }
    QStringList sounds;
};

// Fresh settings file, support folder and resource folder for one test; the
// interface language is Korean unless set otherwise.
class FreshSettings
{
public:
    explicit FreshSettings(const QString &language = QStringLiteral("ko"));
    // The same in the folders under `folder`, which stay: a home that two
    // processes use one after the other.
    FreshSettings(const QString &language, const QString &folder);
    ~FreshSettings();
    FreshSettings(const FreshSettings &) = delete;
    FreshSettings &operator=(const FreshSettings &) = delete;

    QString root() const { return mRoot; }
    QString supportFolder() const;   // the messenger's support folder
    QString resourceFolder() const;  // where the message box ships
    QString settingsFile() const;

private:
    std::unique_ptr<QTemporaryDir> mDir;
    QString mRoot;
    QByteArray mOldDataHome;
};

// A memo record as the memo windows hand it to the message box.
QVariantMap memoRecord(const QString &uuid, const QString &subject);

// Lays out Pigeonhole.app in `resourceFolder` with that version (none when
// null) and the fake plug-in as its executable. Answers the bundle's path.
QString makeMessageBoxBundle(const QString &resourceFolder, const QString &version,
                             const QString &name = QStringLiteral("Message Box"));

// The path of the fake plug-in program.
QString fakePlugInProgram();

// Makes the bundle's program (laid out by makeMessageBoxBundle) start the
// shipped Pigeonhole on the bus at `busAddress`, offscreen, after
// `delaySeconds`; it keeps the process id (exec).
bool useTheRealMessageBox(const QString &bundle, const QString &busAddress, int delaySeconds = 0);

} // namespace parley::shell::test
