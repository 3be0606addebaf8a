/*
 * Forwards each buddy request to the session facade that mFacade returns at the time of the call.
 * When the function is empty or returns null, nothing is sent and the call answers false.
 * Otherwise the answer is the facade's own result.
 */
#include "FacadeBuddySession.h"

#include "Sessions/PLParleySession.h"

namespace parley {

FacadeBuddySession::FacadeBuddySession(std::function<PLParleySession *()> facade) : mFacade(std::move(facade)) {}

bool FacadeBuddySession::isLoggedIn() const
{
    // The facade is fetched anew on every call and never cached, so a facade that is replaced or
    // removed is seen at once.
    PLParleySession *s = mFacade ? mFacade() : nullptr;
    return s && s->isLoggedIn();
}

// The macro is a whole function body: it declares s and returns, so each use stands alone in its
// own method. The forwarded call is short-circuited when s is null.
#define PL_FORWARD(call)                                                                                           \
    PLParleySession *s = mFacade ? mFacade() : nullptr;                                                            \
    return s && s->call

// With no facade, blockBuddy("x") finds s null and returns false, and the facade is never called.
bool FacadeBuddySession::blockBuddy(const QString &velaID) { PL_FORWARD(blockBuddy(velaID)); }
bool FacadeBuddySession::unblockBuddy(const QString &velaID) { PL_FORWARD(unblockBuddy(velaID)); }
bool FacadeBuddySession::removeBuddyFlag(const QString &velaID, const QString &flag)
{
    PL_FORWARD(removeBuddyFlag(velaID, flag));
}
bool FacadeBuddySession::removeBuddies(const QVariantList &records) { PL_FORWARD(removeBuddies(records)); }
bool FacadeBuddySession::moveBuddies(const QVariantList &records) { PL_FORWARD(moveBuddies(records)); }
bool FacadeBuddySession::copyBuddies(const QVariantList &records) { PL_FORWARD(copyBuddies(records)); }
bool FacadeBuddySession::addGroup(const QString &name) { PL_FORWARD(addGroup(name)); }
bool FacadeBuddySession::renameGroup(const QString &groupID, const QString &name)
{
    PL_FORWARD(renameGroup(groupID, name));
}
bool FacadeBuddySession::removeGroup(const QString &groupID) { PL_FORWARD(removeGroup(groupID)); }
bool FacadeBuddySession::requestAddBuddy(const QString &fullID, const QString &groupID, const QString &message)
{
    PL_FORWARD(requestAddBuddy(fullID, groupID, message));
}
bool FacadeBuddySession::acceptAddBuddy(const QString &velaID, const QString &buddyCMN, const QString &groupID)
{
    PL_FORWARD(acceptAddBuddy(velaID, buddyCMN, groupID));
}
bool FacadeBuddySession::rejectAddBuddy(const QString &velaID, const QString &buddyCMN)
{
    // Both IDs go to the facade unchanged; like every forwarded call, the answer is false without
    // a facade.
    PL_FORWARD(rejectAddBuddy(velaID, buddyCMN));
}

#undef PL_FORWARD

} // namespace parley
