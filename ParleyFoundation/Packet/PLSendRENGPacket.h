/*
 * A send packet for renaming a group, carrying the local group cache, the group ID and the new
 * name for composeParams to write. The three fields can be set one by one or together through the
 * four-argument setTID, while the using-declaration keeps the base setTID(qint32) visible beside
 * it.
 */
#pragma once

// Renames a group.

#include "PLSendPacket.h"

namespace parley {

class PLSendRENGPacket : public PLSendPacket
{
public:
    explicit PLSendRENGPacket(qint32 tid = 0);

    using PLSendPacket::setTID;
    void setTID(qint32 tid, const QString &localGroupCache, const QString &groupID, const QString &groupName);

    const QString &localGroupCache() const { return mLocalGroupCache; }
    void setLocalGroupCache(const QString &localGroupCache) { mLocalGroupCache = localGroupCache; }
    const QString &groupID() const { return mGroupID; }
    void setGroupID(const QString &groupID) { mGroupID = groupID; }
    const QString &groupName() const { return mGroupName; }
    void setGroupName(const QString &groupName) { mGroupName = groupName; }

protected:
    bool composeParams() override;

private:
    // The cache and the ID start as "%00" rather than empty.
    QString mLocalGroupCache = QStringLiteral("%00");
    QString mGroupID = QStringLiteral("%00");
    QString mGroupName; // typed text; null until set
};

} // namespace parley
