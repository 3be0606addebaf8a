#pragma once

// The shell that answers while no program has installed its own, and again
// once the program's shell is gone at shutdown, so that a late call (a
// sign-out after the windows closed) still finds an object. It keeps
// nothing, not even the application flags: every question is answered "no".

#include "PLShellServices.h"

namespace parley {

class PLSilentShell : public PLShellServices
{
public:
    void setLoginOTP(const QString &) override {}
    bool isCloseApplication() const override { return false; }
    bool isLogoutApplication() const override { return false; }
    void setIsLogoutApplication(bool) override {}
    void changeStatusMainWindow(int) override {}
    void setNotiOnline(bool) override {}
    void goIdleFromServer() override {}
    void incMailCount() override {}
    void setMailCount(int) override {}
    void incMemoCount() override {}
    void setMemoCount(int) override {}
    void removeAddBuddyWidget(const QString &) override {}
    void showToasterWindow(const QString &, const QVariantMap &) override {}
    void readPreferences() override {}
    void bridgePageCall(const QString &, const QString &, const QString &, int) override {}
    void showCertFAQ() override {}
    void showInformationalAlert(const QString &, const QString &, const QString &) override {}
    void setCookie(const QString &, const QString &) override {}
    void clearOrButtonX() override {}
};

} // namespace parley
