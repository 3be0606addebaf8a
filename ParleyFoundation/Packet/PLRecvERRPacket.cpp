/*
 * Decodes an error reply, whose field 0 is the numeric code and field 1 the failed request's tid;
 * the sub-code and message at fields 2 and 3 are named only when the line carries them, and
 * errArguments() unescapes every field from 2 on.
 */
#include "PLRecvERRPacket.h"

#include "Utils/ParleyStringAdditions.h"

namespace parley {

PLRecvPacket *PLRecvERRPacket::setParams(const QString &line)
{
    // Not the base step: the command is "ERR" and the tid stays 0.
    PLRecvPacket::setParams(line);
    mCommand = QStringLiteral("ERR");
    mTID = 0;
    return this;
}

void PLRecvERRPacket::decodeFields()
{
    readField(QStringLiteral("errCode"), 0);
    readField(QStringLiteral("errTID"), 1);
    if (fieldCount() > 2)
        readField(QStringLiteral("errSubCode"), 2);
    if (fieldCount() > 3)
        readField(QStringLiteral("errMsg"), 3);
}

QStringList PLRecvERRPacket::errArguments() const
{
    QStringList arguments;
    for (qsizetype i = 2; i < fieldCount(); ++i)
        arguments.append(stringByParleyDecoding(fieldView(i)));
    return arguments;
}

} // namespace parley
