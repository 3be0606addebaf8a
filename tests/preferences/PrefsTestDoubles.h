/*
 * Recording doubles for the services the preferences code calls: the session, the shell, the
 * plug-in host and the emoticon palette, plus a user provider with a fixed ID. Each double answers
 * from public fields a test sets beforehand and appends the calls that act on something to a
 * public list, in order, for the test to read back. RecordingPrefsShell hands out whatever session
 * pointer a test stores in its facade field. RecordingPalette keeps the last callback it was
 * given, so a test can show the palette and later act as the user through choose().
 */
#pragma once

// Recording stand-ins for what the preferences window talks to: the
// account-session facade, the shell, the plug-in host and the emoticon
// palette; and the signed-in user as PrefsManager asks for it.

#include "Preferences/PrefsEmoticonPalette.h"
#include "Preferences/PrefsPlugInHost.h"
#include "Preferences/PrefsSession.h"
#include "Preferences/PrefsShell.h"
#include "Utils/PLCurrentUserProvider.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace parley::test {

// One recorded call, a name plus its arguments; equality needs both to match, so whole recorded
// lists compare element by element.
struct Call {
    QString name;
    QVariantList args;
    bool operator==(const Call &other) const { return name == other.name && args == other.args; }
};

class RecordingPrefsSession final : public PrefsSession
{
public:
    bool isLoggedIn() const override { return loggedIn; }
    // Only the profile is recorded, not the pointer. nextTid is written through tid when one is
    // given, and the call reports failure exactly when nextTid is -1, so a test sets nextTid to -1
    // to make the send fail.
    bool setCPRF(const QVariantMap &profile, qint32 *tid) override
    {
        calls.append({QStringLiteral("setCPRF"), {profile}});
        if (tid)
            *tid = nextTid;
        return nextTid != -1;
    }
    // These calls go through record(), which returns true, so the code under test sees each of
    // them succeed.
    bool setMyNickName(const QString &nickName) override { return record("setMyNickName", {nickName}); }
    bool blockBuddy(const QString &buddyID) override { return record("blockBuddy", {buddyID}); }
    bool unblockBuddy(const QString &buddyID) override { return record("unblockBuddy", {buddyID}); }
    bool removeBuddyFlag(const QString &buddyID, const QString &flag) override
    {
        return record("removeBuddyFlag", {buddyID, flag});
    }
    bool showBuddy(const QString &buddyID) override { return record("showBuddy", {buddyID}); }
    // The interlock calls return nextTid as their transaction number; they never change it, so
    // consecutive calls return the same number.
    qint32 setOrchardInterlock(const QString &orchardID, const QString &password) override
    {
        record("setOrchardInterlock", {orchardID, password});
        return nextTid;
    }
    qint32 resetOrchardInterlock() override
    {
        record("resetOrchardInterlock", {});
        return nextTid;
    }
    qint32 setVelaInterlock(const QString &velaID, const QString &password) override
    {
        record("setVelaInterlock", {velaID, password});
        return nextTid;
    }
    qint32 resetVelaInterlock() override
    {
        record("resetVelaInterlock", {});
        return nextTid;
    }
    // No line: a request's answer is awaited nowhere.
    PLPendingRequests *awaitedReplies() const override { return nullptr; }

    // The calls of one name, in order.
    QList<QVariantList> callsOf(const char *name) const
    {
        QList<QVariantList> out;
        // Names compare as Latin-1 text; a name that was never recorded yields an empty list.
        for (const Call &c : calls)
            if (c.name == QLatin1String(name))
                out << c.args;
        return out;
    }

    // Public so a test can set them before acting. By default the session reports signed in, and
    // nextTid is not -1, so setCPRF succeeds.
    bool loggedIn = true;
    qint32 nextTid = 7;
    QList<Call> calls;

private:
    // Appends the call and returns true for the caller to pass on.
    bool record(const char *name, const QVariantList &args)
    {
        calls.append({QLatin1String(name), args});
        return true;
    }
};

