#pragma once

// The messenger as the windows see it, answered by the application
// controller.

#include "Shell/Windows/MessengerHost.h"

namespace parley::shell {

class AppController;

class AppMessengerHost final : public MessengerHost
{
public:
    // Not owned; it outlives this object.
    explicit AppMessengerHost(AppController &controller) : mController(controller) {}

    PLParleySession *session() override;
    MainWindow *window() override;
    bool isBuddyDataReceived() override;
    void buddyDataReceived() override;
    bool isQuitting() override;

private:
    AppController &mController;
};

} // namespace parley::shell
