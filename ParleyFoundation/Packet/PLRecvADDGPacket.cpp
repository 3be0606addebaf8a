#include "PLRecvADDGPacket.h"

namespace parley {

void PLRecvADDGPacket::decodeFields()
{
    readRawField(QStringLiteral("newGroupCache"), 2);
    readRawField(QStringLiteral("groupID"), 3);
    // A group made on another login: its name is shown and stored, so it is
    // unescaped like the group list's names.
    if (tidFieldIsZero())
        readField(QStringLiteral("groupName"), 4);
}

} // namespace parley
