#include "PLUploadGrants.h"

namespace parley {

bool PLUploadGrants::isHeld(const QString &file, const Grant &by, const PLPeerCookie &exceptKey) const
{
    for (auto it = mGrants.cbegin(); it != mGrants.cend(); ++it) {
        if (it.key() != exceptKey && it->peerID == by.peerID && it->file == file
            && (it->kind == by.kind || it->bound))
            return true;
    }
    return false;
}

bool PLUploadGrants::grant(Kind kind, const QString &peerID, const QString &myID, const QString &cookie,
                           const QStringList &open, const QStringList &barred)
{
    const PLPeerCookie key{peerID, cookie};
    if (mGrants.contains(key))
        return false;
    // Requests whose file has gone serve nothing: they are forgotten.
    for (auto it = mGrants.begin(); it != mGrants.end();)
        it = it->peerID == peerID && !it->bound && !open.contains(it->file) ? mGrants.erase(it) : std::next(it);
    Grant grant{peerID, myID, kind, QString(), false};
    for (const QString &file : open) {
        if (!barred.contains(file) && !isHeld(file, grant, key)) {
            grant.file = file;
            mGrants.insert(key, grant);
            return true;
        }
    }
    return false;
}

const PLUploadGrants::Grant *PLUploadGrants::find(const QString &peerID, const QString &cookie) const
{
    const auto it = mGrants.constFind(PLPeerCookie{peerID, cookie});
    return it == mGrants.cend() ? nullptr : &*it;
}

QString PLUploadGrants::fileFor(const QString &peerID, const QString &cookie, const QStringList &open) const
{
    const Grant *grant = find(peerID, cookie);
    return grant && open.contains(grant->file) ? grant->file : QString();
}

bool PLUploadGrants::bind(const QString &peerID, const QString &cookie, const QString &file, const QStringList &open)
{
    const PLPeerCookie key{peerID, cookie};
    const auto it = mGrants.find(key);
    // A request whose file went meanwhile (by another connection, or
    // cancelled) is over too.
    if (it == mGrants.end() || !open.contains(file) || !open.contains(it->file))
        return false;
    if (it->bound || it->file == file) {
        it->bound = true;
        return it->file == file;
    }
    for (auto other = mGrants.begin(); other != mGrants.end(); ++other) {
        if (other.key() == key || other->peerID != peerID || other->file != file)
            continue;
        if (other->bound)
            return false;
        // A request not yet bound that held this file holds ours instead:
        // the peer accepts its files in its own order.
        if (other->kind == it->kind)
            other->file = it->file;
    }
    it->file = file;
    it->bound = true;
    return true;
}

void PLUploadGrants::remove(const QString &peerID, const QString &cookie) { mGrants.remove(PLPeerCookie{peerID, cookie}); }

} // namespace parley
