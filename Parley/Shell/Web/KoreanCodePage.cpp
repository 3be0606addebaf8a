/*
 * Converts between Qt strings and code page 949 bytes through iconv, one small piece at a time, so
 * that a piece that fails costs only itself. encode gathers ASCII characters into runs and
 * converts every other character alone, letting the caller choose what an unconvertible character
 * becomes. decode splits the bytes into one- or two-byte units by their lead byte and turns each
 * unit that fails into U+FFFD. Converter owns one iconv handle and resets its state before every
 * piece.
 */
#include "KoreanCodePage.h"

#include <QList>
#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace parley {

namespace {

// Owns one iconv handle for a single encode or decode; copying is deleted so the handle is closed
// exactly once.
class Converter
{
public:
    Converter(const char *to, const char *from) : mHandle(iconv_open(to, from)) {}
    ~Converter()
    {
        if (isOpen())
            iconv_close(mHandle);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    // iconv_open reports failure as (iconv_t)-1, which is kept here and checked before each use.
    bool isOpen() const { return mHandle != iconv_t(-1); }

    // Converts one piece; answers false when the piece does not convert.
    bool convert(const QByteArray &in, QByteArray *out)
    {
        // Resets the conversion state, so that an earlier piece's failure leaves nothing behind
        // for this one.
        iconv(mHandle, nullptr, nullptr, nullptr, nullptr);
        // Four output bytes per input byte, plus slack: a CP949 unit of at most two bytes becomes
        // at most three UTF-8 bytes.
        QByteArray buffer(in.size() * 4 + 16, '\0');
        char *inPtr = const_cast<char *>(in.constData());
        size_t inLeft = size_t(in.size());
        char *outPtr = buffer.data();
        size_t outLeft = size_t(buffer.size());
        if (iconv(mHandle, &inPtr, &inLeft, &outPtr, &outLeft) == size_t(-1))
            return false;
        // This flush writes any pending shift sequence; only the bytes actually produced are
        // appended.
        if (iconv(mHandle, nullptr, nullptr, &outPtr, &outLeft) == size_t(-1))
            return false;
        out->append(buffer.constData(), buffer.size() - qsizetype(outLeft));
        return true;
    }

private:
    iconv_t mHandle;
};

} // namespace

QByteArray KoreanCodePage::encode(const QString &text, const Replacement &replacement)
{
    QByteArray out;
    Converter converter("CP949", "UTF-8");
    // Character by character, so that one the code page lacks costs only itself.
    QByteArray run;
    const auto flush = [&] {
        if (!run.isEmpty() && converter.isOpen() && !converter.convert(run, &out))
            out += '?';
        run.clear();
    };
    const QList<uint> codePoints = text.toUcs4();
    for (const uint codePoint : codePoints) {
        // ASCII characters collect into a run, which is converted in one call at the next
        // non-ASCII character or at the end.
        if (codePoint < 0x80) {
            run += char(codePoint);
            continue;
        }
        flush();
        const QByteArray utf8 = QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoint), 1).toUtf8();
        if (!converter.isOpen() || !converter.convert(utf8, &out))
            out += replacement ? replacement(char32_t(codePoint)) : QByteArray("?");
    }
    flush();
    return out;
}

QString KoreanCodePage::decode(const QByteArray &bytes)
{
    Converter converter("UTF-8", "CP949");
    QString out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const uchar lead = uchar(bytes[i]);
        // A byte from 0x81 to 0xFE with a byte after it starts a two-byte unit; any other byte,
        // including such a lead byte at the very end, is tried alone. Example: 0xB0 0xA1 0x41 is
        // read as one two-byte unit, then 'A'.
        const qsizetype width = lead >= 0x81 && lead <= 0xFE && i + 1 < bytes.size() ? 2 : 1;
        QByteArray utf8;
        if (converter.isOpen() && converter.convert(bytes.mid(i, width), &utf8)) {
            out += QString::fromUtf8(utf8);
        } else {
            out += QChar(0xFFFD);
        }
        i += width;
    }
    return out;
}

} // namespace parley
