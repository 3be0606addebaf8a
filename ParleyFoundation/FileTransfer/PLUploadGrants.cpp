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
    // Requests whose file has gone serve nothing: they are forgotten. Those
    // whose file was withdrawn hold the next free one first.
    for (auto it = mGrants.begin(); it != mGrants.end();) {
        if (it->peerID == peerID && !it->bound && it->file.isEmpty())
            it->file = freeFileFor(*it, it.key(), open);
        it = it->peerID == peerID && !it->bound && !open.contains(it->file) ? mGrants.erase(it) : std::next(it);
    }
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

QString PLUploadGrants::freeFileFor(const Grant &grant, const PLPeerCookie &key, const QStringList &open) const
{
    for (const QString &file : open) {
        if (!isHeld(file, grant, key))
            return file;
    }
    return QString();
}

QString PLUploadGrants::fileFor(const QString &peerID, const QString &cookie, const QStringList &open) const
{
    const Grant *grant = find(peerID, cookie);
    if (grant && grant->file.isEmpty() && !grant->bound)
        return freeFileFor(*grant, PLPeerCookie{peerID, cookie}, open);
    return grant && open.contains(grant->file) ? grant->file : QString();
}

bool PLUploadGrants::bind(const QString &peerID, const QString &cookie, const QString &file, const QStringList &open)
{
    const PLPeerCookie key{peerID, cookie};
    const auto it = mGrants.find(key);
    if (it == mGrants.end() || !open.contains(file))
        return false;
    // A request whose file went meanwhile (by another connection) is over
    // too; one whose file was withdrawn holds none and takes this one, as
    // below.
    if (!(it->file.isEmpty() && !it->bound) && !open.contains(it->file))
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
        // A request not yet bound that held this file holds ours instead
        // (none, when ours was withdrawn: it takes the next free one): the
        // peer accepts its files in its own order.
        if (other->kind == it->kind)
            other->file = it->file;
    }
    it->file = file;
    it->bound = true;
    return true;
}

void PLUploadGrants::remove(const QString &peerID, const QString &cookie) { mGrants.remove(PLPeerCookie{peerID, cookie}); }

void PLUploadGrants::withdraw(const QString &peerID, const QString &file)
{
    for (Grant &grant : mGrants) {
        if (grant.peerID == peerID && !grant.bound && grant.file == file)
            grant.file.clear();
    }
}

} // namespace parley
