// Message text to transcript HTML: the conversion's cases with their exact
// HTML, hostile text that must stay text, emoticon pictures in text only, and
// the markup of each kind of line.
#include "ConversationTestSupport.h"
#include "MessageLinkifier.h"
#include "TestSupport.h"
#include "TranscriptBlock.h"
#include "TranscriptHtml.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using parley::test::FixedEmoticons;
using parley::test::foreignMarkup;

namespace {

// One conversion case: a name for SCOPED_TRACE, the message text, and the exact HTML
// convertMessage must return for it.
struct ConvertCase
{
    const char *name;
    QString text;
    QString html;
};

// Three tokens, of which only /smile/ and /wink/ have paths: /gone/ stays as typed, and the quotes
// in the /wink/ path check escaping inside SRC.
FixedEmoticons emoticons()
{
    FixedEmoticons e;
    e.tokens = {QStringLiteral("/smile/"), QStringLiteral("/wink/"), QStringLiteral("/gone/")};
    e.paths = {{QStringLiteral("/smile/"), QStringLiteral("/e/smile.png")},
               {QStringLiteral("/wink/"), QStringLiteral("/e/wink \"x\".png")}};
    return e;
}

} // namespace

TEST(TranscriptHtml, MessageTextBecomesEscapedHtmlWithLinksAndIsolates)
{
    // Every ampersand is escaped even when it starts an entity, so a typed entity shows as typed;
    // in a run of blanks between words all but the last become &nbsp;, so "a   b" gives
    // "a&nbsp;&nbsp; b" and can wrap at the last blank, while runs at a line's start or end become
    // &nbsp; throughout. U+2028 and U+2029 become blanks and CR LF, CR and LF each become one
    // <br>.
    const ConvertCase cases[] = {
        {"blanks and a less-than sign", QStringLiteral("a < b"), QStringLiteral("a &lt; b")},
        {"a typed entity stays visible", QStringLiteral("&amp;"), QStringLiteral("&amp;amp;")},
        {"entity names without their semicolon", QStringLiteral("&lt &gt &nbsp"),
         QStringLiteral("&amp;lt &amp;gt &amp;nbsp")},
        {"a lone ampersand is text", QStringLiteral("a & b"), QStringLiteral("a &amp; b")},
        {"numeric, quote and other named entities show as typed", QStringLiteral("&#65; &quot; &copy; &#x41;"),
         QStringLiteral("&amp;#65; &amp;quot; &amp;copy; &amp;#x41;")},
        {"runs of blanks stay, a line wraps at their last", QStringLiteral("  a   b  \n c"),
         QStringLiteral("&nbsp;&nbsp;a&nbsp;&nbsp; b&nbsp;&nbsp;<br>&nbsp;c")},
        {"line and paragraph separators are blanks", QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a b c")},
        {"a line with an override is isolated and its link reads left to right",
         QStringLiteral("\u202Eabc http://x.test/\u202Egpj.exe"),
         QStringLiteral("\u2068\u202Eabc <a href=\"http://x.test/\" target=\"_blank\">\u2066http://x.test/\u2069</a>"
                        "\u202Egpj.exe\u2069")},
        {"a stray closing isolate of the peer's is dropped", QStringLiteral("a\u2069\u202Eb"),
         QStringLiteral("\u2068a\u202Eb\u2069")},
        {"an isolate the peer leaves open is closed before ours", QStringLiteral("\u05D0\u2067b"),
         QStringLiteral("\u2068\u05D0\u2067b\u2069\u2069")},
        {"a label's open isolate ends before the target beside it",
         QStringLiteral("<link href=\"https://x.test/\">\u05D0\u2067b</link>"),
         QStringLiteral("\u2068<a href=\"https://x.test/\" target='_blank'>\u2068\u05D0\u2067b\u2069\u2069</a> "
                        "(<a href=\"https://x.test/\" target='_blank'>\u2066https://x.test/\u2069</a>)\u2069")},
        {"every kind of line end", QStringLiteral("one\r\ntwo\rthree\nfour"),
         QStringLiteral("one<br>two<br>three<br>four")},
        {"an address starting with www", QStringLiteral("www.example.com"),
         QStringLiteral("<a href=\"www.example.com\" target=\"_blank\">www.example.com</a>")},
        {"an http address", QStringLiteral("go http://example.com/a?b=c"),
         QStringLiteral("go <a href=\"http://example.com/a?b=c\" target=\"_blank\">http://example.com/a?b=c</a>")},
        {"an e-mail address", QStringLiteral("kim@example.com"),
         QStringLiteral("<a href=\"mailto:kim@example.com\">kim@example.com</a>")},
        {"an e-mail address in capitals is not linked", QStringLiteral("KIM@EXAMPLE.COM"),
         QStringLiteral("KIM@EXAMPLE.COM")},
        {"an e-mail address on a www host is linked once", QStringLiteral("kim@www.example.com"),
         QStringLiteral("<a href=\"mailto:kim@www.example.com\">kim@www.example.com</a>")},
        {"a short text with a link opening is escaped", QStringLiteral("<link href=\"x\">"),
         QStringLiteral("&lt;link href=\"x\"&gt;")},
        {"a service link in a longer text shows its target beside its label",
         QStringLiteral("see <link href=\"http://example.com/\">the page</link> now"),
         QStringLiteral("see <a href=\"http://example.com/\" target='_blank'>the page</a> "
                        "(<a href=\"http://example.com/\" target='_blank'>http://example.com/</a>) now")},
        {"a forged address shows the one it opens",
         QStringLiteral("<link href=\"https://phish.example/login\">https://bank.example</link>"),
         QStringLiteral("<a href=\"https://phish.example/login\" target='_blank'>https://bank.example</a> "
                        "(<a href=\"https://phish.example/login\" target='_blank'>https://phish.example/login</a>)")},
        {"a bridge link stays a bridge link", QStringLiteral("<link href=\"bridge://G125?http://x.com/\">mail</link>"),
         QStringLiteral("<a href=\"bridge://G125?http://x.com/\" target='_blank'>mail</a> "
                        "(<a href=\"bridge://G125?http://x.com/\" target='_blank'>bridge://G125?http://x.com/</a>)")},
        {"an ampersand in a link target", QStringLiteral("<link href=\"https://x.com/?a=1&b=2\">x</link>"),
         QStringLiteral("<a href=\"https://x.com/?a=1&amp;b=2\" target='_blank'>x</a> "
                        "(<a href=\"https://x.com/?a=1&amp;b=2\" target='_blank'>https://x.com/?a=1&amp;b=2</a>)")},
        {"an overriding label is isolated from the target beside it",
         QStringLiteral("<link href=\"https://x.test/gpj.exe\">\u202Eexe.jpg</link>"),
         QStringLiteral("\u2068<a href=\"https://x.test/gpj.exe\" target='_blank'>\u2068\u202Eexe.jpg\u2069</a> "
                        "(<a href=\"https://x.test/gpj.exe\" target='_blank'>\u2066https://x.test/gpj.exe\u2069</a>)\u2069")},
        {"a target with a format character is no link",
         QStringLiteral("<link href=\"https://x.test/\u202Egpj.exe\">x</link>"),
         QStringLiteral("\u2068&lt;link href=\"<a href=\"https://x.test/\" target=\"_blank\">\u2066https://x.test/\u2069</a>"
                        "\u202Egpj.exe\"&gt;x&lt;/link&gt;\u2069")},
        {"a blank after a link is not part of the address",
         QStringLiteral("http://example.org/page?x=1&y=2 :)"),
         QStringLiteral("<a href=\"http://example.org/page?x=1&amp;y=2\" target=\"_blank\">"
                        "http://example.org/page?x=1&amp;y=2</a> :)")},
        {"a link that is never closed is text",
         QStringLiteral("abcdefghij<link href=\"http://x.com/\">open"),
         QStringLiteral("abcdefghij&lt;link href=\"<a href=\"http://x.com/\" target=\"_blank\">http://x.com/</a>\"&gt;open")},
    };
    // A line holding an override or an isolate is wrapped in U+2068 and U+2069, a U+2069 of the
    // text with nothing to close is dropped, isolates the text leaves open are closed before the
    // final one, and each address's visible text sits between U+2066 and U+2069 so it reads left
    // to right.
    for (const ConvertCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Auto-detected links carry target="_blank" in double quotes, while links made from <link
        // href> carry target='_blank' in single quotes and are followed by their target in
        // parentheses, so a label never hides where it leads.
        EXPECT_EQ(TranscriptHtml::convertMessage(c.text), c.html);
    }
}

TEST(TranscriptHtml, HostileTextStaysText)
{
    // Every case goes through chatLine with a font name holding a quote and an attribute, colour
    // "255", the indent and the fixed emoticons, and foreignMarkup must find nothing in the
    // result.
    const QString cases[] = {
        QStringLiteral("<script>alert(1)</script>"),
        QStringLiteral("<img src=x onerror=alert(1)>"),
        QStringLiteral("abcdefghijklmnopqrst<link href=\"javascript:alert(1)\">click</link>"),
        QStringLiteral("abcdefghijklmnopqrst<link href=\"http://a.com\" onclick=\"x\">y</link>"),
        QStringLiteral("abcdefghijklmnopqrst<link href=\"http://a.com\"><b onmouseover=x>bold</b></link>"),
        QStringLiteral("<link href=\"http://a.com\"><link href=\"http://b.com\">x</link></link>"),
        QStringLiteral("abcdefghijklmnopqrst<link href=http://a.com>x</link>"),
        QStringLiteral("abcdefghijklmnopqrst<link href=\"data:text/html,<p>\">x</link>"),
        QStringLiteral("mail kim@x.com?a=\"onclick=y and http://h.com/\"x\" <a href=\"http://e.com\">e</a>"),
        QStringLiteral("http://x.com/smile/ and /smile/ and /wink/"),
    };
    const FixedEmoticons e = emoticons();
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        const QString html = TranscriptHtml::chatLine(text, QStringLiteral("x\" onmouseover=\"y"),
                                                      QStringLiteral("255"), true, &e);
        EXPECT_EQ(foreignMarkup(html), QString()) << html.toStdString();
    }
}

