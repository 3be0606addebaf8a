/*
 * Forwards each account call to the PLParleySession that the constructor creates and this object
 * owns. Most methods pass their arguments and results straight through. getMemo supplies an empty
 * first argument, and isSignInSession compares a notification's sender, by address, with the
 * facade's dispatch and notification sessions.
 */
#include "FacadeAccountSession.h"

#include "Sessions/PLDPLSession.h"
#include "Sessions/PLDPSession.h"
#include "Sessions/PLParleySession.h"

namespace parley::shell {

FacadeAccountSession::FacadeAccountSession() : mFacade(std::make_unique<PLParleySession>()) {}

FacadeAccountSession::~FacadeAccountSession() = default;

bool FacadeAccountSession::loginWithUserID(const QString &userID, const QString &password, const QVariantMap &options)
{
    return mFacade->loginWithUserID(userID, password, options);
}

bool FacadeAccountSession::stopLogin() { return mFacade->stopLogin(); }

bool FacadeAccountSession::logout(bool postNotification) { return mFacade->logout(postNotification); }

bool FacadeAccountSession::isLoggedIn() const { return mFacade->isLoggedIn(); }

void FacadeAccountSession::setIsAvailablePONG(bool flag) { mFacade->setIsAvailablePONG(flag); }

bool FacadeAccountSession::setProxyMode(int mode, const QString &serverIP, int portNo, const QString &userID,
                                        const QString &password)
{
    return mFacade->setProxyMode(mode, serverIP, portNo, userID, password);
}

bool FacadeAccountSession::setMyStatus(int status) { return mFacade->setMyStatus(status); }

bool FacadeAccountSession::setOTP(const QString &otp) { return mFacade->setOTP(otp); }

bool FacadeAccountSession::sendLOPT() { return mFacade->sendLOPT(); }

// Only the cookie comes from the caller; the facade's first argument is passed as an empty string.
bool FacadeAccountSession::getMemo(const QString &cookie) { return mFacade->getMemo(QString(), cookie); }

bool FacadeAccountSession::isSignInSession(const void *sender) const
{
    // A notification without a sender never counts as the sign-in's, and a session the facade
    // returns as null matches nothing.
    if (!sender)
        return false;
    // Compared as the objects that post: a session posts with itself as sender.
    const PLSession *dispatch = mFacade->mDPLSession();
    const PLSession *notification = mFacade->mDPSession();
    return (dispatch && sender == static_cast<const void *>(dispatch))
        || (notification && sender == static_cast<const void *>(notification));
}

} // namespace parley::shell
