/*
 * Stands in for the transfer manager and the shell pieces the transfer window talks to.
 * FakeTransferManager keeps one record per cookie, logs each call in calls, and for reject and
 * cancel marks the record done (and cancelled) and posts the matching notification, with the
 * cookie and itself as sender, on the center it was given. RecordingLines and RecordingPrefs log
 * what the window asks of them as strings a test can compare. TransferWorld sets English texts,
 * one buddy and the user's own login, and a zero completion delay, and puts Korean and the
 * standard delay back on destruction.
 */
#pragma once

// A transfer manager of the tests' own: records per cookie, answers that
// change them and post what the real manager posts, on a notification
// center of the test; the chat lines the window writes; a preferences
// window that records what it is asked.

#include "Transfer/TransferChatLines.h"
#include "Transfer/TransferController.h"
#include "Transfer/TransferFilePort.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "Shell/Windows/PrefsController.h"
#include "Shell/Windows/ShellWindows.h"
#include "UserDefaults.h"
#include "Utils/KCUtilities.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>
#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace transfer::test {

using namespace parley;
namespace nn = parley::notifications;

class FakeTransferManager : public TransferFilePort
{
public:
    // Keeps a reference, so the center must outlive the manager.
    explicit FakeTransferManager(NotificationCenter &center) : mCenter(center) {}

    // A record for a file offered by (`download`) or to the peer.
    void addFile(const QString &cookie, const QString &name, qint64 size, bool download,
                 const QString &peer = QStringLiteral("b1@parley.test"), const QString &room = QStringLiteral("K"))
    {
        // A fresh record: nothing moved, zero percent, not done, not cancelled, not mail, with a
        // path built from the name.
        records.insert(cookie, {{"fileCookie", cookie},
                                {"fileName", name},
                                {"fileSize", size},
                                {"targetID", peer},
                                {"chatSessionKey", room},
                                {"ioIndex", qint64(0)},
                                {"transPercent", 0.0f},
                                {"isDone", false},
                                {"isCancelled", false},
                                {"isDownload", download},
                                {"filePath", "/downloads/" + name},
                                {"isMail", false}});
    }
    // Uses operator[], so an unknown cookie gets a new record holding only this key;
    // setFileInfoFlag instead ignores unknown cookies.
    void set(const QString &cookie, const char *key, const QVariant &value) { records[cookie].insert(key, value); }
    // The manager itself is the sender, so observers filtering by sender see it.
    void post(const char *name, const QVariantMap &userInfo) { mCenter.post(QLatin1String(name), this, userInfo); }
    void post(const char *name, const QString &cookie) { post(name, {{"fileCookie", cookie}}); }

    QVariantMap fileInfoForCookie(const QString &cookie) override
    {
        // Notes any read away from the application thread; atomic because the flag can be set on
        // another thread while the test reads it.
        if (QThread::currentThread() != qApp->thread())
            readOffMainThread = true;
        return records.value(cookie);
    }
    void setFileInfoFlag(const QString &cookie, const QString &key, bool value) override
    {
        if (records.contains(cookie))
            records[cookie].insert(key, value);
    }
    bool acceptDownloadFor(const QString &cookie) override
    {
        calls << "accept " + cookie;
        return true;
    }
    // Marks the record done and posts the rejection, as the window would see from a real refusal.
    bool rejectDownloadFor(const QString &cookie) override
    {
        calls << "reject " + cookie;
        set(cookie, "isDone", true);
        post(nn::kFileDownloadRejected, cookie);
        return true;
    }
    // Marks the record both done and cancelled before posting, so an observer reading it sees the
    // final state.
    bool cancelDownloadFor(const QString &cookie) override
    {
        calls << "cancelDownload " + cookie;
        set(cookie, "isDone", true);
        set(cookie, "isCancelled", true);
        post(nn::kFileDownloadCancelled, cookie);
        return true;
    }
    bool cancelUploadFor(const QString &cookie) override
    {
        calls << "cancelUpload " + cookie;
        set(cookie, "isDone", true);
        set(cookie, "isCancelled", true);
        // Set before the post, so a test waiting on the flag knows the record is already updated.
        uploadCancelled = true;
        post(nn::kFileUploadCancelled, cookie);
        return true;
    }
    bool receiveMailFor(const QString &cookie) override
    {
        calls << "receiveMail " + cookie;
        return true;
    }
    // Logs the call but answers false, so tests can drive the window's path for a mail send that
    // fails.
    bool sendMailFor(const QString &cookie) override
    {
        calls << "sendMail " + cookie;
        return false;
    }
    // An unknown cookie gives an empty record, whose isMail reads false.
    bool checkMailForCookie(const QString &cookie) override { return records.value(cookie).value("isMail").toBool(); }
    bool removeFileInfoForCookie(const QString &cookie) override
    {
        calls << "remove " + cookie;
        // True only when a record for the cookie existed.
        return records.remove(cookie) > 0;
    }

