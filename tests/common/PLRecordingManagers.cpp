/*
 * Recording doubles for the five manager interfaces the registry hands out, all served by one
 * object. install() puts it in every registry slot; uninstall(), also run by the destructor,
 * clears only the slots that still point at it. Setter-like calls append a text line to mCalls;
 * calls that return a value take it from mAnswers by operation name. Both lists sit behind one
 * mutex, so calls() and setAnswer() can run beside the code under test.
 */
#include "PLRecordingManagers.h"

#include "Sessions/PLManagerRegistry.h"

#include <QMutexLocker>

namespace parley {

// Uninstalling here means the registry is not left pointing at this object once it is destroyed.
PLRecordingManagers::~PLRecordingManagers() { uninstall(); }

void PLRecordingManagers::install()
{
    PLManagerRegistry::setP2PSessionManager(this);
    PLManagerRegistry::setCookieManager(this);
    PLManagerRegistry::setChatSessionManager(this);
    PLManagerRegistry::setFileTransferManager(this);
    PLManagerRegistry::setMailTransferManager(this);
}

void PLRecordingManagers::uninstall()
{
    // The address check leaves alone a manager installed over this one since install(), such as
    // another test's double.
    if (&PLManagerRegistry::p2pSessionManager() == this)
        PLManagerRegistry::setP2PSessionManager(nullptr);
    if (&PLManagerRegistry::cookieManager() == this)
        PLManagerRegistry::setCookieManager(nullptr);
    if (&PLManagerRegistry::chatSessionManager() == this)
        PLManagerRegistry::setChatSessionManager(nullptr);
    if (&PLManagerRegistry::fileTransferManager() == this)
        PLManagerRegistry::setFileTransferManager(nullptr);
    if (&PLManagerRegistry::mailTransferManager() == this)
        PLManagerRegistry::setMailTransferManager(nullptr);
}

void PLRecordingManagers::record(const QString &line)
{
    QMutexLocker lock(&mMutex);
    mCalls.append(line);
}

QStringList PLRecordingManagers::calls() const
{
    QMutexLocker lock(&mMutex);
    return mCalls;
}

void PLRecordingManagers::clear()
{
    QMutexLocker lock(&mMutex);
    mCalls.clear();
    // This also drops the answers, so a test that clears must set its answers again.
    mAnswers.clear();
}

void PLRecordingManagers::setAnswer(const QString &operation, const QVariant &answer)
{
    QMutexLocker lock(&mMutex);
    mAnswers.insert(operation, answer);
}

// An operation never set gives an invalid QVariant, so callers get false, 0, an empty string or an
// empty map.
QVariant PLRecordingManagers::answer(const QString &operation) const
{
    QMutexLocker lock(&mMutex);
    return mAnswers.value(operation);
}

bool PLRecordingManagers::createConnectSession(const QVariantMap &info)
{
    // QVariantMap iterates in key order, so {port: 5, ip: "a"} records "createConnectSession ip=a
    // port=5" whatever order the caller built it in.
    QStringList pairs;
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value().toString());
    record(QStringLiteral("createConnectSession ") + pairs.join(QLatin1Char(' ')));
    return answer(QStringLiteral("createConnectSession")).toBool();
}

// One "reset" line for whichever manager was reset.
void PLRecordingManagers::reset() { record(QStringLiteral("reset")); }
QString PLRecordingManagers::myIP() { return answer(QStringLiteral("myIP")).toString(); }
int PLRecordingManagers::p2pPortNo() { return answer(QStringLiteral("p2pPortNo")).toInt(); }

void PLRecordingManagers::setFileCookie(const QString &fileCookie, const QString &p2pCookie)
{
    record(QStringLiteral("setFileCookie %1 %2").arg(fileCookie, p2pCookie));
}

void PLRecordingManagers::setSender(bool isSender, const QString &p2pCookie)
{
    // A true flag with cookie "c1" records "setSender 1 c1".
    record(QStringLiteral("setSender %1 %2").arg(isSender ? 1 : 0).arg(p2pCookie));
}

void PLRecordingManagers::connectOfferSent(const QString &p2pCookie, const QString &fileCookie, const QString &myID,
                                           const QString &peerID)
{
    record(QStringLiteral("connectOfferSent %1 %2 %3 %4").arg(p2pCookie, fileCookie, myID, peerID));
}

QString PLRecordingManagers::p2pCookie() { return answer(QStringLiteral("p2pCookie")).toString(); }
// The session key is ignored: every key gets the same answer.
QString PLRecordingManagers::ipForSession(const QString &) { return answer(QStringLiteral("ipForSession")).toString(); }
int PLRecordingManagers::portForSession(const QString &) { return answer(QStringLiteral("portForSession")).toInt(); }

QVariantMap PLRecordingManagers::fileInfoForCookie(const QString &)
{
    return answer(QStringLiteral("fileInfoForCookie")).toMap();
}

bool PLRecordingManagers::isP2PSessionExist(const QString &key)
{
    // Unlike the other lookups, this one also records the key it was asked about.
    record(QStringLiteral("isP2PSessionExist ") + key);
    return answer(QStringLiteral("isP2PSessionExist")).toBool();
}

void PLRecordingManagers::setMyIP(const QString &ip) { record(QStringLiteral("setMyIP ") + ip); }
void PLRecordingManagers::setCMN(const QString &cmn) { record(QStringLiteral("setCMN ") + cmn); }

void PLRecordingManagers::setProxyMode(int mode, const QString &serverIP, int portNo)
{
    record(QStringLiteral("setProxyMode %1 %2 %3").arg(mode).arg(serverIP).arg(portNo));
}

void PLRecordingManagers::setSession(PLParleySession *session)
{
    // Only whether a session was given is recorded, not which one.
    record(session ? QStringLiteral("setSession set") : QStringLiteral("setSession none"));
}

} // namespace parley
