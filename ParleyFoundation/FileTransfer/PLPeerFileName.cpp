#include "PLPeerFileName.h"

#include "Utils/PLPeerText.h"

#include <vector>

namespace parley::PLPeerFileName {

namespace {

int utf8Bytes(const QString &text) { return int(text.toUtf8().size()); }

// Shows as nothing, or as a blank that is not one: never part of a saved name.
bool isInvisible(char32_t code)
{
    switch (code) {
    case 0x115F: // Hangul choseong filler
    case 0x1160: // Hangul jungseong filler
    case 0x3164: // Hangul filler
    case 0xFFA0: // halfwidth Hangul filler
    case 0x2800: // braille pattern blank
        return true;
    default: break;
    }
    if ((code & 0xFFFE) == 0xFFFE || (code >= 0xFDD0 && code <= 0xFDEF))
        return true; // noncharacters
    switch (QChar::category(code)) {
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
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
    QString visible;
    visible.reserve(name.size());
    for (size_t i = 0; i < characters.size(); ++i) {
        const char32_t code = characters[i].code;
        const bool inRunOfBlanks = isBlank(code) && ((i > 0 && isBlank(characters[i - 1].code))
                                                     || (i + 1 < characters.size() && isBlank(characters[i + 1].code)));
        if (isInvisible(code) || inRunOfBlanks)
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
