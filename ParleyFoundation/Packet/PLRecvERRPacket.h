#pragma once

// An error reply: a numeric word in place of the command.

#include "PLRecvPacket.h"

namespace parley {

class PLRecvERRPacket : public PLRecvPacket
{
public:
    // Keeps the raw line, sets the command to "ERR" and leaves the tid at 0;
    // the failed request's tid is the text field "errTID".
    PLRecvPacket *setParams(const QString &line) override;

    qint32 errCode() const { return intValue(QStringLiteral("errCode")); }
    QString errTID() const { return value(QStringLiteral("errTID")); }
    QString errSubCode() const { return value(QStringLiteral("errSubCode")); }
    QString errMessage() const { return value(QStringLiteral("errMsg")); }
    // Every field after the failed request's tid, unescaped: what the
    // server adds to the code (the sub-code and message of a 999, the IDs a
    // memo did not reach with a 205).
    QStringList errArguments() const;

protected:
    void decodeFields() override;
};

} // namespace parley
