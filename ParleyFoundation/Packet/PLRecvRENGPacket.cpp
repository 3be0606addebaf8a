#include "PLRecvRENGPacket.h"

namespace parley {

void PLRecvRENGPacket::decodeFields()
{
    readRawField(QStringLiteral("newGroupCache"), 2);
    if (tidFieldIsZero()) {
        readRawField(QStringLiteral("groupID"), 3);
        // Shown and stored, so unescaped like the group list's names.
        readField(QStringLiteral("groupName"), 4);
    }
}

} // namespace parley
