/*
 * Runs one client's conversation with the notification server, driven by its LineConnection's
 * signals. Each line is checked against the known command shapes, passed through the fault plan,
 * then dispatched by its command word; a command with a counted body stores a Pending record and
 * asks the connection for that many bytes, and handleBody routes the body by the stored word.
 * Sign-in moves the session from Opening through KeyOffered (NCPT) and KeyAgreed (PRVK) to
 * SignedIn (LIN4) and Complete (CPRM), and most list and configuration commands need one of the
 * last two. On sign-in the session attaches itself to the server's directory, and a closed
 * connection signs the user out.
 */
#include "NotificationSession.h"

#include "AccountDirectory.h"
#include "AccountStore.h"
#include "BuddyCommands.h"
#include "FaultPlan.h"
#include "GroupCommands.h"
#include "KeyExchange.h"
#include "LineConnection.h"
#include "MemoWebCommands.h"
#include "MessageCommands.h"
#include "NotificationServer.h"
#include "PresenceCommands.h"
#include "ReplyCodes.h"
#include "SignInText.h"
#include "WireCheck.h"
#include "WireText.h"

namespace localservice {

namespace {

// The own-account words of a LIN4 answer, in the order the client reads
// them; the session key is this login's.
QByteArray accountWords(const Account &a, const QString &loginKey)
{
    // Changing this order shifts every later field as the client reads it; the login key sits
    // sixth, between loginType and area.
    const QStringList words{a.cmn,        a.name,      a.nickName, a.authYN, a.loginType,
                            loginKey,     a.area,      a.velaID,   a.velaCMN, a.orchardID,
                            a.orchardCMN, a.mobile,    a.email,    a.musicDate, a.ucYN,
                            a.token,      a.ticket};
    // The words are escaped one by one and joined with single spaces into one CRLF-ended line, the
    // body of LIN4's answer.
    QStringList escaped;
    for (const QString &w : words)
        escaped.append(wireEscape(w));
    return (escaped.join(QLatin1Char(' ')) + QLatin1String("\r\n")).toUtf8();
}

// Commands whose last field announces a counted body.
bool carriesBody(const QString &word)
{
    // PRVK, LOPT and LIN4 are left out: handleLine takes them earlier and finds their length at a
    // fixed field, not the last.
    static const QStringList words{QStringLiteral("CTOC"), QStringLiteral("CMSG"),
                                   QStringLiteral("CPBG"), QStringLiteral("MVBG"),
                                   QStringLiteral("RMBG"), QStringLiteral("CPRF"),
                                   QStringLiteral("WGET")};
    return words.contains(word);
}

} // namespace

// The session is a child of its connection and is deleted with it.
NotificationSession::NotificationSession(LineConnection *connection, NotificationServer &server)
    : QObject(connection), mConnection(connection), mServer(server)
{
    connect(connection, &LineConnection::lineReceived, this, &NotificationSession::handleLine);
    // A line the connection refused still gets a malformed reply, with whatever tid can be read
    // from it.
    connect(connection, &LineConnection::lineRefused, this, [this](const QString &line, const QString &why) {
        logRefusal("notification server", why, line);
        replyError(reply::kMalformed, tidForReply(wireSplit(line)));
    });
    connect(connection, &LineConnection::bodyReceived, this, &NotificationSession::handleBody);
    connect(connection, &LineConnection::closed, this, &NotificationSession::connectionClosed);
}

void NotificationSession::send(const QByteArray &bytes)
{
    mConnection->write(bytes);
}

void NotificationSession::kill()
{
    // KILL goes out first, then the connection goes deaf so nothing more is answered, and it
    // closes once the KILL has been written.
    mConnection->write(wireLine(QStringLiteral("KILL"), 0));
    mConnection->setDeaf(true);
    mConnection->closeAfterWriting();
    connectionClosed(); // the account is offline from now on, whatever the peer does
}

void NotificationSession::drop() { mConnection->abort(); }

void NotificationSession::connectionClosed()
{
    // Only a session that got through LIN4 has a user ID, so only such a session is signed out.
    if (!mUserID.isEmpty())
        presence::signedOut(*this);
}

NotificationSession::~NotificationSession() = default;

void NotificationSession::replyError(int code, qint64 tid)
{
    // For example, code 300 and tid 7 write "300 7\r\n".
    mConnection->write(QByteArray::number(code) + ' ' + QByteArray::number(tid) + "\r\n");
}

void NotificationSession::sendWithBody(const QString &word, qint64 tid, QStringList params,
                                       const QByteArray &body)
{
    // Under an Oversize fault the length field claims kOversizeLength while the real body is still
    // sent; the flag is spent here, so only one answer is affected.
    const qint64 length = mOversizeNext ? FaultPlan::kOversizeLength : body.size();
    mOversizeNext = false;
    // The byte count becomes the last field, and the body follows that line directly.
    params.append(QString::number(length));
    mConnection->write(wireLine(word, tid, params) + body);
}

void NotificationSession::ping()
{
    // Connections still in key exchange or sign-in get no PING.
    if (mState == State::SignedIn || mState == State::Complete)
        mConnection->write(wireLine(QStringLiteral("PING"), 0));
}

bool NotificationSession::announceBody(const QString &word, qint64 tid, const QStringList &fields,
                                       const QString &lengthField)
{
    // Starting at -1 means a length that fails to parse is refused along with a negative one; no
    // Pending is stored then.
    qint64 length = -1;
    if (!parseNumber(lengthField, &length) || length < 0) {
        replyError(reply::kMalformed, tid);
        return false;
    }
    // The word, tid and fields wait here until the body arrives and handleBody takes them.
    mPending = Pending{word, tid, fields};
    return mConnection->expectBody(length);
}

void NotificationSession::handleLine(const QString &line)
{
    const QStringList fields = wireSplit(line);
    const QString word = fields.value(0);
    // The shape check comes before anything else, so a refused line never reaches the fault plan
    // or a handler.
    if (const QString why = lineFault(line, fields, notificationShapes()); !why.isEmpty()) {
        logRefusal("notification server", why, line);
        replyError(reply::kMalformed, tidForReply(fields));
        return;
    }
    qint64 tid = 0;
    // A tid that does not parse stays 0.
    parseNumber(fields[1], &tid);
    mOversizeNext = false; // an oversize fault strikes only the answer to its own command
    // The fault for this command word takes effect before the normal answer: Drop and Silent end
    // handling here, while the other actions change how the answer goes out and fall through to
    // it.
    switch (mServer.faults().actionFor(word)) {
    case FaultPlan::Action::Drop: mConnection->abort(); return;
    case FaultPlan::Action::Silent: mConnection->setDeaf(true); return;
    // The garbage lines are written ahead of the real answer.
    case FaultPlan::Action::Garbage: mConnection->write(FaultPlan::garbageLines()); break;
    case FaultPlan::Action::Oversize: mOversizeNext = true; break;
    case FaultPlan::Action::Stall: mConnection->stallAfterNextWrite(); break;
    case FaultPlan::Action::Drip: mConnection->setTrickle(true, FaultPlan::kDripIntervalMs); break;
    case FaultPlan::Action::Throttle: {
        const FaultPlan::Pace pace = FaultPlan::throttlePace(mServer.faults().throttleRate(word));
        mConnection->setTrickle(true, pace.intervalMs, pace.bytesPerTick);
        break;
    }
    case FaultPlan::Action::Delay: mConnection->delayWrites(mServer.faults().delayMs(word)); break;
    case FaultPlan::Action::None: break;
    }

    // The sign-in state is read before dispatch, so it reflects the state before this command.
    const bool signedIn = mState == State::SignedIn || mState == State::Complete;
    if (word == QLatin1String("NCPT")) {
        handleNCPT(tid, fields);
    } else if (word == QLatin1String("PRVK") || word == QLatin1String("LOPT")) {
        // PRVK tid encodeType length / LOPT tid bodyType length, then the body
        if (fields.size() != 4)
            return replyError(reply::kMalformed, tid);
        // The state is checked only once the body has arrived, in handleBody.
        announceBody(word, tid, fields, fields[3]);
    } else if (word == QLatin1String("LIN4")) {
        // LIN4 tid userID encType length, then the sign-in text
        if (fields.size() != 5)
            return replyError(reply::kMalformed, tid);
        announceBody(word, tid, fields, fields[4]);
    } else if (word == QLatin1String("CONF")) {
        handleCONF(tid, fields);
    } else if (word == QLatin1String("GLST")) {
        handleGLST(tid, fields);
    } else if (word == QLatin1String("LIST")) {
        if (fields.size() != 2)
            return replyError(reply::kMalformed, tid);
        if (!signedIn)
            return replyError(reply::kNotNow, tid);
        handleLIST(tid);
    } else if (word == QLatin1String("ONST")) {
        presence::changeStatus(*this, tid, fields);
    } else if (word == QLatin1String("CNIK")) {
        presence::changeNickName(*this, tid, fields);
    } else if (word == QLatin1String("ADDG")) {
        groups::addGroup(*this, tid, fields);
    } else if (word == QLatin1String("RMVG")) {
        groups::removeGroup(*this, tid, fields);
    } else if (word == QLatin1String("RENG")) {
        groups::renameGroup(*this, tid, fields);
    } else if (word == QLatin1String("ADDB")) {
        buddies::addToList(*this, tid, fields);
    } else if (word == QLatin1String("RMVB")) {
        buddies::removeFromList(*this, tid, fields);
    } else if (word == QLatin1String("ADSB")) {
        buddies::handshake(*this, tid, fields);
    } else if (word == QLatin1String("MLST")) {
        messages::listLogins(*this, tid, fields);
    } else if (word == QLatin1String("KILS")) {
        messages::endOtherLogins(*this, tid, fields);
    } else if (carriesBody(word)) {
        // A counted command needs at least its word, a tid and a length, and the length is its
        // last field.
        if (fields.size() < 3)
            return replyError(reply::kMalformed, tid);
        announceBody(word, tid, fields, fields.last());
    } else if (word == QLatin1String("RESS")) {
        handleRESS(tid, fields);
    } else if (word == QLatin1String("PING")) {
        // A PING from the client answers ours, so it is counted and gets no reply.
        mServer.countPingAnswer(); // the client's answer to our PING
    } else if (word == QLatin1String("PONG")) {
        mConnection->write(wireLine(word, tid)); // the client's keepalive
    } else if (word == QLatin1String("CPRM")) {
        // CPRM completes the sign-in only once: a second CPRM in Complete is ignored without a
        // reply, and one before sign-in is refused.
        if (mState == State::SignedIn) {
            mState = State::Complete;
            presence::signInCompleted(*this);
            emit signInCompleted(mUserID);
        } else if (mState != State::Complete) {
            replyError(reply::kNotNow, tid);
        }
    } else if (word == QLatin1String("REFR")) {
        handleREFR(tid, fields, signedIn);
    } else if (word == QLatin1String("LOUT")) {
        // The connection closes once earlier answers are written, and its closed signal then signs
        // the user out.
        mConnection->setDeaf(true); // nothing after the sign-out is answered
        mConnection->closeAfterWriting();
    } else {
        replyError(reply::kUnsupported, tid);
    }
}

void NotificationSession::handleBody(const QByteArray &body)
{
    // Pending is copied and cleared first, so a stale word is never reused for a later body; a
    // body whose word has no branch here gets no reply.
    const Pending p = mPending;
    mPending = {};
    if (p.word == QLatin1String("PRVK")) {
        handlePRVK(p, body);
    } else if (p.word == QLatin1String("LIN4")) {
        handleLIN4(p, body);
    } else if (p.word == QLatin1String("LOPT")) {
        // The LOPT body is not read; a signed-in session just gets OK.
        if (mState != State::SignedIn && mState != State::Complete)
            return replyError(reply::kNotNow, p.tid);
        mConnection->write(wireLine(p.word, p.tid, {QStringLiteral("OK")}));
    } else if (p.word == QLatin1String("CTOC")) {
        messages::relay(*this, p.tid, p.fields, body);
    } else if (p.word == QLatin1String("CMSG")) {
        messages::deliverMemo(*this, p.tid, body);
    } else if (p.word == QLatin1String("CPBG") || p.word == QLatin1String("MVBG")
               || p.word == QLatin1String("RMBG")) {
        groups::batch(*this, p.word, p.tid, body);
    } else if (p.word == QLatin1String("CPRF")) {
        presence::changeProfile(*this, p.tid, body);
    } else if (p.word == QLatin1String("WGET")) {
        memos::webRequest(*this, p.tid, p.fields, body);
    }
}

void NotificationSession::handleNCPT(qint64 tid, const QStringList &fields)
{
    // NCPT tid userID range 0
    if (fields.size() != 5)
        return replyError(reply::kMalformed, tid);
    // Only a fresh session may start key exchange, so a second NCPT is refused.
    if (mState != State::Opening)
        return replyError(reply::kNotNow, tid);
    OpenedKeyExchange opened = openKeyExchange(mServer.keyExchange());
    mKeySession = std::move(opened.session);
    // When no key session opens, the state stays Opening and the client may send NCPT again.
    if (!mKeySession)
        return replyError(reply::kKeyExchange, tid);
    const QByteArray &keyInfo = opened.serverKeyInfo;
    mState = State::KeyOffered;
    // The answer repeats the request's range field, unescaped, and carries the server's key info
    // as its counted body.
    sendWithBody(QStringLiteral("NCPT"), tid, {wireUnescape(fields[3]), QStringLiteral("BASE64")},
                 keyInfo);
}

void NotificationSession::handlePRVK(const Pending &p, const QByteArray &body)
{
    // PRVK needs an NCPT that has already been answered; its body is the client's half of the key
    // exchange.
    if (mState != State::KeyOffered || !mKeySession)
        return replyError(reply::kNotNow, p.tid);
    if (!mKeySession->acceptClientKey(body))
        return replyError(reply::kKeyExchange, p.tid);
    // KeyAgreed is the only state in which an enciphered (NE3) LIN4 is taken.
    mState = State::KeyAgreed;
    mConnection->write(wireLine(p.word, p.tid, {QStringLiteral("OK")}));
}

void NotificationSession::handleLIN4(const Pending &p, const QByteArray &body)
{
    const QString userID = wireUnescape(p.fields[2]);
    const QString encType = p.fields[3];
    const bool enciphered = encType == QLatin1String("NE3");
    if (!enciphered && encType != QLatin1String("PLN"))
        return replyError(reply::kMalformed, p.tid);
    // A plain sign-in text needs no key; an enciphered one needs the agreed key.
    const bool stateFits = enciphered ? mState == State::KeyAgreed
                                      : mState != State::SignedIn && mState != State::Complete;
    if (!stateFits)
        return replyError(reply::kNotNow, p.tid);

    QByteArray textBytes = body;
    if (enciphered) {
        const auto plain = mKeySession->decrypt(body);
        if (!plain)
            return replyError(reply::kKeyExchange, p.tid);
        textBytes = *plain;
    }
    QString why;
    const std::optional<SignInText> text = SignInText::read(textBytes, &why);
    // The client names the same version here as in PVER on its way in.
    const QString dispatchedVersion = mServer.takeDispatchedVersion(userID);
    if (text && !dispatchedVersion.isNull() && text->clientVersion != dispatchedVersion)
        why = QStringLiteral("the client version \"%1\" is not PVER's \"%2\"")
                  .arg(text->clientVersion, dispatchedVersion);
    if (!why.isEmpty()) {
        logRefusal("notification server", why, QStringLiteral("LIN4 %1 %2").arg(p.tid).arg(userID));
        return replyError(reply::kMalformed, p.tid);
    }

    // The account as its clients have changed it (a new display name), not as first read.
    const Account *account = mServer.directory().account(userID);
    if (!account)
        return replyError(reply::kUnknownAccount, p.tid);
    // With a one-time password set on the account, a LIN4 whose password matches records the user
    // in mAwaitingOTPFor and answers with the one-time-password reply; a second LIN4 of type OTP
    // for that same user must then carry account->otp. An OTP LIN4 for an account without one goes
    // to passwordMatches, which answers false.
    if (text->passwordType == QLatin1String("OTP") && !account->otp.isEmpty()) {
        // Only after the password, and only the number the account has.
        if (mAwaitingOTPFor != userID || text->password != account->otp)
            return replyError(reply::kOneTimePassword, p.tid);
    } else {
        if (!passwordMatches(*account, text->password, text->passwordType))
            return replyError(reply::kWrongPassword, p.tid);
        if (!account->otp.isEmpty()) {
            mAwaitingOTPFor = userID;
            return replyError(reply::kOneTimePassword, p.tid);
        }
    }
    // Cleared on success, so a later OTP sign-in must pass the password step again.
    mAwaitingOTPFor.clear();

    // The directory hands out the login key, one for each sign-in of the user.
    const QString loginKey = mServer.directory().nextLoginKey(userID);
    QByteArray answer = accountWords(*account, loginKey);
    // An enciphered LIN4 gets an enciphered answer under the same key session, and the length
    // field then counts the ciphertext bytes.
    if (enciphered) {
        const auto cipherText = mKeySession->encrypt(answer);
        if (!cipherText)
            return replyError(reply::kKeyExchange, p.tid);
        answer = *cipherText;
    }
    // The session's state and identity change only after every check has passed; attaching it to
    // the directory lets lookups such as sessionsOf find it.
    mState = State::SignedIn;
    mUserID = userID;
    mLoginKey = loginKey;
    mLangOS = wireUnescape(text->languageOS);
    mPCName = wireUnescape(text->computerName);
    mConnection->record()->userID = userID;
    mServer.directory().attach(mUserID, this);
    sendWithBody(p.word, p.tid, {userID, encType}, answer);
}

bool NotificationSession::passwordMatches(const Account &account, const QString &password,
                                          const QString &passwordType) const
{
    // PLN compares the password directly; TKN demands a non-empty token, so an empty password
    // never matches an account that has no token.
    if (passwordType == QLatin1String("PLN"))
        return password == account.password;
    if (passwordType == QLatin1String("TKN"))
        return !account.token.isEmpty() && password == account.token;
    if (passwordType == QLatin1String("NE3")) {
        // The password itself is enciphered under the session key.
        if (mState != State::KeyAgreed || !mKeySession)
            return false;
        const auto plain = mKeySession->decrypt(password.toUtf8());
        return plain && QString::fromUtf8(*plain) == account.password;
    }
    // Any other password type never matches.
    return false;
}

void NotificationSession::handleCONF(qint64 tid, const QStringList &fields)
{
    // CONF tid cache 0
    qint64 cache = 0;
    // The cache field must be a number for CONF to be accepted.
    if (fields.size() != 4 || !parseNumber(fields[2], &cache))
        return replyError(reply::kMalformed, tid);
    if (mState != State::SignedIn && mState != State::Complete)
        return replyError(reply::kNotNow, tid);
    // The whole configuration goes out every time: the client keeps it only
    // when the version is newer than its copy.
    const AccountStore &store = mServer.accounts();
    sendWithBody(fields[0], tid, {QString::number(store.confVersion())}, store.confBody());
}

void NotificationSession::handleGLST(qint64 tid, const QStringList &fields)
{
    // GLST tid cache
    qint64 cache = 0;
    if (fields.size() != 3 || !parseNumber(fields[2], &cache))
        return replyError(reply::kMalformed, tid);
    if (mState != State::SignedIn && mState != State::Complete)
        return replyError(reply::kNotNow, tid);
    const Account *account = mServer.directory().account(mUserID);
    // A signed-in user whose account cannot be found is answered as if not signed in.
    if (!account)
        return replyError(reply::kNotNow, tid);
    const QString word = fields[0];
    // The header line always goes out and carries the account's group cache number.
    QByteArray out = wireLine(word, tid, {QString::number(account->groupCache)});
    // A client whose cache already equals the account's gets only the header; for example,
    // groupCache 4 with cache 4 sends one line.
    if (cache != account->groupCache) {
        // Groups first, then the buddies filed in them, as one numbered run:
        // only the very last line of the run is marked last.
        struct Membership {
            QString cmn;
            QString groupID;
        };
        QList<Membership> members;
        for (const Buddy &b : account->buddies) {
            const Account *buddy = mServer.directory().account(b.id);
            // The first flag character must be '1' for the buddy to be filed in groups here.
            if (!buddy || b.flags[0] != QLatin1Char('1'))
                continue; // only the user's own list (FL) is filed in groups
            // A buddy in no group is filed under group "0".
            const QStringList groupIDs = b.groupIDs.isEmpty() ? QStringList{QStringLiteral("0")}
                                                              : b.groupIDs;
            for (const QString &g : groupIDs)
                members.append({buddy->cmn, g});
        }
        // For example, 2 groups and 3 buddies, one of them in two groups, give 4 memberships and a
        // count of 6: the groups take indexes 0 and 1, the memberships 2 to 5.
        const qsizetype count = account->groups.size() + members.size();
        // An empty run still sends one line, "0 0" followed by four empty fields.
        if (count == 0)
            out += wireLine(word, tid, {QStringLiteral("0"), QStringLiteral("0"), {}, {}, {}, {}});
        qsizetype index = 0;
        for (const Group &g : account->groups)
            out += wireLine(word, tid,
                            {QString::number(index++), QString::number(count), QStringLiteral("Y"),
                             g.id, g.name, g.parentID});
        for (const Membership &m : members)
            out += wireLine(word, tid,
                            {QString::number(index++), QString::number(count), QStringLiteral("N"),
                             m.cmn, m.groupID});
    }
    mConnection->write(out);
}

void NotificationSession::handleLIST(qint64 tid)
{
    const Account *account = mServer.directory().account(mUserID);
    // As in GLST, a missing account is answered as if not signed in.
    if (!account)
        return replyError(reply::kNotNow, tid);
    const QString word = QStringLiteral("LIST");
    // The total in each line is the size of the whole buddy list.
    const qsizetype count = account->buddies.size();
    // An empty list is answered with a single line of two zeros.
    if (count == 0) {
        mConnection->write(wireLine(word, tid, {QStringLiteral("0"), QStringLiteral("0")}));
        return;
    }
    QByteArray out;
    qsizetype index = 0;
    for (const Buddy &b : account->buddies) {
        const Account *buddy = mServer.directory().account(b.id);
        if (!buddy)
            continue; // the store checks every buddy against its accounts
        // Each line carries the index, the total and the buddy's flags from this account's list,
        // then the buddy account's own fields.
        out += wireLine(word, tid,
                        {QString::number(index++), QString::number(count), b.flags, buddy->id,
                         buddy->cmn, buddy->name, buddy->nickName, buddy->mobile, buddy->email,
                         buddy->birthday, buddy->orchardCMN, buddy->birthdayTPCD, buddy->authYN,
                         buddy->mimid, buddy->musicDate, buddy->ewerYN});
    }
    mConnection->write(out);
}

} // namespace localservice
