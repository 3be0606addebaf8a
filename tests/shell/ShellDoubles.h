#pragma once

// Test doubles of the application controller's collaborators: a facade that
// records every call, a scheduler that runs delays on request, a
// connectivity test whose answer the test sets, and recording windows.

#include "ManualScheduler.h"
#include "Shell/Windows/ChatDocument.h"
#include "Shell/SignIn/AccountSession.h"
#include "Shell/SignIn/ConnectivityTest.h"
#include "Shell/Windows/AnimiconManager.h"
#include "Shell/Windows/BridgePage.h"
#include "Shell/Windows/BuddyListDataSource.h"
#include "Shell/Windows/BuddyListManager.h"
#include "Shell/Windows/BuddyRequestController.h"
#include "Shell/Windows/ChatManager.h"
#include "Shell/Windows/DesktopNotices.h"
#include "Shell/Windows/DockManager.h"
#include "Shell/Windows/KCStatusView.h"
#include "Shell/Windows/MessageWindowManager.h"
#include "Shell/Windows/PlugInManager.h"
#include "Shell/Windows/PrefsController.h"
#include "Shell/Windows/SessionManagerWindow.h"
#include "Shell/Windows/ShellWindows.h"
#include "Shell/Windows/ToasterManager.h"
#include "Shell/Windows/TransferController.h"
#include "Shell/Windows/UpdateManager.h"

#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>

namespace parley::shell::test {

class RecordingAccountSession final : public AccountSession
{
public:
    struct Login {
        QString userID;
        QString password;
        QVariantMap options;
    };

    bool loginWithUserID(const QString &userID, const QString &password, const QVariantMap &options) override
    {
        logins.append({userID, password, options});
        calls << QStringLiteral("login %1").arg(userID);
        if (loginAnswers.empty())
            return true;
        const bool answer = loginAnswers.front();
        loginAnswers.pop_front();
        return answer;
    }
    bool stopLogin() override
    {
        calls << QStringLiteral("stopLogin");
        return true;
    }
    bool logout(bool postNotification) override
    {
        calls << QStringLiteral("logout %1").arg(postNotification ? 1 : 0);
        const bool was = loggedIn;
        loggedIn = false;
        return was;
    }
    bool isLoggedIn() const override { return loggedIn; }
    void setIsAvailablePONG(bool flag) override { calls << QStringLiteral("pong %1").arg(flag ? 1 : 0); }
    bool setProxyMode(int mode, const QString &serverIP, int portNo, const QString &, const QString &) override
    {
        calls << QStringLiteral("proxy %1 %2 %3").arg(mode).arg(serverIP).arg(portNo);
        return true;
    }
    bool setMyStatus(int status) override
    {
        calls << QStringLiteral("status %1").arg(status);
        return true;
    }
    bool setOTP(const QString &otp) override
    {
        calls << QStringLiteral("otp %1").arg(otp);
        return true;
    }
    bool sendLOPT() override
    {
        calls << QStringLiteral("lopt");
        return true;
    }
    bool getMemo(const QString &cookie) override
    {
        calls << QStringLiteral("getMemo %1").arg(cookie);
        return true;
    }
    bool isSignInSession(const void *sender) const override { return sender && sender == signInSession; }
    PLParleySession *facade() override { return nullptr; }

    // The calls whose text starts with `prefix`.
    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList out;
        for (const QString &c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }

    QList<Login> logins;
    QStringList calls;
    std::deque<bool> loginAnswers;
    bool loggedIn = false;
    const void *signInSession = nullptr;
};

using parley::test::ManualScheduler;

class FakeConnectivity final : public ConnectivityTest
{
public:
    void checkNetworkStatus() override { ++checks; }
    bool isDPLMode() const override { return dplMode; }
    bool isAwaitingRoute() const override { return awaitingRoute; }
    void notifyWhenAnswered(QObject *context, std::function<void()> answered) override
    {
        if (!awaitingRoute) {
            answered();
            return;
        }
        waiters.append({context, std::move(answered)});
    }
    // The test answers: every waiter whose context lives hears it.
    void answer()
    {
        awaitingRoute = false;
        const auto all = std::exchange(waiters, {});
        for (const auto &[context, answered] : all)
            if (context)
                answered();
    }
    int checks = 0;
    bool dplMode = false;
    bool awaitingRoute = false;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiters;
};

// Recording windows, installed in their own registry (`registry`, which
// the test hands to the controller) for their lifetime; every call is one
// line of `calls`, prefixed by the window ("chat reset", "transfer reset").
class RecordingWindows
{
public:
    RecordingWindows();
    ~RecordingWindows();
    RecordingWindows(const RecordingWindows &) = delete;
    RecordingWindows &operator=(const RecordingWindows &) = delete;

    int count(const QString &line) const { return int(calls.count(line)); }

    // The registry the recording windows are installed in; the controller
    // installs its own notices there too.
    ShellWindows registry;
    QStringList calls;
    // What the chat manager reports as open.
    QList<ChatDocument *> visibleChats;
    // Windows the notice manager owns.
    QList<const QWidget *> toastWindows;
    // Installs a buddy-list data source (else the controller stands in for
    // it); `listBuilt` is told when the list is built after a sign-in.
    void useDataSource(std::function<void()> listBuilt = {});

private:
    struct DataSource;
    struct Chats;
    struct Transfer;
    struct Toaster;
    struct PlugIns;
    struct Dock;
    struct Bridge;
    struct Updates;
    struct Prefs;
    std::unique_ptr<DataSource> mDataSource;
    std::unique_ptr<Chats> mChats;
    std::unique_ptr<Transfer> mTransfer;
    std::unique_ptr<Toaster> mToaster;
    std::unique_ptr<PlugIns> mPlugIns;
    std::unique_ptr<Dock> mDock;
    std::unique_ptr<Bridge> mBridge;
    std::unique_ptr<Updates> mUpdates;
    std::unique_ptr<Prefs> mPrefs;
};

// Records the bus signals it is connected to.
class DBusSignalRecorder : public QObject
{
    Q_OBJECT
public:
    QList<QDBusMessage> messages;
public Q_SLOTS:
    void record(const QDBusMessage &message) { messages.append(message); }
};

} // namespace parley::shell::test
