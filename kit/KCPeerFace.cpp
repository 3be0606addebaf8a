#include "KCPeerFace.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QRawFont>

namespace {

struct FaceLook
{
    bool usable = false; // installed and not a symbol font
    QRawFont raw;
};

const FaceLook &lookAt(const QString &face)
{
    // Peers name few faces; a peer naming thousands only costs a fresh look.
    static QHash<QString, FaceLook> looks;
    constexpr qsizetype kMostFaces = 64;
    if (const auto found = looks.constFind(face); found != looks.constEnd())
        return *found;
    if (looks.size() >= kMostFaces)
        looks.clear();
    FaceLook look;
    QFont font(face);
    font.setStyleStrategy(QFont::NoFontMerging);
    const QString family = QFontInfo(font).family();
    // A face that is not installed is whatever the configuration picks in
    // its place: our own face is the better guess.
    const bool installed = family.compare(face, Qt::CaseInsensitive) == 0;
    if (installed && !QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol)) {
        look.raw = QRawFont::fromFont(font);
        look.usable = look.raw.isValid();
    }
    return *looks.insert(face, look);
}

} // namespace

QString KCReadableFace(const QString &face, const QString &text, const QString &fallback)
{
    if (face.isEmpty() || face == fallback)
        return fallback;
    const FaceLook &look = lookAt(face);
    if (!look.usable)
        return fallback;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (QChar::isLetterOrNumber(code) && !look.raw.supportsCharacter(code))
            return fallback;
    }
    return face;
}
