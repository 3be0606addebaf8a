/*
 * Keeps the signed-in account's state in one process-wide instance. Fields that other threads may
 * set are read and written under mLock through generated accessors; the rest are plain members.
 * Sign-in tokens are held per account both in memory and under a per-account settings key. A token
 * under the older single key is moved to its account before any token is read, saved or forgotten.
 * The profile is fetched on a web worker and applied only if no reset happened in the meantime,
 * which mGeneration tracks.
 */
#include "PLMyInfoManager.h"

#include "HTTPInterface/PLHTTPManager.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "Log.h"
#include "UserDefaults.h"
#include "Utils/PLConfManager.h"
#include "Utils/ParleyStringAdditions.h"

#include <QObject>
#include <QMutexLocker>
#include <QStringList>


namespace parley {

namespace {

QString unlessEmptyField(const QString &value)
{
    // Maps the wire's empty-field marker to a null QString, so the stored value reads as empty;
    // any other value passes through unchanged.
    return value == kEmptyField ? QString() : value;
}

// Where a token was saved before each account had a key of its own.
const QString kTokenKeyOfBefore = QStringLiteral("accountToken");

} // namespace

PLMyInfoManager &PLMyInfoManager::sharedManager()
{
    // A function-local static: it is built once, on the first call, even if threads race to reach
    // it.
    static PLMyInfoManager instance;
    return instance;
}

// Each generated getter reads its field under mLock, as the matching setter writes it.
#define PL_LOCKED_GETTER(type, getter, field)                                                                          \
    type PLMyInfoManager::getter() const                                                                               \
    {                                                                                                                  \
        QMutexLocker lock(&mLock);                                                                                     \
        return field;                                                                                                  \
    }
#define PL_LOCKED_SETTER(type, setter, field)                                                                          \
    void PLMyInfoManager::setter(const type &value)                                                                    \
    {                                                                                                                  \
        QMutexLocker lock(&mLock);                                                                                     \
        field = value;                                                                                                 \
    }

PL_LOCKED_GETTER(QString, orchardCMN, mOrchardCMN)
PL_LOCKED_GETTER(QString, q7CMN, mQ7CMN)
PL_LOCKED_GETTER(QString, userConfPath, mUserConfPath)
PL_LOCKED_GETTER(QVariantList, msList, mMsList)
PL_LOCKED_GETTER(QString, dpIP, mDpIP)
PL_LOCKED_GETTER(QString, dpName, mDpName)
PL_LOCKED_GETTER(QString, dpPCName, mDpPCName)
PL_LOCKED_GETTER(QString, dpPCID, mDpPCID)
PL_LOCKED_GETTER(QString, dpLocationKey, mDpLocationKey)
PL_LOCKED_GETTER(QString, dpKey, mDpKey)
PL_LOCKED_GETTER(PLProfileDict, mProfileDict, mProfileDictValue)
PL_LOCKED_SETTER(QString, setDpIP, mDpIP)
PL_LOCKED_SETTER(QString, setDpName, mDpName)
PL_LOCKED_SETTER(QString, setDpPCName, mDpPCName)
PL_LOCKED_SETTER(QString, setDpPCID, mDpPCID)
PL_LOCKED_SETTER(QString, setDpLocationKey, mDpLocationKey)
PL_LOCKED_SETTER(QString, setDpKey, mDpKey)
PL_LOCKED_SETTER(QVariantList, setMsList, mMsList)
PL_LOCKED_SETTER(QString, setMUserConfPath, mUserConfPath)
PL_LOCKED_SETTER(PLProfileDict, setMProfileDict, mProfileDictValue)
PL_LOCKED_SETTER(QString, setMOrchardCMN, mOrchardCMN)
PL_LOCKED_SETTER(QString, setMQ7CMN, mQ7CMN)
PL_LOCKED_SETTER(QString, setMOrchardID, mOrchardID)

#undef PL_LOCKED_GETTER
#undef PL_LOCKED_SETTER

void PLMyInfoManager::setQ7CMN(const QString &value) { setMQ7CMN(unlessEmptyField(value)); }
// Like setQ7CMN above, this goes through the locked setter after turning the empty-field marker
// into no value.
void PLMyInfoManager::setOrchardCMN(const QString &value) { setMOrchardCMN(unlessEmptyField(value)); }
void PLMyInfoManager::setOrchardID(const QString &value) { setMOrchardID(unlessEmptyField(value)); }

bool PLMyInfoManager::loginType() const
{
    // Compared upper-cased, so "n" counts as "N"; an empty or unset login type gives true. It is
    // read without the lock.
    return mLoginTypeValue.toUpper() != QLatin1String("N");
}

QString PLMyInfoManager::orchardID() const
{
    QMutexLocker lock(&mLock);
    // An ID that was set explicitly wins; otherwise the profile's entry is used, which is empty
    // when the profile has none.
    if (!mOrchardID.isEmpty())
        return mOrchardID;
    return mProfileDictValue.value(QStringLiteral("orchard_id"));
}

QString PLMyInfoManager::profileValueForKey(const QString &key) const
{
    PL_GUARD_OBJECT(!key.isNull(), QString());
    QMutexLocker lock(&mLock);
    return mProfileDictValue.value(key);
}

void PLMyInfoManager::setProfileValue(const QString &value, const QString &key)
{
    PL_GUARD_OBJECT(!value.isNull() && !key.isNull());
    QMutexLocker lock(&mLock);
    mProfileDictValue.insert(key, value);
}

void PLMyInfoManager::setToken(const QString &token)
{
    // Kept in memory even when no account is signing in, so mToken() answers either way.
    mTokenValue = token;
    // Nobody is signing in: there is no account to keep it for.
    if (mLoginID.isEmpty())
        return;
    {
        QMutexLocker lock(&mLock);
        mReceivedTokens.insert(mLoginID, token);
    }
    // The old single key is moved first. If it held this account's token, the write below then
    // replaces that token with the new one.
    adoptTokenOfBefore();
    // No token removes the saved one.
    UserDefaults::standardUserDefaults().setObject(token.isEmpty() ? QVariant() : QVariant(token),
                                                   savedTokenKey(mLoginID));
}

// For example, the ID "x" gives "accountToken:x"; the colon keeps every such key distinct from the
// old single key.
QString PLMyInfoManager::savedTokenKey(const QString &userID) { return QStringLiteral("accountToken:") + userID; }

void PLMyInfoManager::adoptTokenOfBefore()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // Returns early once the old key is gone, which is the usual case, since the first pass
    // removes it.
    if (!defaults.objectForKey(kTokenKeyOfBefore).isValid())
        return;
    const QString token = defaults.stringForKey(kTokenKeyOfBefore);
    // It was the account's the messenger saved as its own, and moves to
    // that account now, once: the single key goes, so that no account the
    // messenger saves later can read it.
    QVariantMap changes{{kTokenKeyOfBefore, QVariant()}};
    const QString name = defaults.stringForKey(QStringLiteral("accountname"));
    const QString domain = defaults.stringForKey(QStringLiteral("accountDomain"));
    // Without a name, a domain or a token, the old token has no account to go to and is only
    // removed. Example: name "x" and domain "y" target the key "accountToken:x@y", and a token
    // already saved there wins over the old one.
    if (!name.isEmpty() && !domain.isEmpty() && !token.isEmpty()) {
        const QString key = savedTokenKey(name + QLatin1Char('@') + domain);
        if (!defaults.objectForKey(key).isValid())
            changes.insert(key, token);
    }
    defaults.setObjects(changes);
}

