/*
 * Turns message text into transcript HTML and wraps it in the markup of each kind of line.
 * convertMessage normalises blanks, then segments() cuts the text at service-link markers. Link
 * segments that fit linkParts() become anchors in linkSegmentHtml(); everything else goes through
 * plainSegmentHtml(), which finds addresses on the raw text and escapes the rest with
 * escapedPiece(). Emoticon pictures are put in afterwards, over the finished HTML split by
 * runsOf() so that tags are never searched. The line builders then add font markup and table
 * layout through wrapped(), and the only state kept between calls is the compiled regular
 * expressions in function statics.
 */
#include "TranscriptHtml.h"

#include "EmoticonLookup.h"
#include "EmoticonRuns.h"
#include "KCColorContrast.h"
#include "MessageLinkifier.h"
#include "Utils/PLPeerText.h"
#include "Utils/ParleyStringAdditions.h"

#include <QRegularExpression>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// Both markers are compared byte by byte against the UTF-8 text in segments(); being ASCII, they
// can never match inside a multibyte character.
constexpr char kLinkOpen[] = "<link href=";
constexpr char kLinkClose[] = "</link>";
// A text holding a service link is cut into segments only beyond this length.
constexpr qsizetype kShortestLinkedText = 18;

// The Unicode left-to-right isolate and its closing pop: text between them is laid out left to
// right without changing the direction of what surrounds it.
constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

// An address shown left to right whatever the text around it does.
QString leftToRight(const QString &html)
{
    return QChar(kLeftToRightIsolate) + html + QChar(kPopDirectionalIsolate);
}

// The escaping of escapeText() for a piece of a text whose blanks are
// already as hardBlanks() leaves them.
QString escapedPiece(const QString &text)
{
    // Every "&" is text: an entity a peer types shows as typed.
    static const std::pair<const char *, const char *> kSteps[] = {
        {"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\r\n", "\n"}, {"\r", "\n"}, {"\n", "<br>"},
    };
    QString out = text;
    // Order matters: "&" goes first so the entities inserted by later steps are not escaped again,
    // and "\r\n" is folded before a lone "\r" so one Windows line end gives one <br>, not two.
    for (const auto &[source, replacement] : kSteps)
        out = TranscriptHtml::replaceMessage(out, QLatin1String(source), QLatin1String(replacement));
    // Hard spaces are written last, after "&" has been escaped, so the "&" of "&nbsp;" stays an
    // entity.
    return TranscriptHtml::replaceMessage(out, QString(QChar(QChar::Nbsp)), QStringLiteral("&nbsp;"));
}

