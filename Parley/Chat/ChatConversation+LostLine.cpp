#include "ChatConversation.h"

#include "ChatRoomServices.h"
#include "ChatText.h"

#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Utils/PLPeerText.h"
#include "Utils/PrefsManager.h"

namespace parley {

void ChatConversation::keepAtLostLine(const QString &account, bool textTyped, Ending ending)
{
    const bool keptBefore = mKept != Kept::No;
    // The choice of the account signed in now, whose line went.
    mKeptSaveChoice = PrefsManager::msg_saveChatType();
    mKeptForAccount = account;
    mKeptWithText = textTyped;
    mKept = Kept::WaitingForAccount;
    mIsSessionDisconnected = true;
    mIsReopening = false;
    mIsJoined = false;
    if (keptBefore) {
        // Given no room since: no chat ended now, and its partners stay.
        updateAbsentBuddyStatusView();
        mView.refreshMembers();
        return;
    }
    // Kept again, the chat that ended is the first one: it says why.
    mKeptEnding = ending;
    noteMembers();
    mKeptPartners = partnersOfLostRoom();
    addSystemText(ChatText::localized(ending == Ending::Sleep ? "ChatEndedAtSleep" : "ChatEndedAtLostLine"));
    // The lost room's log is filed as when its window closed with the
    // line; what is said from now on is the next chat's.
    windowWillCloseWithoutAsking();
    startNewLog();
    // As after a room the server closed: the window waits for a partner,
    // and the buddy list's Chat with that partner finds it again.
    if (!mKeptPartners.isEmpty()) {
        mLastBuddyID = mKeptPartners.first();
        if (!mKeptPartners.contains(mSelectedBuddyID))
            mSelectedBuddyID = mLastBuddyID;
    }
    updateAbsentBuddyStatusView();
    mView.refreshMembers();
}

void ChatConversation::accountSignedIn(const QString &account)
{
    if (mKept != Kept::WaitingForAccount || account.compare(mKeptForAccount, Qt::CaseInsensitive) != 0)
        return;
    mKept = Kept::MaySend;
    updateAbsentBuddyStatusView();
    // Its partners' presence is this account's list's again.
    mView.refreshMembers();
}

void ChatConversation::endKept()
{
    if (mKept == Kept::No)
        return;
    mKept = Kept::No;
    mKeptForAccount.clear();
    mKeptPartners.clear();
    updateAbsentBuddyStatusView();
}

QStringList ChatConversation::partnersOfLostRoom() const
{
    const QString own = PLMyInfoManager::sharedManager().velaID();
    QStringList partners;
    for (const QString &id : loggedMemberIDs())
        if (!id.isEmpty() && id != own)
            partners.append(id);
    // A window still waiting for its buddy had nobody in the room yet.
    const QString waited = mLastBuddyID.isEmpty() ? mSelectedBuddyID : mLastBuddyID;
    if (partners.isEmpty() && !waited.isEmpty() && waited != own)
        partners.append(waited);
    if (partners.removeAll(mSelectedBuddyID) > 0)
        partners.prepend(mSelectedBuddyID);
    return partners;
}

bool ChatConversation::startAgainWithPartners()
{
    // As the buddy list's Chat: with those who are signed in and not blocked.
    QStringList available;
    for (const QString &id : std::as_const(mKeptPartners)) {
        const PLBuddyPtr buddy = PLBuddyManager::sharedManager().buddyForID(id);
        if (buddy && buddy->status() != 0 && !buddy->buddyFlagBLBit())
            available.append(id);
    }
    if (available.isEmpty()) {
        addSystemText(ChatText::localized("ChatNobodyToStartAgain"));
        return false;
    }
    mLastBuddyID = available.first();
    mIsReopening = mServices.reopenRoom(available, mSessionKey);
    return mIsReopening;
}

} // namespace parley
