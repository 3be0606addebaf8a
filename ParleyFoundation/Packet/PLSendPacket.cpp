/*
 * Turns a command, tid and parameters into one CR LF line, escaping each parameter unless it is
 * the empty field. A text body follows the line, or a byte body follows its UTF-8 form.
 * packetString() clears both bodies and calls composeParams() first, so each call reflects the
 * current fields.
 */
#include "PLSendPacket.h"

#include "Utils/ParleyStringAdditions.h"

#include <algorithm>
#include <charconv>

namespace parley {

// Null or empty is always the empty field; "%00" counts as one only when it is not typed text.
bool PLSendParam::isEmptyField() const { return mValue.isEmpty() || (!mTyped && mValue == kEmptyField); }

PLSendPacket::PLSendPacket(qint32 tid)
    : mCommand(QLatin1String(""))
    , mTID(tid)
{
}

PLSendPacket::~PLSendPacket() = default;

void PLSendPacket::setMParams(const QStringList &params)
{
    mParams.clear();
    mParams.reserve(params.size());
    for (const QString &param : params)
        mParams.append(param);
}

QString PLSendPacket::wireParameter(const PLSendParam &parameter)
{
    if (parameter.isEmptyField())
        return kEmptyField;
    return stringByParleyEncoding(parameter.value());
}

void PLSendPacket::appendBody(const QString &body)
{
    mBody = body;
    // Counts UTF-8 bytes, not characters: "héllo" has five characters but gives "6".
    mParams.append(QString::number(body.toUtf8().size()));
}

void PLSendPacket::appendBodyBytes(const QByteArray &body)
{
    mBodyBytes = body;
    mParams.append(QString::number(body.size()));
}

QString PLSendPacket::packetString()
{
    mBody.clear();
    mBodyBytes.clear();
    if (!composeParams())
        return QString();
    // Built in one buffer: a chat line is sent per message, and a string per
    // escaped parameter cost as much as the rest of the line.
    qsizetype size = mCommand.size() + 12 + 2 + mBody.size();
    for (const PLSendParam &parameter : std::as_const(mParams))
        size += 1 + std::max<qsizetype>(parameter.value().size(), kEmptyField.size());
    QString line;
    line.reserve(size);
    line += mCommand;
    line += QLatin1Char(' ');
    char digits[12];
    line += QLatin1StringView(digits, std::to_chars(digits, digits + sizeof digits, mTID).ptr);
    for (const PLSendParam &parameter : std::as_const(mParams)) {
        line += QLatin1Char(' ');
        if (parameter.isEmptyField())
            line += kEmptyField;
        else
            appendParleyEncoded(line, parameter.value());
    }
    line += QLatin1String("\r\n");
    line += mBody;
    return line;
}

QByteArray PLSendPacket::data()
{
    const QString line = packetString();
    if (line.isNull())
        return QByteArray();
    // mBodyBytes is filled only during the packetString() call above, so the bytes belong to this
    // line.
    return line.toUtf8() + mBodyBytes;
}

} // namespace parley
