#pragma once

// The shell of a program without windows (parley-headless, which may run for
// hours): it keeps the application's two flags, which the account session
// reads back, and lets every other call pass. Unlike the recording stand-in
// of the tests it keeps nothing else, however many calls come.

#include "PLShellServices.h"

#include <atomic>

namespace parley {

class PLHeadlessShell final : public PLShellServices
{
public:
    void setLoginOTP(const QString &) override {}
    bool isCloseApplication() const override { return false; }
    bool isLogoutApplication() const override { return mIsLogoutApplication.load(); }
    void setIsLogoutApplication(bool flag) override { mIsLogoutApplication.store(flag); }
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

private:
    std::atomic<bool> mIsLogoutApplication{false};
};

} // namespace parley
