/*
 * Runs the box's delegate on a private D-Bus with two notification centers, one for the box and
 * one acting as the messenger, so a test can post what the messenger would and check what the box
 * posts. The messenger records the listed notifications in heard, and BusMarks lets a test check
 * that every box post has reached it. SetUp must run before login, which posts the user info and
 * waits for an unread count of "0".
 */
#pragma once

// The box's application (its delegate and window) on a private bus, with this
// test playing the messenger: what the box posts is heard, alerts are answered
// from a script, and the store lives in a temporary support folder.

#include "Pigeonhole_AppDelegate.h"

#include "BusMarks.h"
#include "DistributedNotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"
#include "PrivateBus.h"
#include "ScriptedAlerts.h"
#include "TestSupport.h"
#include "UserDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pigeonhole::test {

namespace n = parley::notifications;
using parley::test::PrivateBus;
using parley::test::waitUntil;

class WindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without dbus-daemon the test is skipped rather than failed.
        if (!PrivateBus::available())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(dir.isValid());
        // Cleared so a value left by an earlier test does not carry over into this one.
        parley::UserDefaults::standardUserDefaults().removeObjectForKey(Pigeonhole_AppDelegate::kInitAlertSuppressKey);
        boxCenter = std::make_unique<parley::DistributedNotificationCenter>(bus.connect("box"));
        messenger = std::make_unique<parley::DistributedNotificationCenter>(bus.connect("messenger"));
        // The observers are added before the delegate exists, so its first posts are heard too.
        for (const char *name : {n::kPlugUserInfo, n::kUnreadMemoCount, n::kReadMemoDocument, n::kWriteMemoDocument,
                                 n::kConversationWindow, n::kOpenMessageBoxHelp, n::kOpenWebMemoBox,
                                 n::kOpenWebChatBox})
            messenger->addObserver(QLatin1String(name), [this](const parley::DistributedNotification &note) {
                heard.push_back(note);
            });
        marks = std::make_unique<parley::test::BusMarks>(*messenger);
        delegate = std::make_unique<Pigeonhole_AppDelegate>(*boxCenter, dir.filePath("Parley"));
        QObject::connect(delegate.get(), &Pigeonhole_AppDelegate::terminated, [this] { ++terminations; });
    }
    void TearDown() override
    {
        // marks holds a reference to messenger and is reset first; the delegate was given
        // *boxCenter, so it goes before that center.
        marks.reset();
        delegate.reset();
        boxCenter.reset();
        messenger.reset();
    }
    // A null object matches a notification of that name with any object.
    bool heardName(const char *name, const QString &object = {}) const
    {
        for (const auto &note : heard)
            if (note.name == QLatin1String(name) && (object.isNull() || note.object == object))
                return true;
        return false;
    }
    // Everything the box posted so far has been heard.
    bool heardAllTheBoxPosted() { return marks->heardAllPostedBefore(*boxCenter); }
    void login()
    {
        ASSERT_TRUE(parley::plugin::postLoginUserInfo("me@parley.test", *messenger));
        ASSERT_TRUE(waitUntil([&] { return heardName(n::kUnreadMemoCount, "0"); }));
    }

    PrivateBus bus;
    QTemporaryDir dir;
    parley::test::ScriptedAlerts alerts;
    std::unique_ptr<parley::DistributedNotificationCenter> boxCenter;
    std::unique_ptr<parley::DistributedNotificationCenter> messenger;
    std::unique_ptr<parley::test::BusMarks> marks;
    std::unique_ptr<Pigeonhole_AppDelegate> delegate;
    std::vector<parley::DistributedNotification> heard;
    int terminations = 0;
};

} // namespace pigeonhole::test
