#include "PLRecvADSBPacket.h"

namespace parley {

void PLRecvADSBPacket::decodeFields()
{
    mTid = tID();
    readRawFields(2, {QStringLiteral("event"), QStringLiteral("targetCMN")});
    if (mTid != 0 && event() == QLatin1String("REJCT"))
        return;
    // The name is shown and stored, so it is unescaped like the buddy list's names.
    readField(QStringLiteral("targetName"), 4);
    if (mTid == 0)
        readRawFields(5, {QStringLiteral("groupCache"), QStringLiteral("targetArea"), QStringLiteral("targetID"),
                          QStringLiteral("targetGID")});
    else
        readRawFields(5, {QStringLiteral("groupCache"), QStringLiteral("targetArea")});
}

} // namespace parley
