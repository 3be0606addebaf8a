/*
 * Decodes a message line: exactly two fields (command and tid) make an acknowledgement; otherwise
 * fields 2 to 4 are named ID, type and msg, and the packet is a message.
 */
#include "PLRecvMESGPacket.h"

namespace parley {

namespace {
const PLFieldNames kMESGFieldNames{QStringLiteral("ID"), QStringLiteral("type"), QStringLiteral("msg")};
} // namespace

const PLFieldNames &PLRecvMESGPacket::fieldNames()
{
    return kMESGFieldNames;
}

void PLRecvMESGPacket::decodeFields()
{
    if (fieldCount() == 2) {
        mPacketType = Acknowledgement;
        return;
    }
    readFields(2, fieldNames());
    mPacketType = Message;
}

} // namespace parley
