/*
 * Sends MESG with its type as wire text and the message as typed text.
 */
#include "PLSendMESGPacket.h"

namespace parley {

PLSendMESGPacket::PLSendMESGPacket(qint32 tid)
    : PLSendPacket(tid)
{
    setCommand(QStringLiteral("MESG"));
}

bool PLSendMESGPacket::composeParams()
{
    mParams = {mType, PLSendParam::text(mMsg)};
    return true;
}

} // namespace parley
