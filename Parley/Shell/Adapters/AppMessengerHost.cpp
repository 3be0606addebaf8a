#include "AppMessengerHost.h"

#include "Shell/App/AppController.h"

namespace parley::shell {

PLParleySession *AppMessengerHost::session() { return mController.session(); }

MainWindow *AppMessengerHost::window() { return mController.window(); }

bool AppMessengerHost::isBuddyDataReceived() { return mController.signInFlow().isBuddyDataReceived(); }

void AppMessengerHost::buddyDataReceived() { mController.signInFlow().buddyDataReceived(); }

bool AppMessengerHost::isQuitting() { return mController.lifecycle().isQuitting(); }

// The power notifications (PLSystemPowerNotificationManager) reach the
// lifecycle first: the rooms end within its handling of the sleep.
bool AppMessengerHost::isAsleep()
{
    const ConnectionLifecycle::State state = mController.lifecycle().state();
    return state == ConnectionLifecycle::State::Asleep || state == ConnectionLifecycle::State::Waking;
}

} // namespace parley::shell
