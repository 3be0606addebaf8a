/*
 * Writes the thirteen ENTR parameters in wire order. Only the nickname and the name are typed
 * text, so a typed "%00" in them is escaped.
 */
#include "PLSendENTRPacket.h"

namespace parley {

PLSendENTRPacket::PLSendENTRPacket(qint32 tid)
    : PLSendPacket(tid)
{
    setCommand(QStringLiteral("ENTR"));
}

bool PLSendENTRPacket::composeParams()
{
    mParams = {mID,         PLSendParam::text(mNickName), PLSendParam::text(mName), mKey,     mCharEncodeType,
               mEncrypt,    mPver,        mDeviceType,  mClientVer, mOSVer, mLineSeq, mCMN, mLangPack};
    return true;
}

} // namespace parley