TEST(TranscriptHtml, OnlyTheOneLinkShapeBecomesALink)
{
    // The first opening's text is shown as typed, the inner link works, and
    // the stray closing is text again.
    EXPECT_EQ(TranscriptHtml::convertMessage(
                  QStringLiteral("<link href=\"http://a.com\"><link href=\"http://b.com\">x</link></link>")),
              QStringLiteral("&lt;link href=\"<a href=\"http://a.com\" target=\"_blank\">http://a.com</a>\"&gt;"
                             "<a href=\"http://b.com\" target='_blank'>x</a> "
                             "(<a href=\"http://b.com\" target='_blank'>http://b.com</a>)&lt;/link&gt;"));
    // A label is text, whatever it holds.
    EXPECT_EQ(TranscriptHtml::convertMessage(QStringLiteral("<link href=\"http://a.com\"><b>bold</b></link>")),
              QStringLiteral("<a href=\"http://a.com\" target='_blank'>&lt;b&gt;bold&lt;/b&gt;</a> "
                             "(<a href=\"http://a.com\" target='_blank'>http://a.com</a>)"));
    // Any other target, or attributes beside the target, leave it text.
    for (const QString &text : {QStringLiteral("12345678901234567890<link href=\"javascript:alert(1)\">x</link>"),
                                QStringLiteral("12345678901234567890<link href=\"http://a.com\" id=\"q\">x</link>"),
                                QStringLiteral("12345678901234567890<link href=\"ftp://a.com/\">x</link>")}) {
        SCOPED_TRACE(text.toStdString());
        // Only links made from <link href> use the single-quoted target, so its absence shows the
        // opening was not turned into a link, though an address inside it may still be
        // auto-linked.
        EXPECT_FALSE(TranscriptHtml::convertMessage(text).contains(QLatin1String("target='_blank'")));
    }
}

