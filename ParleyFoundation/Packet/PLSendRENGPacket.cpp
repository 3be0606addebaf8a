/*
 * Sends RENG with the local group cache and group ID as wire text and the new group name as typed
 * text. The four-argument setTID replaces all three fields and the tid.
 */
#include "PLSendRENGPacket.h"

namespace parley {

PLSendRENGPacket::PLSendRENGPacket(qint32 tid)
    : PLSendPacket(tid)
{
    mCommand = QStringLiteral("RENG");
}

void PLSendRENGPacket::setTID(qint32 tid, const QString &localGroupCache, const QString &groupID,
                              const QString &groupName)
{
    mTID = tid;
    mLocalGroupCache = localGroupCache;
    mGroupID = groupID;
    mGroupName = groupName;
}

bool PLSendRENGPacket::composeParams()
{
    mParams = {mLocalGroupCache, mGroupID, PLSendParam::text(mGroupName)};
    return true;
}

} // namespace parley
