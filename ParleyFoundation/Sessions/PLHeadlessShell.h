#pragma once

// The shell of a program without windows (parley-headless, which may run for
// hours): the silent shell, but keeping the logout flag, which the account
// session reads back. It keeps nothing else, however many calls come.

#include "PLSilentShell.h"

#include <atomic>

namespace parley {

class PLHeadlessShell final : public PLSilentShell
{
public:
    bool isLogoutApplication() const override { return mIsLogoutApplication.load(); }
    void setIsLogoutApplication(bool flag) override { mIsLogoutApplication.store(flag); }

private:
    std::atomic<bool> mIsLogoutApplication{false};
};

} // namespace parley