TEST(TranscriptHtml, EmoticonsBecomePicturesInTextOnly)
{
    const FixedEmoticons e = emoticons();
    // In a link's address the token stays; in its text it is a picture.
    const QString html = TranscriptHtml::emoticonStringForString(
        TranscriptHtml::convertMessage(QStringLiteral("http://x.com/smile/ /gone/ /wink/")), &e);
    EXPECT_EQ(html, QStringLiteral("<a href=\"http://x.com/smile/\" target=\"_blank\">http://x.com<IMG SRC=\"file:///e/smile.png\"></a>"
                                   " /gone/ <IMG SRC=\"file:///e/wink &quot;x&quot;.png\">"));
    EXPECT_EQ(foreignMarkup(html), QString());
    // A token inside an inserted picture's path is not searched again.
    FixedEmoticons nested;
    nested.tokens = {QStringLiteral("/a/"), QStringLiteral("/b/")};
    nested.paths = {{QStringLiteral("/a/"), QStringLiteral("/b/a.png")}, {QStringLiteral("/b/"), QStringLiteral("/x/b.png")}};
    EXPECT_EQ(TranscriptHtml::emoticonStringForString(QStringLiteral("/a/ /b/"), &nested),
              QStringLiteral("<IMG SRC=\"file:///b/a.png\"> <IMG SRC=\"file:///x/b.png\">"));
    // Without an owner's answer the text is unchanged.
    EXPECT_EQ(TranscriptHtml::emoticonStringForString(QStringLiteral("/smile/"), nullptr), QStringLiteral("/smile/"));
}

