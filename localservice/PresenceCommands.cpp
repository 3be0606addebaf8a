/*
 * Handles a signed-in client's status, nickname and profile commands, and the presence traffic
 * around sign-in and sign-out, all against the server's AccountDirectory. Each command handler
 * checks the field count first, then sign-in. It answers the sender by echoing the command word
 * and tid, and only then pushes tid-0 lines to others. Status changes reach watchers as NTFY.
 * Nickname changes reach the account's other logins and its watchers. Profile changes reach the
 * other logins only. signInCompleted and signedOut bracket a login, and each tells the account's
 * logins the MCNT count.
 */
#include "PresenceCommands.h"

#include "AccountDirectory.h"
#include "NotificationServer.h"
#include "NotificationSession.h"
#include "ProfileChange.h"
#include "ReplyCodes.h"
#include "WireText.h"


namespace localservice::presence {

// Builds a tid-0 line of the given word with the ID, the status and four fixed trailing fields,
// one of them empty, so NTFY and INFY share one shape.
QByteArray presenceLine(const char *word, const QString &id, const QString &status)
{
    return wireLine(QLatin1String(word), 0,
                    {id, status, QStringLiteral("0"), {}, QStringLiteral("1"),
                     QStringLiteral("ko.macm")});
}

namespace {

// Builds the NTFY line once and sends the same bytes to every session the directory lists as
// watching this user.
void tellWatchers(NotificationSession &session, const QString &status)
{
    AccountDirectory &directory = session.server().directory();
    const QByteArray line = presenceLine("NTFY", session.userID(), status);
    for (NotificationSession *watcher : directory.watchersOf(session.userID()))
        watcher->send(line);
}

} // namespace

void changeStatus(NotificationSession &session, qint64 tid, const QStringList &fields)
{
    // The shape check comes before the sign-in check, so a malformed ONST from a client not yet
    // signed in gets kMalformed, not kNotNow; an empty status counts as malformed.
    if (fields.size() != 6 || wireUnescape(fields[2]).isEmpty())
        return session.sendError(reply::kMalformed, tid);
    if (!session.isSignedIn())
        return session.sendError(reply::kNotNow, tid);
    const QString status = wireUnescape(fields[2]);
    // ONST tid status fileRoomType fileRoomName mediaType: the login's kind for MLST.
    if (const QString media = wireUnescape(fields[5]); !media.isEmpty())
        session.setMediaType(media);
    AccountDirectory &directory = session.server().directory();
    // The account's status is read before and after setStatus, and watchers hear of it only if it
    // differs, so setting the same status twice sends one NTFY, not two.
    const QString before = directory.statusOf(session.userID());
    directory.setStatus(&session, status);
    // The sender's reply, carrying the status, goes out before any watcher hears the change.
    session.send(wireLine(fields[0], tid, {status}));
    if (directory.statusOf(session.userID()) != before)
        tellWatchers(session, status);
}

void signInCompleted(NotificationSession &session)
{
    AccountDirectory &directory = session.server().directory();
    const Account *account = directory.account(session.userID());
    // With no account, nothing at all is sent, not even the MCNT count.
    if (!account)
        return;
    QByteArray out;
    for (const Buddy &b : account->buddies) {
        const QString status = directory.statusOf(b.id);
        // A buddy is listed only if its flags begin with '1', it is not offline ("X") and it does
        // not block this user; a buddy with flags "1..." but status "X" is skipped.
        if (b.flags.startsWith(QLatin1Char('1')) && status != QLatin1String("X")
            && !directory.blocks(b.id, session.userID()))
            out += presenceLine("INFY", b.id, status);
    }
    const QList<NotificationSession *> logins = directory.sessionsOf(session.userID());
    const QByteArray count = wireLine(QStringLiteral("MCNT"), 0, {QStringLiteral("O"), QString::number(logins.size())});
    // All INFY lines and the count go out in one write, buddy presence first.
    session.send(out + count);
    // The account's other logins hear the new count too.
    for (NotificationSession *other : logins)
        if (other != &session)
            other->send(count);
}

void signedOut(NotificationSession &session)
{
    AccountDirectory &directory = session.server().directory();
    const QString before = directory.statusOf(session.userID());
    directory.detach(&session);
    // Watchers hear "X" only on the change to offline: not if the account was already "X", and not
    // if another login keeps it online after detach.
    if (before != QLatin1String("X") && directory.statusOf(session.userID()) == QLatin1String("X"))
        tellWatchers(session, QStringLiteral("X"));
    // The logins left hear how many remain.
    const QList<NotificationSession *> left = directory.sessionsOf(session.userID());
    // Counted after detach, so with three logins the two left each hear a count of 2; with none
    // left nothing is sent.
    const QByteArray count = wireLine(QStringLiteral("MCNT"), 0, {QStringLiteral("O"), QString::number(left.size())});
    for (NotificationSession *other : left)
        other->send(count);
}

void changeNickName(NotificationSession &session, qint64 tid, const QStringList &fields)
{
    if (fields.size() != 3)
        return session.sendError(reply::kMalformed, tid);
    if (!session.isSignedIn())
        return session.sendError(reply::kNotNow, tid);
    AccountDirectory &directory = session.server().directory();
    Account *account = directory.account(session.userID());
    if (!account)
        return session.sendError(reply::kNotNow, tid);
    // Stored unescaped on the account; the reply to the sender carries no fields.
    account->nickName = wireUnescape(fields[2]);
    session.send(wireLine(fields[0], tid));
    const QByteArray push =
        wireLine(QStringLiteral("NNIK"), 0, {session.userID(), account->nickName});
    // The sender's own session is skipped, while every watcher gets the push whether or not it
    // also watched before.
    for (NotificationSession *other : directory.sessionsOf(session.userID()))
        if (other != &session)
            other->send(push);
    for (NotificationSession *watcher : directory.watchersOf(session.userID()))
        watcher->send(push);
}

void changeProfile(NotificationSession &session, qint64 tid, const QByteArray &body)
{
    if (!session.isSignedIn())
        return session.sendError(reply::kNotNow, tid);
    AccountDirectory &directory = session.server().directory();
    Account *account = directory.account(session.userID());
    if (!account)
        return session.sendError(reply::kNotNow, tid);
    // A nonzero error from apply becomes the reply code, and nothing else is sent.
    const profile::Outcome outcome = profile::apply(directory, *account, body);
    if (outcome.error)
        return session.sendError(outcome.error, tid);
    // CPRF tid typeMask, then six (open mode, value) pairs, then the length
    // of a body: none in the reply; the account's other logins get the
    // changes (without passwords) as a pushed body with tid 0.
    const QString open = QStringLiteral("1");
    // The type mask, then six (open mode, value) pairs; every open mode is "1" except the orchard
    // pair's, which comes from orchardOpenMode.
    const QStringList fields{QStringLiteral("111111"), open, account->mobile, open, account->email,
                             profile::orchardOpenMode(*account), account->orchardCMN, open, account->musicDate,
                             open, account->ewerYN, open, account->birthday};
    session.send(wireLine(QStringLiteral("CPRF"), tid, fields + QStringList{QStringLiteral("0")}));
    // Nothing changed: the other logins hear nothing.
    if (outcome.changes.isEmpty())
        return;
    QStringList pairs;
    for (const auto &[key, value] : outcome.changes)
        pairs << key + QLatin1Char('=') + value;
    // Pairs are joined raw with '&', so "a=1" and "b=2" give "a=1&b=2", and the length field
    // becomes its UTF-8 byte count, 7.
    const QByteArray pushed = pairs.join(QLatin1Char('&')).toUtf8();
    const QByteArray push =
        wireLine(QStringLiteral("CPRF"), 0, fields + QStringList{QString::number(pushed.size())}) + pushed;
    for (NotificationSession *other : directory.sessionsOf(session.userID()))
        if (other != &session)
            other->send(push);
}

} // namespace localservice::presence
