#pragma once

// One messenger per desktop session: the running copy owns the bus name
// "org.parley.Messenger" (taken by the application controller) and answers
// ShowMainWindow at "/org/parley/Messenger" (interface
// "org.parley.Messenger1"); a second launch that finds the name taken asks
// it to show its main window instead of starting another copy. A launch for
// an account (--user) asks with ShowMainWindowFor(account), so the running
// copy can say which account it runs. Both answer a string: empty when the
// window was shown, kAskingToQuit when the running copy is asking whether
// to quit (and brought that question forward instead); a copy that answers
// nothing showed its window.

#include <QDBusConnection>
#include <QObject>

#include <functional>
#include <optional>

namespace parley::shell {

class MessengerInstance final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.parley.Messenger1")

public:
    static constexpr char kBusName[] = "org.parley.Messenger";
    static constexpr char kPath[] = "/org/parley/Messenger";
    static constexpr char kInterface[] = "org.parley.Messenger1";
    static constexpr char kAskingToQuit[] = "asking-to-quit";

    // What the running copy did for a second launch.
    enum class Answer {
        Shown,        // its main window came forward
        AskingToQuit, // it is asking whether to quit: that question came forward
    };

    // Answers the two calls on `bus` with `showMainWindow` while it lives;
    // the account asked for is null for ShowMainWindow.
    MessengerInstance(const QDBusConnection &bus, std::function<Answer(const QString &userID)> showMainWindow);
    ~MessengerInstance() override;

    // When another copy owns the bus name: asks it to show its main window
    // (for `userID` when one is given) and says what it did (this launch
    // then ends). Nothing when no copy runs.
    static std::optional<Answer> showRunningCopy(const QDBusConnection &bus, const QString &userID = {});

public Q_SLOTS:
    Q_SCRIPTABLE QString ShowMainWindow();
    Q_SCRIPTABLE QString ShowMainWindowFor(const QString &userID);

private:
    QDBusConnection mBus;
    std::function<Answer(const QString &)> mShowMainWindow;
    bool mRegistered = false;
};

} // namespace parley::shell