class RecordingPrefsShell final : public PrefsShell
{
public:
    bool loginStatus() const override { return signedIn; }
    QString currentUserID() const override { return userID; }
    // Returns the stored pointer unchanged; it is null until a test sets facade, and the shell
    // does not own it.
    PrefsSession *session() override { return facade; }
    void terminateApplication() override { calls << QStringLiteral("terminateApplication"); }
    void showBuddyProfile(const PLBuddyPtr &buddy) override
    {
        // A null buddy is still recorded, as the name with an empty ID after the space.
        calls << QStringLiteral("showBuddyProfile ") + (buddy ? buddy->velaID() : QString());
    }
    void showMyProfileSettings() override { calls << QStringLiteral("showMyProfileSettings"); }
    void showVelaJoin(bool isVela) override { calls << QStringLiteral("showVelaJoin %1").arg(isVela); }
    void showVelaFindID(bool isVela) override { calls << QStringLiteral("showVelaFindID %1").arg(isVela); }
    // URLs go to their own list, separate from calls, so they can be checked alone.
    void openURL(const QUrl &url) override { urls << url; }

    // Defaults: signed out with an empty user ID.
    bool signedIn = false;
    QString userID;
    PrefsSession *facade = nullptr;
    QStringList calls;
    QList<QUrl> urls;
};

class RecordingPlugInHost final : public PrefsPlugInHost
{
public:
    // What the host answers about one plug-in ID; each answer is false unless a test sets it.
    struct Facts {
        bool enableAutoLaunch = false;
        bool installed = false;
        bool needUpdate = false;
        bool autoLaunch = false;
    };
    QList<QVariantMap> plugInList() const override { return entries; }
    // QMap::value returns a default-built Facts for an unknown ID, so a plug-in missing from facts
    // reads false on all four questions.
    bool isEnableAutoLaunchPlugIn(const QString &id) const override { return facts.value(id).enableAutoLaunch; }
    bool isInstalledPlugIn(const QString &id) const override { return facts.value(id).installed; }
    bool isNeedUpdatePlugIn(const QString &id) const override { return facts.value(id).needUpdate; }
    bool isAutoLaunchPlugIn(const QString &id) const override { return facts.value(id).autoLaunch; }
    void setPluginAutoLaunch(const QString &id, bool on) override
    {
        calls << QStringLiteral("setPluginAutoLaunch %1 %2").arg(id).arg(on);
    }
    void quitPlugin(const QString &id, const QString &key) override
    {
        calls << QStringLiteral("quitPlugin %1 %2").arg(id, key);
    }
    void removePlugIn(const QString &id) override { calls << QStringLiteral("removePlugIn ") + id; }
    bool updatePlugIn(const QString &id, bool notify) override
    {
        calls << QStringLiteral("updatePlugIn %1 %2").arg(id).arg(notify);
        // The update is reported as started every time.
        return true;
    }
    void showPlugInUpdater(const QString &id, bool execute) override
    {
        calls << QStringLiteral("showPlugInUpdater %1 %2").arg(id).arg(execute);
    }

    QList<QVariantMap> entries;
    QMap<QString, Facts> facts;
    QStringList calls;
};

class RecordingPalette final : public PrefsEmoticonPalette
{
public:
    // Each showing replaces the callback kept from the one before, and marks the palette loaded.
    void showEmoticonPalette(const QPoint &point, std::function<void(const QString &)> chosen) override
    {
        shownAt << point;
        mChosen = std::move(chosen);
        loaded = true;
    }
    bool isWindowLoaded() const override { return loaded; }
    // Closing clears loaded and counts closes, but keeps the callback, so choose() after close()
    // still reaches the last one shown.
    void close() override
    {
        loaded = false;
        ++closed;
    }
    // The user picks an emoticon in the palette shown last.
    void choose(const QString &token)
    {
        // Does nothing if the palette was never shown.
        if (mChosen)
            mChosen(token);
    }

    QList<QPoint> shownAt;
    bool loaded = false;
    int closed = 0;

private:
    std::function<void(const QString &)> mChosen;
};

struct FixedUser final : PLCurrentUserProvider {
    // Empty until a test sets it.
    QString id;
    QString currentUserID() const override { return id; }
};

} // namespace parley::test
