/*
 * Builds the FILE transfer commands. Each setter picks a form of fields, most of them ending in
 * the field "0", and composeParams() sends that form as wire text. A DATA form also carries its
 * bytes as a counted body that only data() writes out. appendDataLine() writes a DATA header
 * straight into a byte buffer instead.
 */
#include "PLSendFILEPacket.h"

#include <charconv>
#include <string_view>

namespace parley {

namespace {
const QString kClose = QStringLiteral("0");
const QString kData = QStringLiteral("DATA");
}

PLSendFILEPacket::PLSendFILEPacket(qint32 tid)
    : PLSendPacket(tid)
{
    setCommand(QStringLiteral("FILE"));
}

void PLSendFILEPacket::setFileAcceptWithCookie(const QString &cookie)
{
    setForm({QStringLiteral("ACCEPT"), cookie, kClose});
}

void PLSendFILEPacket::setFileCancelWithCookie(const QString &cookie)
{
    setForm({QStringLiteral("CANCEL"), cookie, kClose});
}

void PLSendFILEPacket::setFileInfo(const QString &, qint64 size)
{
    setForm({QStringLiteral("INFO"), QStringLiteral("FILENAME"), QString::number(size), QStringLiteral("CHAT"), kClose});
}

void PLSendFILEPacket::setFileStartWithPosition(qint64 position)
{
    setForm({QStringLiteral("START"), QString::number(position), kClose});
}

void PLSendFILEPacket::setFileStop()
{
    setForm({QStringLiteral("STOP"), kClose});
}

void PLSendFILEPacket::setFileEnd()
{
    setForm({QStringLiteral("END"), kClose});
}

void PLSendFILEPacket::setFileDataWithBody(const QByteArray &body)
{
    mFileData = body;
    setForm({kData});
}

void PLSendFILEPacket::appendDataLine(QByteArray &out, qint32 tid, qint64 length)
{
    // The word and the numbers need no escaping (see wireParameter()). A
    // sender writes one line per chunk: written in place, in one piece.
    constexpr qsizetype kLongest = 64;
    // Grows the buffer by 64 bytes, writes into it, then cuts it back. The longest header is 44
    // bytes (5 + an 11-character tid + 6 + a 20-character length + 2). For tid 7 and length 4096
    // it appends "FILE 7 DATA 4096\r\n", 18 bytes.
    const qsizetype start = out.size();
    out.resize(start + kLongest);
    char *const begin = out.data() + start;
    char *const limit = begin + kLongest;
    const auto put = [limit](char *at, std::string_view text) {
        return at + text.copy(at, std::size_t(limit - at));
    };
    char *at = put(begin, "FILE ");
    at = std::to_chars(at, limit, tid).ptr;
    at = put(at, " DATA ");
    at = std::to_chars(at, limit, length).ptr;
    at = put(at, "\r\n");
    out.resize(start + (at - begin));
}

bool PLSendFILEPacket::composeParams()
{
    setMParams(mFormFields);
    // Only a DATA form appends its byte length as the last parameter and keeps the bytes for
    // data().
    if (mFormFields.value(0) == kData)
        appendBodyBytes(mFileData);
    return true;
}

} // namespace parley
