/*
 * Declares the AccountSession that forwards to a PLParleySession it creates and holds in a
 * unique_ptr, so the facade is destroyed with this object.
 */
#pragma once

// The real account session: one PLParleySession owned here.

#include "AccountSession.h"

#include <memory>

namespace parley::shell {

class FacadeAccountSession final : public AccountSession
{
public:
    FacadeAccountSession();
    ~FacadeAccountSession() override;

    bool loginWithUserID(const QString &userID, const QString &password, const QVariantMap &options) override;
    bool stopLogin() override;
    bool logout(bool postNotification) override;
    bool isLoggedIn() const override;
    void setIsAvailablePONG(bool flag) override;
    bool setProxyMode(int mode, const QString &serverIP, int portNo, const QString &userID,
                      const QString &password) override;
    bool setMyStatus(int status) override;
    bool setOTP(const QString &otp) override;
    bool sendLOPT() override;
    bool getMemo(const QString &cookie) override;
    bool isSignInSession(const void *sender) const override;
    // Hands out the owned facade without giving up ownership; the pointer must not outlive this
    // session.
    PLParleySession *facade() override { return mFacade.get(); }

private:
    std::unique_ptr<PLParleySession> mFacade;
};

} // namespace parley::shell
