/*
 * Answers MessengerHost by asking AppController. The session and main window come straight from
 * it, buddy-data state from its sign-in flow, and the quit state from its lifecycle. Only the
 * controller reference is stored.
 */
#include "AppMessengerHost.h"

#include "Shell/App/AppController.h"

namespace parley::shell {

PLParleySession *AppMessengerHost::session() { return mController.session(); }

MainWindow *AppMessengerHost::window() { return mController.window(); }

bool AppMessengerHost::isBuddyDataReceived() { return mController.signInFlow().isBuddyDataReceived(); }

void AppMessengerHost::buddyDataReceived() { mController.signInFlow().buddyDataReceived(); }

bool AppMessengerHost::isQuitting() { return mController.lifecycle().isQuitting(); }

} // namespace parley::shell
