#pragma once

// The peer's connection requests this client honours to send it files: each
// (REQC NEW, answered, or REQC FR, followed; by the peer and its P2P cookie)
// holds one of the files offered to that peer and still waiting, so that the
// requests of a peer never outnumber its files. The request names no file:
// it holds the first free one until the peer's FILE ACCEPT on a connection
// of that cookie binds it to the file accepted (the peer may accept its
// files in another order: requests not yet bound trade the files they
// hold). A cookie serves that one file only: once the file has gone, by
// whatever connection, or was cancelled, the cookie serves nothing. But a
// request not yet bound whose file the peer refused (or the user withdrew)
// was not for that file: it holds the next free one. Direct and relayed
// requests are counted apart (a download that found no direct connection
// asks for the relay), each kind one per file.

#include "PLPeerCookie.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace parley {

class PLUploadGrants
{
public:
    enum class Kind { Direct, Relay };
    struct Grant
    {
        QString peerID;
        QString myID;
        Kind kind = Kind::Direct;
        // Held: reserved while not bound (empty: the one it held was
        // withdrawn, and it takes the next free one).
        QString file;
        bool bound = false;
    };

    // Records the request when a file of `open` (the files offered to the
    // peer and still waiting), other than the `barred` ones, is free for it;
    // false when the cookie is already recorded or every such file is held.
    bool grant(Kind kind, const QString &peerID, const QString &myID, const QString &cookie, const QStringList &open,
               const QStringList &barred = {});
    const Grant *find(const QString &peerID, const QString &cookie) const;
    // The file the cookie holds while it is still waiting; empty when the
    // request is over (its file sent, cancelled, or carried by another
    // connection).
    QString fileFor(const QString &peerID, const QString &cookie, const QStringList &open) const;
    // On the peer's FILE ACCEPT: true when the cookie serves that file (the
    // one bound to it, or one held by no bound request, bound now).
    bool bind(const QString &peerID, const QString &cookie, const QString &file, const QStringList &open);
    void remove(const QString &peerID, const QString &cookie);
    // The file offered to the peer ends unsent (refused, cancelled): the
    // requests not yet bound that held it hold the next free one.
    void withdraw(const QString &peerID, const QString &file);
    void clear() { mGrants.clear(); }

private:
    // Whether another grant for the peer holds the file: one of the same
    // kind, or one bound to it.
    bool isHeld(const QString &file, const Grant &by, const PLPeerCookie &exceptKey) const;
    // The first of `open` that no other grant holds for the peer; empty when none.
    QString freeFileFor(const Grant &grant, const PLPeerCookie &key, const QStringList &open) const;

    QHash<PLPeerCookie, Grant> mGrants;
};

} // namespace parley
