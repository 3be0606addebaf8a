#include "TranscriptWriter.h"

#include "EmoticonLookup.h"
#include "EmoticonRuns.h"
#include "MessageLinkifier.h"
#include "TranscriptHtml.h"
#include "Utils/PLPeerText.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

namespace {

// Formats taken from the import are kept for this many faces and colours.
constexpr qsizetype kMostFormats = 64;

// What the HTML import reads otherwise than as written: blanks other than the
// space (it collapses them), paragraph, frame and object marks, and an "&"
// with a ";" after it (it may be an entity); and text the HTML isolates.
bool readsAsWritten(const QString &text)
{
    if (text.isEmpty() || TranscriptHtml::hasServiceLinks(text) || parley::PLPeerText::hasDirectionality(text))
        return false;
    bool ampersand = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ' || u == u'\n' || u == u'\r' || u == QChar::Nbsp)
            continue;
        if (c.isSpace() || u == QChar::ObjectReplacementCharacter || u == 0xFDD0 || u == 0xFDD1)
            return false;
        if (u == u'&')
            ampersand = true;
        else if (u == u';' && ampersand)
            return false;
    }
    return true;
}

// A token the HTML's text holds where the raw text does: between slashes, and
// with nothing that escaping changes or that an entity could hold.
bool plainToken(const QString &token)
{
    if (token.size() < 2 || !token.startsWith(QLatin1Char('/')) || !token.endsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : token) {
        if (c.isSpace() || c == QLatin1Char('&') || c == QLatin1Char(';') || c == QLatin1Char('<')
            || c == QLatin1Char('>') || c == QLatin1Char('"'))
            return false;
    }
    return true;
}

// Plain text (its blanks as TranscriptHtml::hardBlanks leaves them) as the
// import gives its escaped form: line breaks.
QString shownText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return text;
}

// A picture in place of its marker: the marker's format (its link, colour and
// size) less the marker's face, and the image's name.
QTextImageFormat pictureFormat(const QTextCharFormat &marker)
{
    QTextImageFormat image;
    image.merge(marker);
    image.clearProperty(QTextFormat::FontFamilies);
    return image;
}

} // namespace

TranscriptWriter::TranscriptWriter(QString pictureMarker) : mPictureMarker(std::move(pictureMarker)) {}

void TranscriptWriter::insertHtml(QTextCursor &cursor, const TranscriptBlock &block) const
{
    const int from = cursor.position();
    cursor.insertHtml(block.html);
    if (block.pictures.isEmpty())
        return;
    QTextDocument *document = cursor.document();
    const int to = cursor.position();
    struct Marker
    {
        int position;
        QTextCharFormat format;
    };
    std::vector<Marker> markers;
    for (QTextBlock paragraph = document->findBlock(from); paragraph.isValid() && paragraph.position() <= to;
         paragraph = paragraph.next()) {
        for (auto it = paragraph.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QStringList families = fragment.charFormat().fontFamilies().toStringList();
            if (families.value(0) != mPictureMarker)
                continue;
            for (int i = 0; i < fragment.length(); ++i)
                markers.push_back({fragment.position() + i, fragment.charFormat()});
        }
    }
    QTextCursor at(document);
    for (std::size_t i = 0; i < markers.size() && i < std::size_t(block.pictures.size()); ++i) {
        QTextImageFormat image = pictureFormat(markers[i].format);
        image.setName(block.pictures[qsizetype(i)]);
        at.setPosition(markers[i].position);
        at.setPosition(markers[i].position + 1, QTextCursor::KeepAnchor);
        at.setCharFormat(image);
    }
}

