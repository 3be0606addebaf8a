// Arbitrary bytes as a message-box record file read back from disk, and as
// the payload of a file whose header and checksum are right (so that the
// CBOR reader is reached). Whatever is accepted must write and read back to
// the same file.

#include "FuzzSupport.h"
#include "MessageBoxRecordFile.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace parley;
using parley::plugin::MessageBoxRecordFile;

namespace {

void check(const QByteArray &file)
{
    const auto record = MessageBoxRecordFile::decode(file);
    if (!record)
        return;
    const auto written = MessageBoxRecordFile::encode(*record);
    if (!written)
        std::abort(); // what was read must be writable
    const auto again = MessageBoxRecordFile::decode(*written);
    if (!again || MessageBoxRecordFile::encode(*again) != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::silenceLog();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check(bytes);
    char length[4];
    qToBigEndian(quint32(bytes.size()), length);
    check(QByteArray("PLMB\x01", 5) + QByteArray(length, 4) + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)
          + bytes);
    return 0;
}