QString PLMyInfoManager::savedToken(const QString &userID)
{
    if (userID.isEmpty())
        return {};
    {
        QMutexLocker lock(&mLock);
        const QString received = mReceivedTokens.value(userID);
        // An empty entry, left by an empty token, falls through to the settings file.
        if (!received.isEmpty())
            return received;
    }
    // Runs before the file is read, so that a token just moved from the old key is found by this
    // same call.
    adoptTokenOfBefore();
    return UserDefaults::standardUserDefaults().stringForKey(savedTokenKey(userID));
}

bool PLMyInfoManager::forgetSavedToken(const QString &userID, const QString &refused)
{
    if (userID.isEmpty())
        return false;
    const auto matches = [&refused](const QString &token) {
        // A null `refused` matches any saved token. An empty but non-null one matches nothing,
        // since an empty token never matches. With refused "T1", a token "T2" saved by another
        // sign-in is kept.
        return !token.isEmpty() && (refused.isNull() || token == refused);
    };
    bool forgot = false;
    {
        QMutexLocker lock(&mLock);
        // Only the memory copy is touched under the lock; the settings file is read after the lock
        // is released.
        if (matches(mReceivedTokens.value(userID)))
            forgot = mReceivedTokens.remove(userID) > 0;
    }
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // What another process saved since counts: a newer token stays.
    defaults.synchronize();
    adoptTokenOfBefore();
    const QString key = savedTokenKey(userID);
    if (!matches(defaults.stringForKey(key)))
        return forgot;
    // Answers true when the file's token was removed, whatever happened in memory.
    defaults.removeObjectForKey(key);
    return true;
}

PLProfileDict PLMyInfoManager::profileDictFrom(const QString &reply)
{
    PLProfileDict profile;
    bool inSection = false;
    const QStringList lines = reply.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        if (!inSection) {
            // Everything before the "[profile]" header is skipped, and a later "[profile]" header
            // starts reading again.
            inSection = line == QLatin1String("[profile]");
            continue;
        }
        const QStringList pieces = line.split(QLatin1Char('='));
        // Only lines with exactly one "=" become entries, so "a=b=c" is dropped, and a repeated
        // key keeps its last value. A header line ends the section unless it also holds exactly
        // one "=".
        if (pieces.size() == 2)
            profile.insert(trimSpacesAndTabs(pieces.at(0)), trimSpacesAndTabs(pieces.at(1)));
        else if (line.startsWith(QLatin1Char('[')))
            inSection = false;
    }
    return profile;
}

