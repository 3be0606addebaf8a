/*
 * Sends CNIK with the nickname as its only parameter, escaped as typed text; an empty or unset
 * nickname goes out as the empty field.
 */
#include "PLSendCNIKPacket.h"

namespace parley {

PLSendCNIKPacket::PLSendCNIKPacket(qint32 tid)
    : PLSendPacket(tid)
{
    mCommand = QStringLiteral("CNIK");
}

void PLSendCNIKPacket::setTID(qint32 tid, const QString &nickName)
{
    mTID = tid;
    mNickName = nickName;
}

bool PLSendCNIKPacket::composeParams()
{
    mParams = {PLSendParam::text(mNickName)};
    return true;
}

} // namespace parley