    QHash<QString, QVariantMap> records;
    QStringList calls;
    std::atomic<bool> uploadCancelled{false};
    std::atomic<bool> readOffMainThread{false};

private:
    NotificationCenter &mCenter;
};

class RecordingLines : public TransferChatLines
{
public:
    void addFileInfoMessage(const QString &key, const QString &format, int kind, const QString &buddyID) override
    {
        // Key and kind fill %1 and %2 first, then format and buddy id fill %3 and %4 in one call.
        lines << QStringLiteral("format %1 %2 %3 %4").arg(key).arg(kind).arg(format, buddyID);
    }
    void addFileMessage(const QString &key, const QString &text, int kind) override
    {
        // The text is appended rather than substituted, so a percent sign in it stays as it is.
        lines << QStringLiteral("message %1 %2 ").arg(key).arg(kind) + text;
    }
    void addFileInfo(const QString &key, const QString &text, int kind) override
    {
        lines << QStringLiteral("file %1 %2 ").arg(key).arg(kind) + text;
    }
    QStringList lines;
};

class RecordingPrefs : public shell::PrefsController
{
public:
    // Installed in `windows` for its lifetime.
    explicit RecordingPrefs(shell::ShellWindows &windows) : mWindows(windows) { mWindows.setPrefsController(this); }
    // Unregisters on destruction, so the windows hold no pointer to a destroyed controller.
    ~RecordingPrefs() override { mWindows.setPrefsController(nullptr); }
    void showWindow() override { calls << "show"; }
    bool isWindowVisible() override { return false; }
    void close() override {}
    void setUserID(const QString &userID) override { calls << "user " + userID; }
    void readPreferences() override {}
    void showVelaComPane() override { calls << "link pane"; }
    QStringList calls;

private:
    shell::ShellWindows &mWindows;
};

// The user and one buddy "b1@parley.test" named "Kim", English texts.
class TransferWorld
{
public:
    TransferWorld()
    {
        UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("en")},
                                                       QLatin1String(kAppleLanguagesKey));
        // Starts from an empty buddy list, so a buddy from an earlier test cannot answer for this
        // one.
        PLBuddyManager::sharedManager().reset();
        PLBuddyPtr b = PLBuddyManager::sharedManager().createBuddyForCMN(QStringLiteral("200001"));
        b->setVelaID(QStringLiteral("b1@parley.test"));
        b->setName(QStringLiteral("Kim"));
        b->setBuddyFlags(QStringLiteral("1100"));
        PLMyInfoManager &me = PLMyInfoManager::sharedManager();
        me.setLoginID(QStringLiteral("me@parley.test"));
        me.setVelaID(QStringLiteral("me"));
        // Not global mode, so rows are built with their mail button.
        me.setGlobalMode(false);
        // A zero delay lets a finished row show its date on the next turn of the event loop.
        TransferProgressView::setCompletionDelay(0);
    }
    ~TransferWorld()
    {
        // Restores the shared state the constructor changed, for tests that run after.
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().setVelaID(QString());
        TransferProgressView::setCompletionDelay(TransferProgressView::kCompletionDelayMs);
        UserDefaults::standardUserDefaults().setObject(QStringList{QStringLiteral("ko")},
                                                       QLatin1String(kAppleLanguagesKey));
    }
};

} // namespace transfer::test
