#include "AppMessengerHost.h"

#include "Shell/App/AppController.h"

namespace parley::shell {

PLParleySession *AppMessengerHost::session() { return mController.session(); }

MainWindow *AppMessengerHost::window() { return mController.window(); }

bool AppMessengerHost::isBuddyDataReceived() { return mController.mIsBuddyDataReceived(); }

void AppMessengerHost::buddyDataReceived() { mController.buddyDataReceived(); }

} // namespace parley::shell