void PLMyInfoManager::downloadProfile(QObject *context)
{
    const QString url = PLConfManager::sharedManager().valueForKey(QStringLiteral("get_profile_url"));
    PL_GUARD_OBJECT(!url.isNull());
    // Copied now, on the calling thread, so the worker never reads the manager's unlocked fields;
    // the generation marks which sign-in asked.
    const QString cmnValue = mCMN;
    const QString ticketValue = mTicket;
    const quint64 generation = mGeneration;
    // On the program's web workers, which abort it when the context's
    // requests are abandoned (its sign-out) or the program ends.
    PLWebWorkers::run(
        context,
        [url, cmnValue, ticketValue]() -> QString {
            // Without a CMN or a ticket, the worker answers a null string, which the completion
            // drops.
            PL_GUARD_OBJECT(!cmnValue.isNull() && !ticketValue.isNull(), QString());
            // Both values go into a form body: escape them, or a "&" or "="
            // in a ticket would cut the body into other fields.
            const QString body = QStringLiteral("type=service&cmn=%1&ticket=%2")
                                     .arg(urlEncode(cmnValue), urlEncode(ticketValue));
            // Stays null if the request does not assign it, so a failure reaches the completion as
            // a null reply.
            QString reply;
            PL_LOG_EXCEPTIONS(reply = PLHTTPManager::sharedManager().getReqPOST(body, url));
            return reply;
        },
        [generation](const QString &reply) {
            // A failed request (the web server gone, say) has told itself in
            // its own "request failed" line: nothing more to say.
            if (reply.isNull())
                return;
            // The closing line ends the section; on its own line, so that it
            // never joins the last value of a reply without a final line feed.
            QString text = reply;
            if (!text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
            text += QLatin1String("[Test]");
            // Goes through sharedManager(), since the completion captures only the generation and
            // not this.
            sharedManager().profileDownloaded(profileDictFrom(text), generation);
        });
}

void PLMyInfoManager::profileDownloaded(const PLProfileDict &profile, quint64 generation)
{
    // reset() increments mGeneration, so a reply to a download started before the reset no longer
    // matches.
    if (generation != mGeneration) {
        plLog(QStringLiteral("profile of a previous sign-in dropped"));
        return;
    }
    setMProfileDict(profile);
}

void PLMyInfoManager::setDisableCertAlert(bool disable)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // The choice is stored only when this login ID already has a preferences dictionary; the
    // in-memory flag is set regardless.
    if (!mLoginID.isNull() && defaults.hasUserDictionary(mLoginID)) {
        QVariantMap prefs = defaults.userDictionary(mLoginID);
        prefs.insert(QStringLiteral("disableCertAlert"), disable);
        defaults.setUserDictionary(mLoginID, prefs);
    }
    mCertAlertDisable = disable;
}

bool PLMyInfoManager::disableCertAlert() const
{
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    // A first sign-in has no settings of its own yet: nothing was switched off.
    if (mLoginID.isNull() || !defaults.hasUserDictionary(mLoginID))
        return false;
    // True only when this run's flag and the stored value are both set; after a relaunch the flag
    // starts false.
    return mCertAlertDisable && defaults.userDictionary(mLoginID).value(QStringLiteral("disableCertAlert")).toBool();
}

void PLMyInfoManager::reset()
{
    // The Q7 number, login type, status, server details, session list and
    // the two switches survive a reset.
    mIPAddress.clear();
    mLoginID.clear();
    mVelaID.clear();
    mName.clear();
    mNickName.clear();
    mMobile.clear();
    mEmail.clear();
    mCMN.clear();
    mTicket.clear();
    mTokenValue.clear();
    mVelaCMN.clear();
    mIsOrchardGuestBookHasNewPost = false;
    mIsQ7Mode = false;
    mIsTarnMode = false;
    mIsGlobalMode = false;
    // The lock-guarded fields are cleared under mLock, and the generation bump made there causes a
    // pending profile download to drop its reply.
    QMutexLocker lock(&mLock);
    mOrchardCMN.clear();
    mOrchardID.clear();
    mProfileDictValue.clear();
    mUserConfPath.clear();
    ++mGeneration;
}

void PLMyInfoManager::resetForTesting()
{
    // Runs reset() first, which takes and releases the lock, then clears what reset keeps;
    // mGeneration is not rewound.
    reset();
    mQ7CMN.clear();
    mLoginTypeValue.clear();
    mStatus = 0;
    mDpIP.clear();
    mDpName.clear();
    mDpPort = 0;
    mDpPCName.clear();
    mDpPCID.clear();
    mDpLocationKey.clear();
    mDpKey.clear();
    mMsCount = 0;
    mMsList.clear();
    mIsAutoViewSessionManager = false;
    mCertAlertDisable = false;
    QMutexLocker lock(&mLock);
    // The received tokens go last, so a later savedToken() reads only the settings file.
    mReceivedTokens.clear();
}

} // namespace parley