// The one shape a service link is taken in; its target must be a web or a
// bridge address without blanks or format characters. Anything else in a
// link segment is shown as typed. A label that is not the target has the
// target shown beside it, a link too: a link never hides where it goes.
// The target and label of a link segment in the one shape it is taken in.
bool linkParts(const QString &segment, QString *href, QString *label)
{
    // The label capture is greedy, but segments() ends each link segment at its first "</link>",
    // so that is the only close it can reach; DotMatchesEverything lets a label span line breaks.
    static const QRegularExpression shape(QStringLiteral(R"RE(\A<link href="([^"<>]*)">(.*)</link>\z)RE"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // The whole target must be an http, https or bridge URL, the scheme in any case, with no
    // whitespace or format character, so no direction control inside it can change how it reads.
    static const QRegularExpression target(QStringLiteral(R"(\A(https?|bridge)://[^\s\p{Cf}]+\z)"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = shape.match(segment);
    if (!match.hasMatch() || !target.match(match.captured(1)).hasMatch())
        return false;
    *href = match.captured(1);
    *label = match.captured(2);
    return true;
}

// Returns false, leaving html untouched, when linkParts rejects the segment, so the caller can
// show it as typed. The target is escaped for the attribute with escapeHtml; the label and the
// shown target go through escapedPiece so their line breaks and hard spaces render.
bool linkSegmentHtml(const QString &segment, bool directional, QString *html)
{
    QString href;
    QString label;
    if (!linkParts(segment, &href, &label))
        return false;
    const QString open = QStringLiteral("<a href=\"") + TranscriptHtml::escapeHtml(href) + QStringLiteral("\" target='_blank'>");
    const QString shownHref = escapedPiece(href);
    *html = open + (directional ? parley::PLPeerText::isolated(escapedPiece(label)) : escapedPiece(label)) + QStringLiteral("</a>");
    if (label != href)
        *html += QStringLiteral(" (") + open + (directional ? leftToRight(shownHref) : shownHref) + QStringLiteral("</a>)");
    return true;
}

// Links are found on the raw text; then the text between them is escaped
// (entities, line breaks, hard spaces), and each link's target and text.
QString plainSegmentHtml(const QString &text, bool directional)
{
    // The offsets from findLinks refer to this unescaped text, so every slice is cut from it and
    // escaped afterwards; escaping first would shift the offsets.
    const QList<MessageLink> links = MessageLinkifier::findLinks(text);
    if (links.isEmpty())
        return escapedPiece(text);
    QString out;
    out.reserve(text.size() * 2 + links.size() * 48);
    qsizetype from = 0;
    for (const MessageLink &link : links) {
        out += escapedPiece(text.mid(from, link.start - from));
        // Escaped once with escapeHtml and used as both href and shown text, so a quote in it
        // cannot end the attribute.
        const QString shown = TranscriptHtml::escapeHtml(text.mid(link.start, link.length));
        if (link.mail)
            out += QStringLiteral("<a href=\"mailto:") + shown + QStringLiteral("\">");
        else
            out += QStringLiteral("<a href=\"") + shown + QStringLiteral("\" target=\"_blank\">");
        out += (directional ? leftToRight(shown) : shown) + QStringLiteral("</a>");
        from = link.start + link.length;
    }
    out += escapedPiece(text.mid(from));
    return out;
}

// The size check comes first, so memcmp never reads past the end of the array.
bool startsAt(const QByteArray &bytes, qsizetype at, const char *marker, qsizetype length)
{
    return bytes.size() - at >= length && std::memcmp(bytes.constData() + at, marker, size_t(length)) == 0;
}

// Cuts a text into plain and link segments on its UTF-8 bytes: a link runs
// from "<link href=" through the next "</link>"; a second opening before the
// close turns the first one's text into plain text, and a close without an
// opening is plain text.
std::vector<std::pair<bool, QString>> segments(const QString &text)
{
    // Every cut falls at the start or end of an ASCII marker, so each slice decodes back to whole
    // characters.
    const QByteArray bytes = text.toUtf8();
    const qsizetype openLength = qsizetype(sizeof kLinkOpen - 1);
    const qsizetype closeLength = qsizetype(sizeof kLinkClose - 1);
    std::vector<std::pair<bool, QString>> out;
    qsizetype segmentStart = 0;
    bool linkOpen = false;
    qsizetype at = 0;
    while (bytes.size() - at >= closeLength) {
        if (startsAt(bytes, at, kLinkOpen, openLength)) {
            // Reached again while a link is open, this emits the earlier opening's text flagged as
            // plain.
            if (at > segmentStart)
                out.emplace_back(false, QString::fromUtf8(bytes.constData() + segmentStart, at - segmentStart));
            segmentStart = at;
            linkOpen = true;
            at += openLength;
        } else if (linkOpen && startsAt(bytes, at, kLinkClose, closeLength)) {
            at += closeLength;
            out.emplace_back(true, QString::fromUtf8(bytes.constData() + segmentStart, at - segmentStart));
            segmentStart = at;
            linkOpen = false;
        } else {
            ++at;
        }
    }
    // A tail after an unclosed opening is flagged as a link, but having no "</link>" it fails
    // linkParts, so callers show it as typed.
    if (segmentStart < bytes.size())
        out.emplace_back(linkOpen,
                         QString::fromUtf8(bytes.constData() + segmentStart, bytes.size() - segmentStart));
    return out;
}

// A fragment cut into markup (tags, which are never searched for tokens) and text.
struct Run
{
    // Kept verbatim, so joining every run restores the fragment.
    QString text;
    // Set for tags and for inserted pictures; the emoticon search skips these runs.
    bool markup = false;
};

// Each "<" through the next ">" is one markup run; a "<" with no ">" after it makes the rest of
// the fragment markup, never searched for tokens.
std::vector<Run> runsOf(const QString &html)
{
    std::vector<Run> runs;
    qsizetype from = 0;
    while (from < html.size()) {
        const qsizetype open = html.indexOf(QLatin1Char('<'), from);
        if (open < 0) {
            runs.push_back({html.mid(from), false});
            break;
        }
        if (open > from)
            runs.push_back({html.mid(from, open - from), false});
        qsizetype close = html.indexOf(QLatin1Char('>'), open);
        close = close < 0 ? html.size() : close + 1;
        runs.push_back({html.mid(open, close - open), true});
        from = close;
    }
    return runs;
}

// The format with "%1" and "%2" filled by concatenation, so that nothing
// inserted is searched for the next placeholder.
QString wrapped(const char *format, const QString &first, const QString &second = QString())
{
    // Each "%" starts a two-character placeholder: "%1" takes first, any other second. The output
    // is built by appending, so a "%2" inside first stays literal.
    const QString text = QString::fromLatin1(format);
    QString out;
    out.reserve(text.size() + first.size() + second.size());
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(QLatin1Char('%')); at >= 0; at = text.indexOf(QLatin1Char('%'), from)) {
        out += QStringView(text).mid(from, at - from);
        out += text.at(at + 1) == QLatin1Char('1') ? first : second;
        from = at + 2;
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

QString TranscriptHtml::replaceMessage(const QString &text, const QString &source, const QString &toText)
{
    // An empty source is answered with the text unchanged rather than handed to QString::replace.
    if (source.isEmpty())
        return text;
    return QString(text).replace(source, toText, Qt::CaseSensitive);
}

QString TranscriptHtml::hardBlanks(const QString &text)
{
    QString out = text;
    // Positions before the start or past the end count as line ends, so runs touching either end
    // of the text are made fully hard.
    const auto isLineEnd = [&out](qsizetype at) {
        return at < 0 || at >= out.size() || out.at(at) == QLatin1Char('\n') || out.at(at) == QLatin1Char('\r');
    };
    // Only U+0020 is handled; start jumps to each run's end, so a run is processed once.
    for (qsizetype start = out.indexOf(QLatin1Char(' ')); start >= 0; start = out.indexOf(QLatin1Char(' '), start)) {
        qsizetype end = start;
        while (end < out.size() && out.at(end) == QLatin1Char(' '))
            ++end;
        // Between words the run's last blank stays, where the line may wrap.
        const qsizetype hardEnd = isLineEnd(start - 1) || isLineEnd(end) ? end : end - 1;
        for (qsizetype i = start; i < hardEnd; ++i)
            out[i] = QChar(QChar::Nbsp);
        start = end;
    }
    return out;
}

QString TranscriptHtml::escapeText(const QString &text) { return escapedPiece(hardBlanks(text)); }

QString TranscriptHtml::escapeHtml(const QString &text) { return text.toHtmlEscaped(); }

bool TranscriptHtml::hasServiceLinks(const QString &text)
{
    // Both callers skip segmenting when this is false, so a text of 18 characters or fewer is
    // never cut into link segments.
    return text.size() > kShortestLinkedText && text.contains(QLatin1String(kLinkOpen));
}

QString TranscriptHtml::plainText(const QString &text)
{
    if (!hasServiceLinks(text))
        return text;
    QString out;
    out.reserve(text.size());
    for (const auto &[link, segment] : segments(text)) {
        QString href;
        QString label;
        // The same linkParts test that convertMessage applies, so the saved text and the
        // transcript agree on which segments are links.
        if (!link || !linkParts(segment, &href, &label))
            out += segment;
        else
            out += label == href ? href : label + QStringLiteral(" (") + href + QLatin1Char(')');
    }
    return out;
}

QString TranscriptHtml::convertMessage(const QString &message)
{
    // A peer's separators would start a line or a paragraph of its making.
    const QString text = hardBlanks(parley::PLPeerText::separatorsAsBlanks(message));
    // Direction marks and right-to-left text stay inside the message, and
    // addresses read left to right inside it.
    const bool directional = parley::PLPeerText::hasDirectionality(text);
    QString out;
    // segments() sees the text after hardBlanks; the single blank inside "<link href=" lies
    // between two words, so it stays a plain blank and the marker still matches.
    if (!hasServiceLinks(text)) {
        out = plainSegmentHtml(text, directional);
    } else {
        // Addresses are found within each plain segment separately, so no found link can reach
        // into a service link.
        for (const auto &[link, segment] : segments(text)) {
            QString html;
            out += link && linkSegmentHtml(segment, directional, &html) ? html : plainSegmentHtml(segment, directional);
        }
    }
    return directional ? parley::PLPeerText::isolated(out) : out;
}

QString TranscriptHtml::emoticonStringForString(const QString &html, const EmoticonLookup *lookup)
{
    // Every token is a name between two slashes.
    if (!lookup || html.count(QLatin1Char('/')) < 2)
        return html;
    // The slash test above returns before the lookup's token list is fetched.
    const QStringList tokens = lookup->emoticonTokens();
    if (tokens.isEmpty())
        return html;

    // Only text runs are searched; each picture is built as a markup run, so neither tags nor
    // pictures already put in are searched for the next token.
    std::vector<Run> runs = runsOf(html);
    const bool changed = putEmoticonPictures(
        runs, tokens, *lookup, [](const Run &run) { return !run.markup; }, imageSrcHtmlForPath,
        [](const Run &, const QString &text) { return Run{text, false}; },
        [](const Run &, const QString &picture) { return Run{picture, true}; });
    // With nothing replaced the original string is returned instead of rejoining the runs.
    if (!changed)
        return html;
    QString out;
    out.reserve(html.size() + 64);
    for (const Run &run : runs)
        out += run.text;
    return out;
}

int TranscriptHtml::htmlColor(const QString &colorString)
{
    const qint32 value = parley::plIntValue(colorString);
    // Swaps the low and third bytes: "255" gives 0xFF0000, red in the high byte; any bits above
    // the third byte are dropped.
    return ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF);
}

namespace {

// Interpolates each channel by step/steps with integer division: 0x000000 towards 0xFFFFFF at step
// 4 of 16 gives 255*4/16 = 63 per channel, 0x3F3F3F. Each channel stays between its two ends, so
// no shift spills into the next.
int mixed(int from, int to, int step, int steps)
{
    int out = 0;
    for (const int shift : {16, 8, 0}) {
        const int a = (from >> shift) & 0xFF;
        const int b = (to >> shift) & 0xFF;
        out |= (a + (b - a) * step / steps) << shift;
    }
    return out;
}

} // namespace

QString TranscriptHtml::readableColor(const QString &colorString, int background, int text)
{
    constexpr int kSteps = 16;
    const int color = htmlColor(colorString) & 0xFFFFFF;
    const auto readableOn = [background](int rgb) {
        return KCColor::contrast(unsigned(rgb), unsigned(background)) >= KCColor::kReadableContrast;
    };
    // A colour that already reads comes back as the caller's own string, not re-encoded.
    if (readableOn(color))
        return colorString;
    // The text colour is the result when none of the fifteen mixes reads; it is not itself tested
    // against the background.
    int readable = text & 0xFFFFFF;
    // Steps run from the peer's colour towards the text colour, so the first mix that reads is the
    // nearest to the peer's choice.
    for (int step = 1; step < kSteps; ++step) {
        const int candidate = mixed(color, text & 0xFFFFFF, step, kSteps);
        if (readableOn(candidate)) {
            readable = candidate;
            break;
        }
    }
    // Back to the colour string's blue-green-red order.
    return QString::number(((readable & 0xFF) << 16) | (readable & 0xFF00) | ((readable >> 16) & 0xFF));
}

QString TranscriptHtml::fontMarkup(const QString &html, const QString &fontName, const QString &colorString)
{
    // Both placeholders are filled in one arg call and html is appended outside it, so a "%" in
    // the fragment is never taken as a placeholder. The colour is six zero-padded upper-case hex
    // digits: "255" gives "#FF0000".
    return QStringLiteral("<FONT FACE=\"%1\" COLOR=\"#%2\" SIZE=\"3\"><a>")
               .arg(escapeHtml(fontName),
                    QStringLiteral("%1").arg(htmlColor(colorString), 6, 16, QLatin1Char('0')).toUpper())
           + html + QStringLiteral("</a></FONT>");
}

QString TranscriptHtml::chatLine(const QString &text, const QString &fontName, const QString &colorString,
                                 bool isMessage, const EmoticonLookup *lookup)
{
    // Emoticons come after conversion, so tokens are searched in escaped text and picture markup
    // is never escaped.
    const QString markup = fontMarkup(emoticonStringForString(convertMessage(text), lookup), fontName, colorString);
    if (!isMessage)
        return markup;
    return wrapped("<TABLE BORDER=0><TR><TD WIDTH=8></TD><TD>%1</TD></TR></TABLE><TABLE><TR HEIGHT=3></TR></TABLE>",
                   markup);
}

QString TranscriptHtml::systemLine(const QString &html, const EmoticonLookup *lookup)
{
    // Unlike chatLine, the html is not converted, so its tags and entities stay markup.
    return wrapped("<TABLE BORDER=0><TR HEIGHT=3></TR></TABLE>%1<TABLE><TR HEIGHT=10></TR></TABLE>",
                   fontMarkup(emoticonStringForString(html, lookup), QLatin1String(kSystemFontName),
                              QLatin1String(kSystemColor)));
}

QString TranscriptHtml::warningLine(const QString &html, const EmoticonLookup *lookup)
{
    return wrapped("<TABLE BORDER=0><TR HEIGHT=3></TR></TABLE>%1<TABLE><TR HEIGHT=10></TR></TABLE>",
                   fontMarkup(emoticonStringForString(html, lookup), QLatin1String(kSystemFontName),
                              QLatin1String(kWarningColor)));
}

QString TranscriptHtml::fileMessageLine(const QString &html, int fileType, const QString &resourceFolder,
                                        const EmoticonLookup *lookup)
{
    return wrapped("<TABLE BORDER=0><TR HEIGHT=3></TR></TABLE>%1%2<TABLE><TR HEIGHT=10></TR></TABLE>",
                   fileImageTag(fileType, resourceFolder),
                   fontMarkup(emoticonStringForString(html, lookup), QLatin1String(kSystemFontName),
                              QLatin1String(kSystemColor)));
}

QString TranscriptHtml::fileInfoLine(const QString &html, int fileType, const QString &resourceFolder,
                                     const EmoticonLookup *lookup)
{
    return wrapped("<TABLE BORDER=0><TR HEIGHT=3></TR></TABLE>&nbsp; &nbsp; &nbsp;%1%2<TABLE><TR HEIGHT=2></TR></TABLE>",
                   fileImageTag(fileType, resourceFolder),
                   fontMarkup(emoticonStringForString(html, lookup), QLatin1String(kSystemFontName),
                              QLatin1String(kSystemColor)));
}

QString TranscriptHtml::divideLine(const QString &resourceFolder)
{
    return imageSrcHtmlForPath(resourceFolder + QStringLiteral("/fileDivide.png"))
           + QStringLiteral("<TABLE BORDER=0><TR HEIGHT=5><TD></TD></TR></TABLE>");
}

QString TranscriptHtml::animiconLine(const QStringList &pieces, const QString &imageFile, const QString &name,
                                     const QString &fontName, const QString &colorString,
                                     const EmoticonLookup *lookup)
{
    if (pieces.size() != 3)
        return {};
    QString joined;
    // Each piece is converted on its own, so a link or direction isolation never spans two pieces;
    // the name is escaped here because the picture branch skips convertMessage.
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i == 1 && !imageFile.isEmpty())
            joined += imageSrcHtmlForPath(imageFile) + QLatin1Char('(') + escapeHtml(name) + QLatin1Char(')');
        else
            joined += convertMessage(pieces[i]);
    }
    // The emoticon pass runs over all three pieces together: the picture tag is markup and
    // skipped, but the "(name)" text is searched.
    return wrapped("<TABLE BORDER=0><TR><TD WIDTH=8></TD><TD>%1</TD></TR></TABLE><TABLE><TR HEIGHT=3></TR></TABLE>",
                   fontMarkup(emoticonStringForString(joined, lookup), fontName, colorString));
}

QString TranscriptHtml::imageSrcHtmlForPath(const QString &path)
{
    // The path is escaped, so a quote in it cannot end the SRC attribute.
    return QStringLiteral("<IMG SRC=\"file://") + escapeHtml(path) + QStringLiteral("\">");
}

QString TranscriptHtml::fileImageTag(int fileType, const QString &resourceFolder)
{
    // Every type other than 1 and 2, zero and negatives included, gets the plain icon.
    const char *name = fileType == 1 ? "fileSuccessIcon.png" : fileType == 2 ? "fileFailIcon.png" : "fileIcon.png";
    return imageSrcHtmlForPath(resourceFolder + QLatin1Char('/') + QLatin1String(name));
}
