#pragma once

// What the windows ask of the running messenger itself: its session facade,
// its main window and whether the buddy list has arrived. Given to a window
// where the program is assembled; the application's is AppMessengerHost, a
// test may give its own. Main thread only.

class QWidget;

namespace parley {

class PLParleySession;

namespace shell {

class MainWindow;

class MessengerHost
{
public:
    virtual ~MessengerHost() = default;
    // The session facade; null before start-up and after shutdown.
    virtual PLParleySession *session() = 0;
    // The main window; null where there is none (a test without one).
    virtual MainWindow *window() = 0;
    // The buddy list of this sign-in has arrived.
    virtual bool isBuddyDataReceived() = 0;
    // Tells the messenger the buddy list has arrived.
    virtual void buddyDataReceived() = 0;
    // The messenger is quitting: its windows are gone, and nothing is asked
    // or alerted any more.
    virtual bool isQuitting() { return false; }
};

} // namespace shell
} // namespace parley
