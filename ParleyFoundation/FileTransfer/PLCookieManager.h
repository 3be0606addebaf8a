#pragma once

// Names file transfers: the file cookie names one offered file for its whole
// life, the P2P cookie one peer or relay connection. Both carry the signed-in
// user's member number and a number drawn at random from the system's
// cryptographic generator, not counted, so that one cookie tells a peer
// nothing of the next; a number is drawn again while the cookie it makes is
// among the last ones handed out. Each kind is handed out under its own lock.

#include "Sessions/PLCookieManagerInterface.h"
#include "Utils/PLRecentSet.h"

#include <QMutex>
#include <QString>
#include <functional>

namespace parley {

class PLCookieManager : public PLCookieManagerInterface
{
public:
    // A number from 0 to `top`, both included.
    using RandomSource = std::function<quint32(quint32 top)>;
    // Cookies of each kind remembered, so that no two of them are alike.
    static constexpr int kRemembered = 4096;

    // The process's instance; tests make their own.
    static PLCookieManager &sharedManager();
    PLCookieManager();
    PLCookieManager(const PLCookieManager &) = delete;
    PLCookieManager &operator=(const PLCookieManager &) = delete;

    // "<number>:<CMN>:<100..999>", the number from 0 to 2^31 - 1.
    QString fileTransferCookie();
    // "<CMN>:<number>", the number from 0 to 2^32 - 1.
    QString p2pCookie() override;
    void setCMN(const QString &cmn) override { mCMN = cmn; }
    const QString &cmn() const { return mCMN; }
    // Forgets the CMN (sign-out).
    void reset() override;
    // Where the numbers come from (tests); the system's generator by default.
    void setRandomSource(RandomSource source) { mRandom = std::move(source); }

    // The random part of a file cookie for a non-negative random number.
    static int randomPartFor(quint32 random);

private:
    quint32 draw(quint32 top) const;

    QMutex mP2PCookieLock;
    QMutex mFileCookieLock;
    QString mCMN;
    RandomSource mRandom;
    // The cookies handed out lately, of each kind.
    PLRecentSet<QString> mIssuedP2P{kRemembered};
    PLRecentSet<QString> mIssuedFiles{kRemembered};
};

} // namespace parley