std::optional<std::vector<TranscriptWriter::Run>> TranscriptWriter::chatRuns(const QString &text,
                                                                              const EmoticonLookup *lookup)
{
    if (!readsAsWritten(text))
        return std::nullopt;
    std::vector<Run> runs;
    qsizetype from = 0;
    // Hard blanks replace blanks one for one: links lie where they did.
    const QString blanks = TranscriptHtml::hardBlanks(text);
    const auto plain = [&](qsizetype to) {
        if (to > from)
            runs.push_back({shownText(blanks.mid(from, to - from)), QString(), QString()});
    };
    for (const MessageLink &link : MessageLinkifier::findLinks(text)) {
        plain(link.start);
        const QString shown = text.mid(link.start, link.length);
        // The import would collapse a blank in a link's text.
        for (const QChar c : shown) {
            if (c.isSpace())
                return std::nullopt;
        }
        runs.push_back({shown, link.mail ? QStringLiteral("mailto:") + shown : shown, QString()});
        from = link.start + link.length;
    }
    plain(text.size());

    // Emoticons as the HTML puts them in (EmoticonRuns.h).
    if (!lookup || text.count(QLatin1Char('/')) < 2)
        return runs;
    const QStringList tokens = lookup->emoticonTokens();
    for (const QString &token : tokens) {
        if (!token.isEmpty() && !plainToken(token))
            return std::nullopt;
    }
    putEmoticonPictures(
        runs, tokens, *lookup, [](const Run &run) { return run.picture.isEmpty(); },
        [](const QString &path) { return QStringLiteral("file://") + path; },
        [](const Run &run, const QString &text) { return Run{text, run.href, QString()}; },
        [](const Run &run, const QString &picture) { return Run{QString(), run.href, picture}; });
    return runs;
}

void TranscriptWriter::insertChatRuns(QTextCursor &cursor, const std::vector<Run> &runs, const QString &fontName,
                                      const QString &colorString)
{
    const Formats &formats = formatsFor(cursor.document(), fontName, colorString);
    for (const Run &run : runs) {
        if (!run.picture.isEmpty()) {
            QTextImageFormat image = run.href.isEmpty() ? formats.textPicture : formats.linkPicture;
            if (!run.href.isEmpty())
                image.setAnchorHref(run.href);
            image.setName(run.picture);
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), image);
        } else if (run.href.isEmpty()) {
            cursor.insertText(run.text, formats.text);
        } else {
            QTextCharFormat link = formats.link;
            link.setAnchorHref(run.href);
            cursor.insertText(run.text, link);
        }
    }
}

const TranscriptBlock &TranscriptWriter::chatLayout(bool isMessage)
{
    static const TranscriptBlock message =
        TranscriptBlock::fromFragment(TranscriptHtml::chatLine(QString(), QString(), QStringLiteral("0"), true, nullptr));
    static const TranscriptBlock bare =
        TranscriptBlock::fromFragment(TranscriptHtml::chatLine(QString(), QString(), QStringLiteral("0"), false, nullptr));
    return isMessage ? message : bare;
}

const TranscriptWriter::Formats &TranscriptWriter::formatsFor(const QTextDocument *document, const QString &fontName,
                                                              const QString &colorString)
{
    // The import gives links the colour the application's palette has for
    // them at the time: formats taken under another are taken again.
    if (const QColor link = QGuiApplication::palette().color(QPalette::Link); link != mLinkColor) {
        mFormats.clear();
        mLinkColor = link;
    }
    const QString key = fontName + QChar(u'\0') + colorString;
    if (const auto found = mFormats.constFind(key); found != mFormats.constEnd())
        return *found;
    if (mFormats.size() >= kMostFormats)
        mFormats.clear();
    // One line of chatLine's markup, imported as its lines are: text, a
    // picture, then a link and a picture in it.
    const QString picture = TranscriptHtml::imageSrcHtmlForPath(QStringLiteral("/p"));
    const TranscriptBlock line = TranscriptBlock::fromFragment(
        TranscriptHtml::fontMarkup(QStringLiteral("t") + picture + QStringLiteral("<a href=\"h\" target=\"_blank\">l")
                                       + picture + QStringLiteral("</a>"),
                                   fontName, colorString),
        mPictureMarker);
    QTextDocument imported;
    QTextCursor(&imported).insertFragment(QTextDocumentFragment::fromHtml(line.html, document));
    const auto formatOf = [&imported](int position) {
        QTextCursor at(&imported);
        at.setPosition(position + 1);
        return at.charFormat();
    };
    Formats formats;
    formats.text = formatOf(0);
    formats.textPicture = pictureFormat(formatOf(1));
    formats.link = formatOf(2);
    formats.linkPicture = pictureFormat(formatOf(3));
    return *mFormats.insert(key, formats);
}
