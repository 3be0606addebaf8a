#include "PLPeerText.h"

namespace parley::PLPeerText {

namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

bool isLineEnd(char16_t u)
{
    return u == u'\r' || u == u'\n' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

} // namespace

bool hasDirectionality(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        // Both halves read before the index moves on: a letter beyond the
        // first plane (Adlam, Hanifi Rohingya) is one code point.
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        switch (QChar::direction(code)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            return true;
        default:
            break;
        }
        // The marks: LRM and RLM are neutral by class but steer their neighbours.
        if (code == 0x200E || code == 0x200F || code == 0x061C)
            return true;
    }
    return false;
}

QString isolated(const QString &text)
{
    if (!hasDirectionality(text))
        return text;
    QString out;
    out.reserve(text.size() + 2);
    out += QChar(kFirstStrongIsolate);
    int open = 0;
    for (const QChar c : text) {
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirLRI || direction == QChar::DirRLI || direction == QChar::DirFSI) {
            ++open;
        } else if (direction == QChar::DirPDI) {
            if (open == 0)
                continue;
            --open;
        }
        out += c;
    }
    // A closing mark ends one isolate with the embeddings and overrides in
    // it: one for each isolate the text left open, then ours.
    out += QString(open + 1, QChar(kPopDirectionalIsolate));
    return out;
}

QString separatorsAsBlanks(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() == 0x2028 || c.unicode() == 0x2029)
            c = QLatin1Char(' ');
    }
    return out;
}

QString oneLine(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue; // CR LF is one end
        out += isLineEnd(u) ? QChar(u' ') : text.at(i);
    }
    return out;
}

QString shownName(const QString &name) { return isolated(oneLine(name)); }

} // namespace parley::PLPeerText
