/*
 * Memo-window tests run against recording doubles: RecordingMemoServices logs each request the
 * windows make and answers either from its flags or by forwarding to a real session facade when
 * one is set. FixedUser pins the current user for PrefsManager. MemoWindowTest wires these to a
 * NotificationCenter of its own, a fresh settings file per run and, when a private bus runs, a
 * messenger and box pair whose box side appends every save request's userInfo to saved. SetUp
 * builds the bus parts before the MessageWindowManager, because the manager is handed the
 * messenger pointer, which stays null when there is no bus. receive() posts a memo to the center
 * as the session would.
 */
#pragma once

// The memo windows with recording doubles: services that record what the
// windows ask of the session and the shell, a notification center of their
// own, settings in a file of the test's, scripted alerts, and (when a private
// bus can be started) the message box's side of the bus, which records every
// "PLSaveMemoDocument".

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "BusMarks.h"
#include "DistributedNotificationCenter.h"
#include "Memo/MemoServices.h"
#include "Memo/MessageWindowController.h"
#include "Memo/MessageWindowManager.h"
#include "Memo/ReceiveMessageWindowController.h"
#include "Note/PLNote.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "PrivateBus.h"
#include "ScriptedAlerts.h"
#include "Sessions/PLParleySession.h"
#include "TestSupport.h"
#include "UserDefaults.h"
#include "Utils/PLCurrentUserProvider.h"
#include "Utils/ParleyStringAdditions.h"
#include "Utils/PrefsManager.h"

#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace memo::test {

using namespace parley;
using parley::test::PrivateBus;

// One recorded related-memo request. The defaulted == lets tests compare whole lists of these
// requests directly.
struct RelRequest {
    QString cookie;
    int lastSequence;
    int count;
    bool isSend;
    friend bool operator==(const RelRequest &, const RelRequest &) = default;
};

class RecordingMemoServices final : public MemoServices
{
public:
    // A copy of the note is kept first. Then the facade sends it when set; otherwise sendAnswer is
    // returned, so a test can script a failed send.
    bool sendNote(PLNote &note) override
    {
        notes.append(note);
        return facade ? facade->sendNote(&note) : sendAnswer;
    }
    bool requestRelMemo(const QString &cookie, int lastSequence, int count, bool isSend) override
    {
        // The request is recorded before it is forwarded, so it is logged even when the real
        // facade handles it.
        relRequests.append({cookie, lastSequence, count, isSend});
        return facade ? facade->requestRelMemo(true, cookie, lastSequence, count, isSend) : true;
    }
    bool getMemo(const QString &cookie) override
    {
        memoCookies.append(cookie);
        return facade ? facade->getMemo(QString(), cookie) : true;
    }
    // The facade's line, else one of the test's own (where the test sends
    // what the windows wait for).
    PLPendingRequests *awaitedReplies() override { return facade ? facade->awaitedReplies() : &line; }
    // This is the same ID that FixedUser returns and that SetUp gives PLMyInfoManager, so all
    // three parts agree on who "me" is.
    QString currentUserID() override { return QStringLiteral("me@parley.test"); }
    void incMemoCount() override { ++memoCount; }
    void showToaster(const QString &name, const QString &text, const QVariantMap &) override
    {
        toasters.append(name + QLatin1Char('|') + text);
    }
    void notifyDesktop(const QString &, const QString &description, const QVariantMap &) override
    {
        desktop.append(description);
    }
    void playMemoSound() override { ++sounds; }
    void openNotificationPreferences() override { ++preferencesOpened; }
    void reloadPreferences() override { ++preferencesReloaded; }
    void openUrl(const QString &url) override { urls.append(url); }
    QString bridgePageUrl() override { return QStringLiteral("http://portal.test/bridge.php"); }
    bool isQuitting() override { return quitting; }

    // Set: the session's requests go through this facade.
    PLParleySession *facade = nullptr;
    // Used only when no facade is set. Tests post the replies the windows wait for to this line.
    PLPendingRequests line;
    // The result of sendNote when no facade is set.
    bool sendAnswer = true;
    // Returned by isQuitting, so a test can make the windows behave as they do while the
    // application quits.
    bool quitting = false;
    QList<PLNote> notes;
    QList<RelRequest> relRequests;
    QStringList memoCookies;
    int memoCount = 0;
    QStringList toasters;
    QStringList desktop;
    int sounds = 0;
    int preferencesOpened = 0;
    int preferencesReloaded = 0;
    QStringList urls;
};

class FixedUser final : public PLCurrentUserProvider
{
public:
    QString currentUserID() const override { return QStringLiteral("me@parley.test"); }
};

class MemoWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The buddy and own-info singletons outlive test cases, so each test resets them and gives
        // them a fixed login ID, name and allow_buddy_only value.
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().setLoginID(QStringLiteral("me@parley.test"));
        PLMyInfoManager::sharedManager().setName(QStringLiteral("Me"));
        PLMyInfoManager::sharedManager().setProfileValue(QStringLiteral("N"), QStringLiteral("allow_buddy_only"));
        PrefsManager::setCurrentUserProvider(&user);
        // Empties the current user's dictionary in the shared defaults, so preferences set by an
        // earlier test do not leak into this one.
        UserDefaults::standardUserDefaults().setUserDictionary(user.currentUserID(), {});
        // Memos open a window by default; tests change this through setShowMemoType.
        setShowMemoType(1);
        // gRun numbers each run, so the settings file and the bus connection names differ from
        // test to test. Removing the file first means the defaults start empty.
        const QString file = QDir(parley::test::isolatedHome()).filePath(QStringLiteral("memo-%1.plist").arg(++gRun));
        QFile::remove(file);
        defaults = std::make_unique<UserDefaults>(file);
        // Without a private bus, bus, messenger and box all stay null: busReady then reports
        // false, and the manager gets a null messenger.
        if (PrivateBus::available()) {
            bus = std::make_unique<PrivateBus>();
            if (bus->isRunning()) {
                messenger = std::make_unique<DistributedNotificationCenter>(
                    bus->connect(QStringLiteral("messenger-%1").arg(gRun)));
                box = std::make_unique<DistributedNotificationCenter>(bus->connect(QStringLiteral("box-%1").arg(gRun)));
                // Each save-memo notification that reaches the box appends its userInfo to saved,
                // which waitForSaved polls.
                box->addObserver(QLatin1String(notifications::kSaveMemoDocument),
                                 [this](const DistributedNotification &n) { saved.append(n.userInfo); });
            }
        }
        // The manager is built last, after the services, center, messenger and defaults it is
        // given. It holds references to them, so they must outlive it.
        manager = std::make_unique<MessageWindowManager>(services, center, messenger.get(), *defaults);
    }
    void TearDown() override
    {
        // The manager is destroyed first, while the user provider and singletons it may still
        // touch are in place.
        manager.reset();
        PrefsManager::setCurrentUserProvider(nullptr);
        PLBuddyManager::sharedManager().reset();
        PLMyInfoManager::sharedManager().setLoginID(QString());
        // Handles events still queued from this test before the next test starts.
        parley::test::runPostedEvents();
    }

    static void setShowMemoType(int type) { PrefsManager::setNoti_IsShowMemoType(type); }

    // Creates group "1", named Friends, only if it is missing, then a buddy under the given cmn
    // with the given ID and name, and adds that buddy to the group.
    void addBuddy(const char *cmn, const char *id, const char *name)
    {
        PLBuddyManager &buddies = PLBuddyManager::sharedManager();
        if (!buddies.groupForID(QStringLiteral("1")))
            buddies.createGroupForID(QStringLiteral("1"))->setGroupName(QStringLiteral("Friends"));
        const PLBuddyPtr b = buddies.createBuddyForCMN(QLatin1String(cmn));
        b->setVelaID(QLatin1String(id));
        b->setName(QString::fromUtf8(name));
        b->setBuddyFlags(QStringLiteral("1100"));
        buddies.addBuddy(QLatin1String(cmn), QStringLiteral("1"));
    }

    // A received memo as the session posts it.
    static QVariantMap memo(const QString &cookie, const QString &from = QStringLiteral("ann@parley.test"),
                            const QString &text = QStringLiteral("Lunch at noon?"))
    {
        // The fields mirror an IMSG as the session posts it. The title is the first 20 characters
        // of the text, and the message is Parley-encoded, so the windows decode it as they would
        // real traffic. The default text, "Lunch at noon?", is 14 characters, so it is kept whole.
        return {{QStringLiteral("command"), QStringLiteral("IMSG")},
                {QStringLiteral("from"), from},
                {QStringLiteral("ref"), QStringLiteral("me@parley.test;bob@parley.test")},
                {QStringLiteral("date"), QStringLiteral("20240301120000")},
                {QStringLiteral("title"), text.left(20)},
                {QStringLiteral("uuid"), QStringLiteral("uuid-") + cookie},
                {QStringLiteral("message"), stringByParleyEncoding(text)},
                {QStringLiteral("cookie"), cookie}};
    }

    void receive(const QVariantMap &info) { center.post(QLatin1String(notifications::kMessageReceived), nullptr, info); }

    bool busReady() const { return box != nullptr; }
    // The records filed so far, once the bus has carried `count` of them.
    bool waitForSaved(int count) { return parley::test::waitUntil([&] { return saved.size() >= count; }); }

    // Shared by every test in the process; SetUp increments it once per run.
    static inline int gRun = 0;
    FixedUser user;
    RecordingMemoServices services;
    NotificationCenter center;
    parley::test::ScriptedAlerts alerts;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<DistributedNotificationCenter> messenger;
    std::unique_ptr<DistributedNotificationCenter> box;
    QList<QVariantMap> saved;
    std::unique_ptr<MessageWindowManager> manager;
};

} // namespace memo::test
