#include "ChatLogUploads.h"

#include "Chat/ChatLogBody.h"

namespace parley::shell {

ChatLogUploads::Outcome ChatLogUploads::outcomeForStatus(int status)
{
    if (status >= 200 && status < 300)
        return Outcome::Stored;
    // No answer at all, or a server that failed for the moment: nothing says
    // the copy was stored, and the same copy may well go through later.
    if (status == 0 || (status >= 500 && status < 600))
        return Outcome::NotReached;
    return Outcome::Refused;
}

ChatLogUploads::ChatLogUploads(Services services, QObject *parent) : QObject(parent), mServices(std::move(services)) {}

void ChatLogUploads::upload(const QString &body) { send(body, false, false); }

void ChatLogUploads::send(const QString &body, bool again, bool told)
{
    ++mPending;
    const quint64 signInsBefore = mSignIns;
    mServices.upload(this, body, [this, body, again, told, signInsBefore](int status) {
        ended(body, again, told, signInsBefore, status);
    });
}

void ChatLogUploads::ended(const QString &body, bool again, bool told, quint64 signInsBefore, int status)
{
    --mPending;
    switch (outcomeForStatus(status)) {
    case Outcome::Stored:
        // Said only to a user who heard that it had failed.
        if (told)
            mServices.notice(QLatin1String(kSavedOnRetry));
        return;
    case Outcome::Refused:
        mServices.notice(QLatin1String(kFailed));
        return;
    case Outcome::NotReached:
        break;
    }
    if (again) {
        mServices.notice(QLatin1String(kFailed));
        return;
    }
    const Line line = mServices.line();
    if (mSignIns != signInsBefore) {
        // The line came back while this copy was on its way: the second
        // try goes now, unless the user signed in by hand meanwhile.
        if (mLastRestored && line == Line::SignedIn)
            send(ChatLogBody::withTicket(body, mServices.ticket()), true, false);
        else
            mServices.notice(QLatin1String(kFailed));
        return;
    }
    if (line == Line::ComingBack) {
        mHeld.append(body);
        mServices.notice(QLatin1String(kWillRetry));
        return;
    }
    // The line is up (only the server of the copies failed), or the user
    // signed out: nothing brings a second try.
    mServices.notice(QLatin1String(kFailed));
}

void ChatLogUploads::signedIn(bool restored)
{
    ++mSignIns;
    mLastRestored = restored;
    const QStringList held = std::exchange(mHeld, {});
    if (!restored)
        return; // signed in by hand: the user left the retry behind
    for (const QString &body : held)
        send(ChatLogBody::withTicket(body, mServices.ticket()), true, true);
}

} // namespace parley::shell
