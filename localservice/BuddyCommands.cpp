/*
 * Handlers for a signed-in notification session's buddy-list commands: adding to and removing from
 * the forward, allow and block lists, and the request/accept/reject handshake. Each account keeps
 * one Buddy record per other account. The record's four-character flags string holds a '0' or '1'
 * for each list, in the order FL, AL, BL, RL, alongside the group IDs the record is filed in.
 * Handlers look up both parties from fields 3 and 4 and edit both accounts' records, so a
 * forward-list entry on one side is mirrored by a reverse-list bit on the other. They then answer
 * the caller and push lines to the other account's sessions.
 */
#include "BuddyCommands.h"

#include "AccountDirectory.h"
#include "NotificationServer.h"
#include "NotificationSession.h"
#include "PresenceCommands.h"
#include "ReplyCodes.h"
#include "WireText.h"

namespace localservice::buddies {

namespace {

// Indexes into Buddy::flags; the order fixes which character each list owns, e.g. flags "1010"
// means the record is on FL and BL but not AL or RL.
enum Bit { FL = 0, AL = 1, BL = 2, RL = 3 };

void setBit(Buddy &b, Bit bit, bool on)
{
    // A flags string of any other length is reset to all zeros first, so its earlier bits are
    // lost; this keeps the index below in range.
    if (b.flags.size() != 4)
        b.flags = QStringLiteral("0000");
    b.flags[bit] = on ? QLatin1Char('1') : QLatin1Char('0');
}

// The record of `other` in `owner`'s list, made (on no list) when missing.
Buddy &recordOf(Account &owner, const QString &otherID)
{
    if (Buddy *b = AccountDirectory::buddyIn(owner, otherID))
        return *b;
    // A new record starts on no list and in no group; the caller sets the bits it needs.
    owner.buddies.append(Buddy{otherID, QStringLiteral("0000"), {}});
    return owner.buddies.last();
}

void fileIn(Buddy &b, const QString &groupID)
{
    // Filing twice in the same group is a no-op, so repeated adds never duplicate a group ID.
    if (!b.groupIDs.contains(groupID))
        b.groupIDs.append(groupID);
}

// The target named by CMN, or by ID when the CMN is empty.
Account *target(AccountDirectory &directory, const QString &cmn, const QString &id)
{
    // A CMN that names no account falls back to the ID rather than failing.
    if (!cmn.isEmpty())
        if (const Account *a = directory.accountForCMN(cmn))
            return directory.account(a->id);
    return directory.account(id);
}

// The signed-in user, and the account that fields 3 (CMN) and 4 (ID) name.
struct Parties {
    Account *me;
    Account *other;
};
Parties parties(NotificationSession &session, const QStringList &fields)
{
    AccountDirectory &directory = session.server().directory();
    // Either pointer is null when its account is missing, and callers check both; fields must
    // already hold at least five entries.
    return {directory.account(session.userID()), target(directory, wireUnescape(fields[3]), wireUnescape(fields[4]))};
}

void sendToAll(AccountDirectory &directory, const QString &id, const QByteArray &bytes)
{
    for (NotificationSession *s : directory.sessionsOf(id))
        s->send(bytes);
}

// `me` blocked `other`, or let it back: `other`, when it lists `me`, sees
// `me` go offline, or come back (nothing when `me` is offline anyway).
void tellBlockChanged(AccountDirectory &directory, const Account &me, Account &other, bool blocked)
{
    const QString status = directory.statusOf(me.id);
    const Buddy *theirs = AccountDirectory::buddyIn(other, me.id);
    // Nothing is sent when me is offline (status X), when other has no record of me, or when that
    // record's first character, the FL bit, is not set. A block shows other the status X, an
    // unblock shows me's real status.
    if (status == QLatin1String("X") || !theirs || !theirs->flags.startsWith(QLatin1Char('1')))
        return;
    sendToAll(directory, other.id, presence::presenceLine("NTFY", me.id, blocked ? QStringLiteral("X") : status));
}

} // namespace

void addToList(NotificationSession &session, qint64 tid, const QStringList &fields)
{
    // Field 5, the group ID, is optional.
    if (fields.size() < 5 || fields.size() > 6)
        return session.sendError(reply::kMalformed, tid);
    if (!session.isSignedIn())
        return session.sendError(reply::kNotNow, tid);
    const auto [me, other] = parties(session, fields);
    // Naming yourself is refused like an unknown user.
    if (!me || !other || other == me)
        return session.sendError(reply::kNoSuchUser, tid);
    const QString list = fields[2];
    Buddy &record = recordOf(*me, other->id);
    if (list == QLatin1String("FL")) {
        setBit(record, FL, true);
        // Without a group field the record goes in group "0"; the other account's record of me
        // gets its RL bit so it can tell it is listed.
        fileIn(record, fields.size() == 6 ? wireUnescape(fields[5]) : QStringLiteral("0"));
        setBit(recordOf(*other, me->id), RL, true);
    } else if (list == QLatin1String("AL") || list == QLatin1String("BL")) {
        AccountDirectory &directory = session.server().directory();
        const bool block = list == QLatin1String("BL");
        const bool wasBlocked = directory.blocks(me->id, other->id);
        // AL and BL are kept exclusive: putting the record on one clears the other.
        setBit(record, AL, !block);
        setBit(record, BL, block);
        // The other account is told only when the block state flips, so re-adding to the same list
        // sends nothing.
        if (wasBlocked != block)
            tellBlockChanged(directory, *me, *other, block);
    } else {
        return session.sendError(reply::kMalformed, tid);
    }
    // The answer echoes the command word and tid with the other account's CMN.
    session.send(wireLine(fields[0], tid, {other->cmn}));
}

void removeFromList(NotificationSession &session, qint64 tid, const QStringList &fields)
{
    if (fields.size() != 5)
        return session.sendError(reply::kMalformed, tid);
    if (!session.isSignedIn())
        return session.sendError(reply::kNotNow, tid);
    AccountDirectory &directory = session.server().directory();
    const auto [me, other] = parties(session, fields);
    // A null party leaves record null, so unknown accounts and accounts on none of me's lists both
    // answer kNoSuchUser below.
    Buddy *record = me && other ? AccountDirectory::buddyIn(*me, other->id) : nullptr;
    const QString list = fields[2];
    // Any word but FL, AL or BL maps to RL, which cannot be removed directly and is answered as
    // malformed before the user check.
    const Bit bit = list == QLatin1String("FL") ? FL : list == QLatin1String("AL") ? AL
                  : list == QLatin1String("BL") ? BL : RL;
    if (bit == RL)
        return session.sendError(reply::kMalformed, tid);
    if (!record)
        return session.sendError(reply::kNoSuchUser, tid);
    // The block state is read before the bit is cleared so that an unblock can be detected.
    const bool wasBlocked = directory.blocks(me->id, other->id);
    setBit(*record, bit, false);
    if (wasBlocked && !directory.blocks(me->id, other->id))
        tellBlockChanged(directory, *me, *other, false);
    if (bit == FL)
        record->groupIDs.clear();
    // A record on no list is dropped entirely; record must not be used after this line.
    if (record->flags == QLatin1String("0000"))
        me->buddies.removeIf([&](const Buddy &b) { return b.id == other->id; });
    if (bit == FL) {
        // The other user is no longer listed by us: their reverse list loses us.
        if (Buddy *mine = AccountDirectory::buddyIn(*other, me->id))
            setBit(*mine, RL, false);
        // Every session of the other account is told it left our forward list, with tid 0 as an
        // unsolicited line.
        sendToAll(directory, other->id,
                  wireLine(fields[0], 0, {QStringLiteral("RL"), me->cmn, me->id}));
    }
    // Each successful removal bumps me's groupCache and returns its new value.
    session.send(wireLine(fields[0], tid, {QString::number(++me->groupCache)}));
}

void handshake(NotificationSession &session, qint64 tid, const QStringList &fields)
{
    // Fields are: word, tid, event, CMN, ID, group ID, message.
    if (fields.size() != 7)
        return session.sendError(reply::kMalformed, tid);
    if (!session.isSignedIn())
        return session.sendError(reply::kNotNow, tid);
    AccountDirectory &directory = session.server().directory();
    const auto [me, other] = parties(session, fields);
    if (!me || !other || other == me)
        return session.sendError(reply::kNoSuchUser, tid);
    const QString event = fields[2];
    // An empty group field means group "0", which needs no group to exist.
    const QString groupID = wireUnescape(fields[5]).isEmpty() ? QStringLiteral("0")
                                                               : wireUnescape(fields[5]);
    if (groupID != QLatin1String("0") && !AccountDirectory::groupIn(*me, groupID))
        return session.sendError(reply::kNoSuchGroup, tid);

    // A rejection blocks the other account without putting it on FL, and it sends no presence
    // change.
    if (event == QLatin1String("REJCT")) {
        Buddy &record = recordOf(*me, other->id);
        setBit(record, AL, false);
        setBit(record, BL, true);
        return session.send(wireLine(fields[0], tid, {event, other->cmn}));
    }
    if (event != QLatin1String("REQST") && event != QLatin1String("ACCPT"))
        return session.sendError(reply::kMalformed, tid);

    // Both a request and an acceptance put the other user on our list.
    const bool wasBlocked = directory.blocks(me->id, other->id);
    Buddy &record = recordOf(*me, other->id);
    setBit(record, FL, true);
    setBit(record, AL, true);
    setBit(record, BL, false);
    fileIn(record, groupID);
    // The request or acceptance is mirrored on the other side by RL, as in addToList.
    setBit(recordOf(*other, me->id), RL, true);
    // groupCache is bumped here, and its new value goes back in the answer.
    const QString cache = QString::number(++me->groupCache);
    session.send(wireLine(fields[0], tid, {event, other->cmn, other->name, cache, other->area}));
    // The new buddy is listed now: its presence, as a sign-in would have
    // brought it (nothing when it is offline or blocks us).
    const QString status = directory.statusOf(other->id);
    if (status != QLatin1String("X") && !directory.blocks(other->id, me->id))
        session.send(presence::presenceLine("INFY", other->id, status));
    // wasBlocked was read before BL was cleared, so a handshake that lifts an earlier block tells
    // the other account me is visible again.
    if (wasBlocked)
        tellBlockChanged(directory, *me, *other, false);
    // Only a request notifies the other account, with an ADDB RL line carrying the message field;
    // an acceptance answers the caller alone.
    if (event == QLatin1String("REQST"))
        sendToAll(directory, other->id,
                  wireLine(QStringLiteral("ADDB"), 0,
                           {QStringLiteral("RL"), me->cmn, me->id, wireUnescape(fields[6])}));
}

} // namespace localservice::buddies
