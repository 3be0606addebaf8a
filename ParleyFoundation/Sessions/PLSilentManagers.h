#pragma once

// The managers that answer while none is installed, and again once the
// program's are gone at shutdown, so that a late call (a sign-out after the
// windows closed) still finds an object. They keep nothing and answer
// "nothing there": no address, no port, no cookie, no file, no session.

#include "PLChatSessionManagerInterface.h"
#include "PLCookieManagerInterface.h"
#include "PLFileTransferManagerInterface.h"
#include "PLMailTransferManagerInterface.h"
#include "PLP2PSessionManagerInterface.h"

namespace parley {

class PLSilentManagers final : public PLP2PSessionManagerInterface,
                               public PLCookieManagerInterface,
                               public PLChatSessionManagerInterface,
                               public PLFileTransferManagerInterface,
                               public PLMailTransferManagerInterface
{
public:
    bool createConnectSession(const QVariantMap &) override { return false; }
    void reset() override {}
    QString myIP() override { return {}; }
    int p2pPortNo() override { return 0; }
    void setFileCookie(const QString &, const QString &) override {}
    void setSender(bool, const QString &) override {}
    void connectOfferSent(const QString &, const QString &, const QString &, const QString &) override {}
    QString p2pCookie() override { return {}; }
    QString ipForSession(const QString &) override { return {}; }
    int portForSession(const QString &) override { return 0; }
    QVariantMap fileInfoForCookie(const QString &) override { return {}; }
    bool isP2PSessionExist(const QString &) override { return false; }

    void setMyIP(const QString &) override {}
    void setCMN(const QString &) override {}
    void setProxyMode(int, const QString &, int) override {}
    void setSession(PLParleySession *) override {}
};

} // namespace parley
