#include "PLCookieManager.h"

#include <QRandomGenerator>

#include <limits>

namespace parley {

PLCookieManager &PLCookieManager::sharedManager()
{
    static PLCookieManager instance;
    return instance;
}

PLCookieManager::PLCookieManager() = default;

quint32 PLCookieManager::draw(quint32 top) const
{
    if (mRandom)
        return qMin(mRandom(top), top);
    if (top == std::numeric_limits<quint32>::max())
        return QRandomGenerator::system()->generate();
    return QRandomGenerator::system()->bounded(top + 1);
}

int PLCookieManager::randomPartFor(quint32 random)
{
    const int part = int(random % 1000u);
    return part <= 99 ? part + 100 : part;
}

QString PLCookieManager::fileTransferCookie()
{
    QMutexLocker locker(&mFileCookieLock);
    QString cookie;
    do {
        const quint32 number = draw(quint32(std::numeric_limits<qint32>::max()));
        const int random = randomPartFor(draw(quint32(std::numeric_limits<qint32>::max())));
        cookie = QStringLiteral("%1:%2:%3").arg(number).arg(mCMN).arg(random);
    } while (mIssuedFiles.contains(cookie));
    mIssuedFiles.insert(cookie);
    return cookie;
}

QString PLCookieManager::p2pCookie()
{
    QMutexLocker locker(&mP2PCookieLock);
    QString cookie;
    do {
        cookie = QStringLiteral("%1:%2").arg(mCMN).arg(draw(std::numeric_limits<quint32>::max()));
    } while (mIssuedP2P.contains(cookie));
    mIssuedP2P.insert(cookie);
    return cookie;
}

void PLCookieManager::reset()
{
    // The cookies handed out stay remembered: those of the last sign-in may
    // still name a connection.
    mCMN.clear();
}

} // namespace parley
