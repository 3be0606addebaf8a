/*
 * Works out who is in a conversation's room and what the window says about them. Members are the
 * services' user records for mSessionKey. buddyDictForID and displayStringForMember turn an ID
 * into shown text, trying the buddy list first and then those records. updateAbsentBuddyStatusView
 * builds the banner from the blocked and busy lists and the user's own status, and stores it in
 * mBanner, whose inputLocked flag dropBuddies checks before inviting. Invitations pass through
 * invitees and inviteOrReconnect, which reopens the room while the session is disconnected instead
 * of inviting into it.
 */
#include "ChatConversation.h"

#include "ChatRoomServices.h"
#include "ChatText.h"

#include "BuddyList/BuddyString.h"
#include "BuddyManagement/PLBuddyManager.h"
#include "BuddyManagement/PLMyInfoManager.h"
#include "Sessions/PLSSInfoKeys.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLPeerText.h"
#include "Utils/PrefsManager.h"

#include <QFile>
#include <QSet>

#include <sys/stat.h>

namespace parley {

namespace {


// An empty ID gives null without asking the manager, so callers need only test the pointer.
PLBuddyPtr buddyFor(const QString &velaID)
{
    return velaID.isEmpty() ? nullptr : PLBuddyManager::sharedManager().buddyForID(velaID);
}

// A newline goes only between lines: appending "A" then "B" to empty text gives "A\nB", with no
// leading or trailing newline.
void appendLine(QString &text, const QString &line)
{
    if (!text.isEmpty())
        text += QLatin1Char('\n');
    text += line;
}

} // namespace

// A buddy on the list gives a three-key map whose nickName is an empty string rather than a null
// one.
QVariantMap ChatConversation::buddyDictForID(const QString &velaID) const
{
    if (const PLBuddyPtr buddy = buddyFor(velaID))
        return {{QStringLiteral("name"), buddy->name()},
                {sskeys::kVelaID, buddy->velaID()},
                {QStringLiteral("nickName"), buddy->nickName().isNull() ? QString(QLatin1String("")) : buddy->nickName()}};
    // Otherwise the first session record with the same ID is returned whole; an ID found in
    // neither place gives an empty map.
    for (const QVariant &record : mServices.userInfosInSession(mSessionKey))
        if (record.toMap().value(sskeys::kVelaID).toString() == velaID)
            return record.toMap();
    return {};
}

QString ChatConversation::displayStringForMember(const QString &velaID) const
{
    // Shown inside our own sentences (lines, title, notices): on one line,
    // and isolated, so that its direction marks reorder none of them.
    const QVariantMap dict = buddyDictForID(velaID);
    // A dict whose shown string comes out empty falls through to the fallbacks below.
    if (!dict.isEmpty()) {
        const QString display = BuddyString::shownStringWithBuddyDict(dict);
        if (!display.isEmpty())
            return display;
    }
    const QString own = PLMyInfoManager::sharedManager().velaID();
    // The user's own ID is shown with their own info's string; any other unknown ID is shown as
    // the raw ID.
    if (!velaID.isEmpty() && velaID == own)
        return PLPeerText::shownName(BuddyString::buddyStringForMyInfo());
    return PLPeerText::shownName(velaID);
}

// IDs follow the order of the session records; a record without an ID adds an empty string.
QStringList ChatConversation::buddyIDList() const
{
    QStringList ids;
    for (const QVariant &record : mServices.userInfosInSession(mSessionKey))
        ids.append(record.toMap().value(sskeys::kVelaID).toString());
    return ids;
}

// Gives the buddy list's status, or 1 for a room member not on the list while the session is
// connected; nullopt means the status is unknown.
std::optional<int> ChatConversation::knownStatusOf(const QString &velaID) const
{
    // Held, the window's line is gone: no list speaks for its partners.
    if (velaID.isEmpty() || isSendingHeld() || PrefsManager::currentUserID().isEmpty())
        return std::nullopt;
    if (const PLBuddyPtr buddy = buddyFor(velaID))
        return buddy->status();
    if (!mIsSessionDisconnected && buddyIDList().contains(velaID))
        return 1;
    return std::nullopt;
}

// A window with a last buddy counts as one-to-one, so the result is 1 whatever the room holds.
int ChatConversation::buddyCount() const { return mLastBuddyID.isEmpty() ? int(buddyIDList().size()) : 1; }

QVariantMap ChatConversation::buddyStatusList() const
{
    const QStringList ids = mLastBuddyID.isEmpty() ? buddyIDList() : QStringList{mLastBuddyID};
    QStringList blocked;
    QStringList busy;
    // IDs not on the buddy list are skipped; a blocked buddy is listed only as blocked, never also
    // as busy.
    for (const QString &id : ids) {
        const PLBuddyPtr buddy = buddyFor(id);
        if (!buddy)
            continue;
        if (buddy->buddyFlagBLBit())
            blocked.append(id);
        else if (buddy->status() != 1)
            busy.append(id);
    }
    return {{QStringLiteral("blockedBuddies"), blocked}, {QStringLiteral("busyBuddies"), busy}};
}

void ChatConversation::updateAbsentBuddyStatusView()
{
    ChatBanner banner;
    // While sending is held, this banner replaces every status line below.
    if (isSendingHeld()) {
        // Nobody's status matters until the account is back: the input
        // keeps taking text, and what needs the room waits.
        // Kept for the lines the room could not deliver, not for text typed.
        const bool slept = mKeptEnding == Ending::Sleep;
        const char *key = mKeptWithText ? (slept ? "ChatHeldAtSleep" : "ChatHeldAtLostLine")
                                        : (slept ? "ChatHeldAtSleepNotDelivered" : "ChatHeldAtLostLineNotDelivered");
        banner.text = ChatText::localized(key, {PLPeerText::shownName(mKeptForAccount)});
        banner.toolbarDisabled = true;
        mBanner = banner;
        mView.showBanner(banner);
        return;
    }
    const QVariantMap lists = buddyStatusList();
    const QStringList blocked = lists.value(QStringLiteral("blockedBuddies")).toStringList();
    const QStringList busy = lists.value(QStringLiteral("busyBuddies")).toStringList();
    const int count = buddyCount();

    // With one blocked buddy, a one-to-one chat locks input; a group chat only notes it; a count
    // of 0 adds nothing.
    if (blocked.size() == 1) {
        const QString display = BuddyString::shownStringWithBuddyDict(buddyDictForID(blocked.first()));
        if (count == 1) {
            appendLine(banner.text, ChatText::localized("ChatBlockedMessageForOneBuddy", {display}));
            banner.inputLocked = true;
        } else if (count > 1) {
            appendLine(banner.text, ChatText::localized("ChatBlockedMessageAceeptForOneBuddy", {display}));
        }
    } else if (blocked.size() > 1) {
        appendLine(banner.text, KCLocalizedString(QStringLiteral("ChatBlockedMessageAceeptForBuddies")));
    }

    if (busy.size() == 1) {
        // The pointer is non-null, since buddyStatusList puts only IDs found on the list into
        // busy.
        const PLBuddyPtr buddy = buddyFor(busy.first());
        const QString display = BuddyString::shownStringWithBuddyDict(buddyDictForID(busy.first()));
        appendLine(banner.text, ChatText::localized("ChatAbsentMessageForOneBuddy",
                                                    {display, BuddyString::buddyStatusStringWithStatus(buddy->status())}));
        // Only status 0 in a one-to-one chat locks both input and toolbar; other statuses add just
        // the line.
        if (buddy->status() == 0 && count == 1) {
            banner.inputLocked = true;
            banner.toolbarDisabled = true;
        }
    } else if (busy.size() > 1) {
        appendLine(banner.text, KCLocalizedString(QStringLiteral("ChatAbsentMessageForBuddies")));
    }

    const int myStatus = PLMyInfoManager::sharedManager().status();
    // Status 1 adds no line; status 0 also locks input.
    if (myStatus != 1) {
        appendLine(banner.text,
                   ChatText::localized("ChatAbsentMessageForMe", {BuddyString::buddyStatusStringWithStatus(myStatus)}));
        if (myStatus == 0)
            banner.inputLocked = true;
    }
    // Stored before it is shown, so mBanner.inputLocked checks match what the window shows.
    mBanner = banner;
    mView.showBanner(banner);
}

bool ChatConversation::selectBuddy(const QString &velaID)
{
    // Allows only room members, or the last buddy the window is waiting for.
    if (velaID.isEmpty() || (!buddyIDList().contains(velaID) && velaID != mLastBuddyID))
        return false;
    setSelectedBuddyID(velaID);
    return true;
}

QStringList ChatConversation::dragIDList(const QVariantList &entries)
{
    QStringList ids;
    // Keeps first-seen order, drops entries without an ID and drops repeated IDs.
    for (const QVariant &entry : entries) {
        const QString id = entry.toMap().value(sskeys::kVelaID).toString();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

bool ChatConversation::acceptsBuddies(const QStringList &buddyIDs) const
{
    const QStringList members = buddyIDList();
    for (const QString &id : buddyIDs) {
        const PLBuddyPtr buddy = buddyFor(id);
        // True as soon as one ID is not yet in the room, is not the awaited last buddy, is on the
        // list and has a nonzero status.
        if (!members.contains(id) && id != mLastBuddyID && buddy && buddy->status() != 0)
            return true;
    }
    return false;
}

QStringList ChatConversation::invitees(const QStringList &chosen) const
{
    const QStringList members = buddyIDList();
    QStringList out;
    for (const QString &id : chosen)
        if (!id.isEmpty() && !members.contains(id) && !out.contains(id))
            out.append(id);
    // With nobody in the room, the awaited buddy is added so the reopened room includes them. For
    // example, no members, last buddy "b" and chosen ["a","a"] give ["a","b"].
    if (members.isEmpty()) {
        const QString waited = mLastBuddyID.isEmpty() ? mSelectedBuddyID : mLastBuddyID;
        if (!waited.isEmpty() && !out.contains(waited))
            out.append(waited);
    }
    return out;
}

void ChatConversation::inviteOrReconnect(const QStringList &buddyIDs)
{
    // Does nothing while sending is held, so no room is asked for until the account is back.
    if (buddyIDs.isEmpty() || isSendingHeld())
        return;
    if (mIsSessionDisconnected)
        chatSessionReconnect(buddyIDs);
    else
        mServices.inviteBuddies(buddyIDs, mSessionKey);
}

void ChatConversation::buddyInvitePanelDidEnd(const QStringList &buddyIDs)
{
    inviteOrReconnect(invitees(buddyIDs));
}

void ChatConversation::dropBuddies(const QStringList &buddyIDs)
{
    if (mBanner.inputLocked)
        return;
    const QStringList members = buddyIDList();
    QStringList chosen;
    // Same filter as acceptsBuddies, but it collects every passing ID; invitees may then add the
    // awaited buddy.
    for (const QString &id : buddyIDs) {
        const PLBuddyPtr buddy = buddyFor(id);
        if (!members.contains(id) && id != mLastBuddyID && buddy && buddy->status() != 0)
            chosen.append(id);
    }
    if (chosen.isEmpty())
        return;
    inviteOrReconnect(invitees(chosen));
}

void ChatConversation::chatSessionReconnect(const QStringList &buddyIDs)
{
    if (buddyIDs.isEmpty())
        return;
    // mIsReopening holds whether reopenRoom accepted the request, replacing any earlier value.
    mIsReopening = mServices.reopenRoom(buddyIDs, mSessionKey);
}

bool ChatConversation::acceptsFiles(const QStringList &paths)
{
    if (paths.isEmpty())
        return false;
    for (const QString &path : paths) {
        // stat() follows links: a link to a file is a file, a FIFO, a socket
        // or a device is not.
        struct stat info {};
        // One empty, missing or non-regular path rejects the whole list; encodeName converts the
        // path to the file system's encoding for stat().
        if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    return true;
}

} // namespace parley