TEST(TranscriptHtml, ColourStringsBecomeHtmlColours)
{
    // Colours arrive as decimal numbers with red in the low byte, and htmlColor swaps the bytes:
    // 16711680 is 0xFF0000 on the wire, which is blue, so it yields 0x0000FF. Text that is no
    // number gives 0, "-1" gives 0xFFFFFF, and " 255xyz" reads as 255.
    const std::pair<const char *, int> cases[] = {
        {"13395507", 0x3366CC}, {"255", 0xFF0000}, {"0", 0},         {"16711680", 0x0000FF},
        {"65280", 0x00FF00},    {"abc", 0},        {"-1", 0xFFFFFF}, {" 255xyz", 0xFF0000},
    };
    for (const auto &[text, colour] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TranscriptHtml::htmlColor(QLatin1String(text)), colour);
    }
}

// A peer's colour stands out from the transcript's background at least 4.5 to
// 1; one that does not is moved towards the text colour, keeping its hue.
TEST(TranscriptHtml, PeerColoursStayReadableOnTheBackground)
{
    struct Case
    {
        const char *name;
        const char *color; // blue-green-red, as the wire carries it
        int background, text;
        const char *shown;
    } const cases[] = {
        {"the system blue stands out already", "13395507", 0xFFFFFF, 0x000000, "13395507"},
        {"white on white", "16777215", 0xFFFFFF, 0x000000, "7368816"},
        {"yellow on white", "65535", 0xFFFFFF, 0x000000, "28784"},
        {"light grey on white", "13421772", 0xFFFFFF, 0x000000, "7566195"},
        {"pure red on white, just short", "255", 0xFFFFFF, 0x000000, "224"},
        {"black on black", "0", 0x000000, 0xFFFFFF, "8355711"},
        {"a colour that is no number is black", "abc", 0x000000, 0xFFFFFF, "8355711"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The result is again a wire string: "255" on white becomes "224", red only lowered from
        // 255 to 224, and "abc" reads as black, so on black it moves to the same "8355711" as "0".
        EXPECT_EQ(TranscriptHtml::readableColor(QLatin1String(c.color), c.background, c.text), QLatin1String(c.shown));
    }
}

TEST(TranscriptHtml, LinesHaveTheirMarkup)
{
    const FixedEmoticons e = emoticons();
    // With its boolean argument true, chatLine wraps the text in a table with an 8-wide empty cell
    // and adds a 3-high gap table; with false it gives only the FONT element. In both the text
    // sits in a bare <a>, and colour "255" becomes #FF0000.
    EXPECT_EQ(TranscriptHtml::chatLine(QStringLiteral("a b /smile/"), QStringLiteral("Gulim"), QStringLiteral("255"), true, &e),
              QStringLiteral("<TABLE BORDER=0><TR><TD WIDTH=8></TD><TD><FONT FACE=\"Gulim\" COLOR=\"#FF0000\" SIZE=\"3\">"
                             "<a>a b <IMG SRC=\"file:///e/smile.png\"></a></FONT></TD></TR></TABLE>"
                             "<TABLE><TR HEIGHT=3></TR></TABLE>"));
    EXPECT_EQ(TranscriptHtml::chatLine(QStringLiteral("memo"), QStringLiteral("Gulim"), QStringLiteral("0"), false, nullptr),
              QStringLiteral("<FONT FACE=\"Gulim\" COLOR=\"#000000\" SIZE=\"3\"><a>memo</a></FONT>"));
    // Unlike chatLine, systemLine keeps the tags of its text as they are, and "%2" stays as typed;
    // its frame puts a 3-high gap before and a 10-high gap after.
    EXPECT_EQ(TranscriptHtml::systemLine(QStringLiteral("<b>hi</b> %2"), nullptr),
              QStringLiteral("<TABLE BORDER=0><TR HEIGHT=3></TR></TABLE><FONT FACE=\"AppleGothic\" COLOR=\"#3366CC\" SIZE=\"3\">"
                             "<a><b>hi</b> %2</a></FONT><TABLE><TR HEIGHT=10></TR></TABLE>"));
    EXPECT_EQ(TranscriptHtml::warningLine(QStringLiteral("no"), nullptr),
              QStringLiteral("<TABLE BORDER=0><TR HEIGHT=3></TR></TABLE><FONT FACE=\"AppleGothic\" COLOR=\"#FF0000\" SIZE=\"3\">"
                             "<a>no</a></FONT><TABLE><TR HEIGHT=10></TR></TABLE>"));
    // fileInfoLine indents with three &nbsp; separated by blanks, takes its icon from the resource
    // directory given, here "/r", and ends with a 2-high gap.
    EXPECT_EQ(TranscriptHtml::fileInfoLine(QStringLiteral("f"), 0, QStringLiteral("/r"), nullptr),
              QStringLiteral("<TABLE BORDER=0><TR HEIGHT=3></TR></TABLE>&nbsp; &nbsp; &nbsp;<IMG SRC=\"file:///r/fileIcon.png\">"
                             "<FONT FACE=\"AppleGothic\" COLOR=\"#3366CC\" SIZE=\"3\"><a>f</a></FONT><TABLE><TR HEIGHT=2></TR></TABLE>"));
    EXPECT_EQ(TranscriptHtml::divideLine(QStringLiteral("/r")),
              QStringLiteral("<IMG SRC=\"file:///r/fileDivide.png\"><TABLE BORDER=0><TR HEIGHT=5><TD></TD></TR></TABLE>"));
}

TEST(TranscriptHtml, FileMessagesShowTheIconOfTheirType)
{
    const std::pair<int, const char *> cases[] = {
        {1, "fileSuccessIcon.png"}, {2, "fileFailIcon.png"}, {0, "fileIcon.png"}, {7, "fileIcon.png"}};
    for (const auto &[type, icon] : cases) {
        SCOPED_TRACE(type);
        // The rest of the line is the same for every type: a 3-high gap before, a 10-high gap
        // after and the #3366CC font of system lines.
        EXPECT_EQ(TranscriptHtml::fileMessageLine(QStringLiteral("sent"), type, QStringLiteral("/r"), nullptr),
                  QStringLiteral("<TABLE BORDER=0><TR HEIGHT=3></TR></TABLE><IMG SRC=\"file:///r/%1\">"
                                 "<FONT FACE=\"AppleGothic\" COLOR=\"#3366CC\" SIZE=\"3\"><a>sent</a></FONT>"
                                 "<TABLE><TR HEIGHT=10></TR></TABLE>")
                      .arg(QLatin1String(icon)));
    }
}

TEST(TranscriptHtml, AnimiconLinesEscapeNameAndPath)
{
    // The three pieces are the text before, the wire form and the text after; the markup in the
    // name and in the last piece must come out escaped.
    const QStringList pieces{QStringLiteral("hi "), QStringLiteral("<ANICO|k012|k_012.bmp|<b>Smile</b>|/ANICO>"),
                             QStringLiteral(" <i>")};
    // With an image path the wire form becomes the picture followed by the name in parentheses,
    // and the blanks beside it become &nbsp;.
    const QString withImage = TranscriptHtml::animiconLine(pieces, QStringLiteral("/c/k012\".bmp"),
                                                           QStringLiteral("<b>Smile</b>"), QStringLiteral("Gulim"),
                                                           QStringLiteral("0"), nullptr);
    EXPECT_EQ(withImage,
              QStringLiteral("<TABLE BORDER=0><TR><TD WIDTH=8></TD><TD><FONT FACE=\"Gulim\" COLOR=\"#000000\" SIZE=\"3\">"
                             "<a>hi&nbsp;<IMG SRC=\"file:///c/k012&quot;.bmp\">(&lt;b&gt;Smile&lt;/b&gt;)&nbsp;&lt;i&gt;</a>"
                             "</FONT></TD></TR></TABLE><TABLE><TR HEIGHT=3></TR></TABLE>"));
    // Not cached: the wire form shows as text.
    const QString withoutImage = TranscriptHtml::animiconLine(pieces, QString(), QStringLiteral("Smile"),
                                                              QStringLiteral("Gulim"), QStringLiteral("0"), nullptr);
    // Without an image path the wire form itself is escaped and shown, name markup included.
    EXPECT_TRUE(withoutImage.contains(QLatin1String("&lt;ANICO|k012|k_012.bmp|&lt;b&gt;Smile&lt;/b&gt;|/ANICO&gt;")));
    EXPECT_EQ(foreignMarkup(withImage), QString());
    EXPECT_EQ(foreignMarkup(withoutImage), QString());
    // Two pieces instead of three yield an empty string.
    EXPECT_EQ(TranscriptHtml::animiconLine({QStringLiteral("a"), QStringLiteral("b")}, QString(), QString(),
                                           QString(), QString(), nullptr),
              QString());
}

TEST(TranscriptHtml, ReplaceNeverSearchesWhatItInserted)
{
    // Matches are replaced left to right and the search resumes after each insertion, so "aaa"
    // with "a" to "aa" gives six letters and ends; matching is case-sensitive and an empty search
    // leaves the text alone.
    EXPECT_EQ(TranscriptHtml::replaceMessage(QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("aa")),
              QStringLiteral("aaaaaa"));
    EXPECT_EQ(TranscriptHtml::replaceMessage(QStringLiteral("Aa"), QStringLiteral("a"), QStringLiteral("b")),
              QStringLiteral("Ab"));
    EXPECT_EQ(TranscriptHtml::replaceMessage(QStringLiteral("ab"), QString(), QStringLiteral("x")), QStringLiteral("ab"));
}

namespace {

// The links of converted text: each anchor's target and text, unescaped.
QStringList linksOf(const QString &html)
{
    // Matches only anchors whose href comes first and is double-quoted; the text is taken lazily
    // up to the first </a>.
    static const QRegularExpression anchor(QStringLiteral(R"RE(<a href="([^"]*)"[^>]*>(.*?)</a>)RE"));
    const auto unescaped = [](QString text) {
        // &amp; is replaced last, so "&amp;lt;" becomes "&lt;", as typed, instead of "<".
        return text.replace(QLatin1String("&quot;"), QLatin1String("\""))
            .replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
    };
    QStringList links;
    for (auto it = anchor.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Target and text are unescaped separately so the comparison below is between strings as
        // typed.
        const QString target = unescaped(match.captured(1));
        // The text as read: our isolate marks around an address are not part of it.
        const QString shown = unescaped(match.captured(2)).remove(QRegularExpression(QStringLiteral("[\u2066-\u2069]")));
        // The text is the address as typed; the target adds only "mailto:".
        links << (target == shown || target == QStringLiteral("mailto:") + shown ? target
                                                                                 : target + QStringLiteral(" | ") + shown);
    }
    return links;
}

} // namespace

// linksOf flattens each anchor to its target, or to "target | text" when they differ, so each case
// lists what a reader sees linked.
TEST(MessageLinkifier, AddressesRunToTheirEndWithoutADomainList)
{
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("http://example.org/page?x=1&y=2 :)"), {QStringLiteral("http://example.org/page?x=1&y=2")}},
        {QStringLiteral("https://parley.dev/docs"), {QStringLiteral("https://parley.dev/docs")}},
        {QStringLiteral("memo: http://intranet.example/x?a=1"), {QStringLiteral("http://intranet.example/x?a=1")}},
        {QStringLiteral("port http://127.0.0.1:8080/a/b."), {QStringLiteral("http://127.0.0.1:8080/a/b")}},
        {QStringLiteral("(see http://en.wikipedia.org/wiki/Foo_(bar))"),
         {QStringLiteral("http://en.wikipedia.org/wiki/Foo_(bar)")}},
        {QStringLiteral("[http://x.org/a] and [http://x.org/[b]]"),
         {QStringLiteral("http://x.org/a"), QStringLiteral("http://x.org/[b]")}},
        {QStringLiteral("http://x.org/a,b?c=d!?"), {QStringLiteral("http://x.org/a,b?c=d")}},
        {QStringLiteral("'http://x.org/q' \"https://x.org/r\";"),
         {QStringLiteral("http://x.org/q"), QStringLiteral("https://x.org/r")}},
        {QStringLiteral("주소는http://example.com/경로입니다"), {QStringLiteral("http://example.com/")}},
        {QStringLiteral("https://example.com/search?q=abc한국"), {QStringLiteral("https://example.com/search?q=abc")}},
        {QStringLiteral("www.example.co.kr/path?q=1&r=2#top, 그리고"),
         {QStringLiteral("www.example.co.kr/path?q=1&r=2#top")}},
        {QStringLiteral("<http://x.org/a>"), {QStringLiteral("http://x.org/a")}},
        {QStringLiteral("ftp://files.example/pub/ and https://EXAMPLE.COM/A"),
         {QStringLiteral("https://EXAMPLE.COM/A")}},
        {QStringLiteral("x?a=1&amp;b=2 http://x.org/?q=a&amp;b"), {QStringLiteral("http://x.org/?q=a&amp;b")}},
        {QStringLiteral("mail kim@parley.dev, or www.parley.test."),
         {QStringLiteral("mailto:kim@parley.dev"), QStringLiteral("www.parley.test")}},
        {QStringLiteral("kim@www.example.com"), {QStringLiteral("mailto:kim@www.example.com")}},
        {QStringLiteral("http://kim@example.com/inbox"), {QStringLiteral("http://kim@example.com/inbox")}},
        {QStringLiteral("a~/example.com/notes b"), {QStringLiteral("~/example.com/notes")}},
        {QStringLiteral("http:// www. https://?! xhttp://a.com wwww.a.com"), {}},
        {QStringLiteral("mail bob.smith+tag@example.co.kr now"), {QStringLiteral("mailto:bob.smith+tag@example.co.kr")}},
        {QStringLiteral("see http://x.test/\u202Egpj.exe"), {QStringLiteral("http://x.test/")}},
        {QStringLiteral("see www.x.test/a\u200Bb and /a/b\u200Dc/d"), {QStringLiteral("www.x.test/a")}},
        {QStringLiteral("abcdefghij <link href=\"https://phish.example/login\">https://bank.example</link>"),
         {QStringLiteral("https://phish.example/login | https://bank.example"),
          QStringLiteral("https://phish.example/login")}},
    };
    // The <link> case gives two entries: the label's anchor, whose text differs from its target,
    // and the target shown beside it.
    for (const auto &[text, links] : cases) {
        SCOPED_TRACE(text.toStdString());
        const QString html = TranscriptHtml::convertMessage(text);
        EXPECT_EQ(linksOf(html), links) << html.toStdString();
        EXPECT_EQ(foreignMarkup(html), QString());
    }
}

TEST(MessageLinkifier, APassThatRunsOutOfTimeFindsNothing)
{
    // 2000 copies of "a/b.c-" follow the two addresses, 12000 characters, and with a limit of 1
    // the Path pass gives up on them.
    QString text = QStringLiteral("kim@example.com www.example.com ");
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("a/b.c-");
    ASSERT_TRUE(MessageLinkifier::matches(MessageLinkifier::Pass::Path, text).has_value());

    // The current limit is kept and put back at the end, so later tests run with it.
    const int limit = MessageLinkifier::timeLimit();
    MessageLinkifier::setTimeLimit(1);
    // A pass out of time returns no value at all, not an empty list of matches.
    EXPECT_FALSE(MessageLinkifier::matches(MessageLinkifier::Pass::Path, text).has_value());
    // The text stays; the links found without a pattern stay links.
    const QString html = TranscriptHtml::convertMessage(text);
    EXPECT_TRUE(html.contains(QLatin1String("<a href=\"www.example.com\" target=\"_blank\">")));
    EXPECT_TRUE(html.endsWith(QLatin1String("a/b.c-a/b.c-")));
    MessageLinkifier::setTimeLimit(limit);
}

TEST(TranscriptBlock, LayoutTablesBecomeIndentAndGaps)
{
    struct Case
    {
        const char *name;
        QString fragment;
        int indent, before, after;
        QString html;
    } const cases[] = {
        {"a chat line", TranscriptHtml::chatLine(QStringLiteral("hi"), QStringLiteral("F"), QStringLiteral("0"), true, nullptr),
         8, 0, 3, QStringLiteral("<FONT FACE=\"F\" COLOR=\"#000000\" SIZE=\"3\"><a>hi</a></FONT>")},
        {"a memo's body", TranscriptHtml::chatLine(QStringLiteral("hi"), QStringLiteral("F"), QStringLiteral("0"), false, nullptr),
         0, 0, 0, QStringLiteral("<FONT FACE=\"F\" COLOR=\"#000000\" SIZE=\"3\"><a>hi</a></FONT>")},
        {"a system line", TranscriptHtml::systemLine(QStringLiteral("s"), nullptr), 0, 3, 10,
         QStringLiteral("<FONT FACE=\"AppleGothic\" COLOR=\"#3366CC\" SIZE=\"3\"><a>s</a></FONT>")},
        {"a file line", TranscriptHtml::fileInfoLine(QStringLiteral("f"), 1, QStringLiteral("/r"), nullptr), 0, 3, 2,
         QStringLiteral("&nbsp; &nbsp; &nbsp;<IMG SRC=\"file:///r/fileSuccessIcon.png\">"
                        "<FONT FACE=\"AppleGothic\" COLOR=\"#3366CC\" SIZE=\"3\"><a>f</a></FONT>")},
        {"the divide line", TranscriptHtml::divideLine(QStringLiteral("/r")), 0, 0, 5,
         QStringLiteral("<IMG SRC=\"file:///r/fileDivide.png\">")},
        {"text that only looks like a wrapper", QStringLiteral("&lt;TABLE BORDER=0&gt;x"), 0, 0, 0,
         QStringLiteral("&lt;TABLE BORDER=0&gt;x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // fromFragment reads the layout tables off a fragment: a cell WIDTH becomes indent and a
        // row HEIGHT before or after the content becomes spaceBefore or spaceAfter, so the system
        // line's 3 and 10 come from its two tables; escaped text that only looks like a table
        // stays untouched.
        const TranscriptBlock block = TranscriptBlock::fromFragment(c.fragment);
        // None of these fragments holds an IMG, so no pictures are taken out.
        EXPECT_TRUE(block.pictures.isEmpty());
        EXPECT_EQ(block.indent, c.indent);
        EXPECT_EQ(block.spaceBefore, c.before);
        EXPECT_EQ(block.spaceAfter, c.after);
        // The html left is the content between the tables, unchanged.
        EXPECT_EQ(block.html, c.html);
    }
}

TEST(TranscriptBlock, PicturesAreTakenOutInOrder)
{
    // Each IMG SRC is taken out in order with its entities decoded and replaced by U+FFFC in a
    // span in the font given as second argument, "M" here; the escaped &lt;IMG stays text.
    const TranscriptBlock block = TranscriptBlock::fromFragment(
        QStringLiteral("<a>x<IMG SRC=\"file:///e/a &amp; &quot;b&quot;.png\"><IMG SRC=\"file:///e/c.png\"> &lt;IMG SRC=\"file:///no\"&gt;</a>"),
        QStringLiteral("M"));
    // The first path shows the decoding: &amp; and &quot; become "&" and the quote characters.
    EXPECT_EQ(block.pictures, QStringList({QStringLiteral("file:///e/a & \"b\".png"), QStringLiteral("file:///e/c.png")}));
    const QString placeholder = QStringLiteral("<span style=\"font-family:'M'\">&#xFFFC;</span>");
    // Both pictures leave the same placeholder, so the order of pictures is the only link back to
    // where each stood.
    EXPECT_EQ(block.html, QStringLiteral("<a>x") + placeholder + placeholder
                              + QStringLiteral(" &lt;IMG SRC=\"file:///no\"&gt;</a>"));
}
