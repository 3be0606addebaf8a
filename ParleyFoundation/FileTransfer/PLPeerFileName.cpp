#include "PLPeerFileName.h"

#include "Utils/PLPeerText.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include <memory>
#include <vector>

namespace parley::PLPeerFileName {

namespace {

int utf8Bytes(const QString &text) { return int(text.toUtf8().size()); }

// Shows as nothing, or as a blank that is not one: never part of a saved name.
bool isInvisible(char32_t code)
{
    if (code == 0x2800) // braille pattern blank
        return true;
    if ((code & 0xFFFE) == 0xFFFE || (code >= 0xFDD0 && code <= 0xFDEF))
        return true; // noncharacters
    // Every character a renderer may draw as nothing: the variation
    // selectors, the combining grapheme joiner, the Mongolian and Khmer
    // fillers, the Hangul fillers, tags, and whatever Unicode adds to them.
    if (u_hasBinaryProperty(UChar32(code), UCHAR_DEFAULT_IGNORABLE_CODE_POINT))
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

struct SpoofCheckerClose
{
    void operator()(USpoofChecker *checker) const { uspoof_close(checker); }
};

// Reads as a full stop without being one, so that it could fake the start
// of an extension: a character whose compatibility form is "." (one dot
// leader, the small and fullwidth stops) or that ICU's confusable data
// takes for one. Letters and digits that look like a dot (the Arabic-Indic
// zero, a Lisu tone letter) are text of their script and stay.
bool isLookAlikeDot(char32_t code)
{
    if (code < 0x80)
        return false;
    const int8_t type = u_charType(UChar32(code));
    if (type == U_DECIMAL_DIGIT_NUMBER || type == U_OTHER_NUMBER || type == U_LETTER_NUMBER
        || (type >= U_UPPERCASE_LETTER && type <= U_OTHER_LETTER))
        return false;
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, UChar32(code));
    UChar formed[8];
    UErrorCode status = U_ZERO_ERROR;
    if (const UNormalizer2 *nfkc = unorm2_getNFKCInstance(&status); U_SUCCESS(status)) {
        const int32_t formedLength = unorm2_normalize(nfkc, source, length, formed, 8, &status);
        if (U_SUCCESS(status) && formedLength == 1 && formed[0] == u'.')
            return true;
    }
    // One checker for the process: its skeletons are read-only.
    static const std::unique_ptr<USpoofChecker, SpoofCheckerClose> checker([] {
        UErrorCode openStatus = U_ZERO_ERROR;
        USpoofChecker *opened = uspoof_open(&openStatus);
        return U_SUCCESS(openStatus) ? opened : nullptr;
    }());
    if (!checker)
        return false;
    status = U_ZERO_ERROR;
    const int32_t skeletonLength = uspoof_getSkeleton(checker.get(), 0, source, length, formed, 8, &status);
    return U_SUCCESS(status) && skeletonLength == 1 && formed[0] == u'.';
}

bool isBlank(char32_t code) { return QChar::category(code) == QChar::Separator_Space; }

// The UTF-8 bytes of one character: a surrogate pair, or one code unit.
int utf8Width(bool pair, char16_t u) { return pair ? 4 : u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

// The end of `text` cut at a character boundary to at most `maxBytes` bytes of UTF-8.
QString tailToBytes(const QString &text, int maxBytes)
{
    int bytes = 0;
    qsizetype start = text.size();
    while (start > 0) {
        const bool pair = text.at(start - 1).isLowSurrogate() && start >= 2 && text.at(start - 2).isHighSurrogate();
        const int width = utf8Width(pair, text.at(start - 1).unicode());
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        start -= pair ? 2 : 1;
    }
    return text.mid(start);
}

} // namespace

bool isAcceptable(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.toUtf8().size() > kMaxBytes)
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // Backslash too: the name may be shown or saved on other systems.
        if (u == u'/' || u == u'\\' || u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            return false;
    }
    // Unpaired surrogates would not survive the conversion to a file name.
    return name.isValidUtf16();
}

QString visibleName(const QString &name)
{
    struct Character
    {
        char32_t code;
        QStringView text;
    };
    std::vector<Character> characters;
    characters.reserve(size_t(name.size()));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const bool pair = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        const char32_t code = pair ? QChar::surrogateToUcs4(name.at(i), name.at(i + 1)) : char32_t(name.at(i).unicode());
        characters.push_back({code, QStringView(name).sliced(i, pair ? 2 : 1)});
        i += pair ? 1 : 0;
    }
    // The invisible characters first; then the blanks, a blank being in a
    // run when the nearest visible character on either side is a blank
    // too: an invisible one between two blanks does not part them.
    std::vector<bool> hidden(characters.size());
    for (size_t i = 0; i < characters.size(); ++i)
        hidden[i] = isInvisible(characters[i].code) || isLookAlikeDot(characters[i].code);
    const auto blankBeside = [&](size_t i, int step) {
        for (qsizetype j = qsizetype(i) + step; j >= 0 && j < qsizetype(characters.size()); j += step) {
            if (!hidden[size_t(j)])
                return isBlank(characters[size_t(j)].code);
        }
        return false;
    };
    QString visible;
    visible.reserve(name.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        const bool inRunOfBlanks =
            !hidden[i] && isBlank(characters[i].code) && (blankBeside(i, -1) || blankBeside(i, 1));
        if (hidden[i] || inRunOfBlanks)
            visible.append(QLatin1Char('_'));
        else
            visible.append(characters[i].text);
    }
    return visible;
}

QString savedName(const QString &name)
{
    QString saved = visibleName(name);
    if (saved.startsWith(QLatin1Char('.')))
        saved.prepend(QLatin1Char('_'));
    // The prefix may push a name of the largest size over it.
    return utf8Bytes(saved) > kMaxBytes ? fitted(split(saved), QString(), kMaxBytes) : saved;
}

QString shownName(const QString &name) { return PLPeerText::shownName(visibleName(name)); }

QString truncatedToBytes(const QString &text, int maxBytes)
{
    int bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate();
        const int width = utf8Width(pair, text.at(end).unicode());
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

Parts split(const QString &name)
{
    qsizetype start = 0;
    while (start < name.size() && (name.at(start) == QLatin1Char('.') || name.at(start) == QLatin1Char('_')))
        ++start;
    const qsizetype dot = name.indexOf(QLatin1Char('.'), start);
    return dot > 0 ? Parts{name.left(dot), name.mid(dot)} : Parts{name, QString()};
}

QString fitted(const Parts &parts, const QString &middle, int maxBytes)
{
    const int room = maxBytes - utf8Bytes(middle);
    if (utf8Bytes(parts.stem) + utf8Bytes(parts.extension) <= room)
        return parts.stem + middle + parts.extension;
    const QString firstOfStem =
        parts.stem.isEmpty() ? QString() : parts.stem.left(parts.stem.at(0).isHighSurrogate() ? 2 : 1);
    const int extensionRoom = room - utf8Bytes(firstOfStem);
    QString stem = parts.stem;
    QString extension = parts.extension;
    if (utf8Bytes(extension) > extensionRoom) {
        // ".tar.gz" gives way to ".gz", the part that says what the file is.
        const qsizetype last = extension.lastIndexOf(QLatin1Char('.'));
        if (last > 0) {
            stem += extension.left(last);
            extension = extension.mid(last);
        }
    }
    if (utf8Bytes(extension) > extensionRoom)
        extension = extension.left(1) + tailToBytes(extension.mid(1), extensionRoom - 1);
    return truncatedToBytes(stem, room - utf8Bytes(extension)) + middle + extension;
}

} // namespace parley::PLPeerFileName
