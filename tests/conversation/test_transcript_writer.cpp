// The transcript writer: a chat line written straight as runs is, character
// for character and format for format, what importing the line's HTML gives;
// a text the import reads otherwise is refused, so that it goes as HTML.
#include "ConversationTestSupport.h"
#include "Conversation/TranscriptWriter.h"
#include "TranscriptHtml.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

namespace {

// Every character of a document with the properties of its format, and each
// paragraph's own formats.
QStringList describe(const QTextDocument &document)
{
    // The lambda prints a format as "type N {key=value ...}". A brush prints as its color in
    // #AARRGGBB form. Any other value prints as its string list joined by commas, or as toString()
    // when that list is empty. So two documents compare equal only when every property matches.
    const auto properties = [](const QTextFormat &format) {
        QStringList out;
        const QMap<int, QVariant> all = format.properties();
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            QString value;
            // canConvert alone also accepts variants that are not brushes, so the meta type must
            // be exactly QBrush before the value is printed as a color.
            if (it.value().canConvert<QBrush>() && it.value().metaType() == QMetaType::fromType<QBrush>())
                value = it.value().value<QBrush>().color().name(QColor::HexArgb);
            else
                value = it.value().toStringList().join(QLatin1Char(','));
            // QMap iterates in key order, so the same set of properties always prints in the same
            // order, however it was built.
            out << QStringLiteral("%1=%2").arg(it.key()).arg(value.isEmpty() ? it.value().toString() : value);
        }
        return QStringLiteral("type %1 {%2}").arg(format.type()).arg(out.join(QLatin1Char(' ')));
    };
    QStringList lines;
    // Each block gives a header line with its block format and its block character format, then
    // one line per character. An empty paragraph still shows up, and a paragraph split in a
    // different place causes a mismatch.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        lines << QStringLiteral("paragraph %1 chars %2").arg(properties(block.blockFormat()), properties(block.charFormat()));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Iterating a QString yields UTF-16 units, so a character outside the basic plane
            // prints as two surrogate lines, each with the fragment's format.
            for (const QChar c : fragment.text())
                lines << QStringLiteral("U+%1 %2").arg(c.unicode(), 4, 16, QLatin1Char('0')).arg(properties(fragment.charFormat()));
        }
    }
    return lines;
}

class TranscriptWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The token list includes "/nopic/", which has no picture path, and one empty token. The
        // "/heart/" path holds an ampersand, a blank and double quotes, so the escaping of picture
        // paths in the HTML is exercised.
        emoticons.tokens = {QStringLiteral("/smile/"), QStringLiteral("/heart/"), QStringLiteral("/wink/"),
                            QStringLiteral("/nopic/"), QString()};
        emoticons.paths = {{QStringLiteral("/smile/"), QStringLiteral("/e/smile.png")},
                           {QStringLiteral("/heart/"), QStringLiteral("/e/a&b \"c\".png")},
                           {QStringLiteral("/wink/"), QStringLiteral("/e/wink.png")}};
    }

    // The line as the transcript imports its HTML.
    QStringList imported(const QString &text, const QString &face, const QString &color)
    {
        // The reference goes through the same writer's insertHtml, with that writer's own picture
        // marker, so both paths share one writer and one emoticon table.
        QTextDocument document;
        QTextCursor cursor(&document);
        writer.insertHtml(cursor, TranscriptBlock::fromFragment(
                                      TranscriptHtml::chatLine(text, face, color, true, &emoticons), writer.pictureMarker()));
        return describe(document);
    }

    parley::test::FixedEmoticons emoticons;
    // The writer is built with a marker string, and imported() passes writer.pictureMarker() into
    // fromFragment so that the HTML fragment and the runs agree on it.
    TranscriptWriter writer{QStringLiteral("parley-picture-test")};
};

} // namespace

// Every text is written under each of the four looks, 14 × 4 = 56 comparisons. The last look puts
// markup in the face and gives a color that is not a number, so the runs path must treat both as
// the import does.
TEST_F(TranscriptWriterTest, RunsWriteWhatTheHtmlImportGives)
{
    // The texts mix scripts and cover links with trailing punctuation, every kind of line break,
    // leading and repeated blanks, markup and entity-like text, emoticon tokens inside and next to
    // links, a control character, a no-break space and an emoji.
    const char *const texts[] = {
        "hello",
        "민지:\n오늘 회의는 세 시에 시작해요 /smile/ 자료는 www.example.com/slides/7 에 있어요",
        "Me:\nThanks! I'll mail kim@example.com with line 1 <b>soon</b> & more",
        "네 알겠습니다 /heart/ /wink/ 그럼 이따 봐요 (2)",
        "See http://example.com/a?b=3&c=4 and https://x.org/(a)). then",
        "a\r\nb\rc\n\nd\n",
        "  leading,  double   and trailing  ",
        "semi; then &amp &lt &gt &nbsp & typed",
        "a path with an anchor /a/b#c d",
        "http://x.com/smile/ and /smile//smile/x/heart//nopic/",
        "<script>alert(1)</script> \"quoted\" 'single' <link>",
        "ctrl\x01" "char and a\xc2\xa0hard space",
        "files at /usr/share/doc and ~/notes, mail to a.b@c.co.kr?x=1",
        "😀 ok 한국어www.example.com",
    };
    const std::pair<const char *, const char *> looks[] = {
        {"Gulim", "0"}, {"Malgun Gothic", "255"}, {"Gulim, Dotum", "16744448"}, {"F\"><img src=x>", "bad"}};
    for (const char *raw : texts) {
        const QString text = QString::fromUtf8(raw);
        for (const auto &[face, color] : looks) {
            // Both traces are kept so that a failing comparison names the text and the face that
            // caused it.
            SCOPED_TRACE(raw);
            SCOPED_TRACE(face);
            // chatRuns takes no face or color, so the same runs come out for every look; only
            // insertChatRuns applies the look.
            const std::optional<std::vector<TranscriptWriter::Run>> runs = TranscriptWriter::chatRuns(text, &emoticons);
            // Every text in this list must be accepted; an empty optional here means the line
            // would go as HTML instead.
            ASSERT_TRUE(runs.has_value());
            QTextDocument document;
            QTextCursor cursor(&document);
            writer.insertChatRuns(cursor, *runs, QLatin1String(face), QLatin1String(color));
            // The whole describe listing is compared, so a single character whose format differs
            // fails the test.
            EXPECT_EQ(describe(document), imported(text, QLatin1String(face), QLatin1String(color)));
        }
    }
}

TEST_F(TranscriptWriterTest, RunsAreLinksPicturesAndText)
{
    const std::optional<std::vector<TranscriptWriter::Run>> runs =
        TranscriptWriter::chatRuns(QStringLiteral("a /smile/ www.x.com/smile/ b@c.com"), &emoticons);
    ASSERT_TRUE(runs.has_value());
    // A blank between words stays a blank, where the line may wrap.
    const QString blank(QLatin1Char(' '));
    const std::vector<TranscriptWriter::Run> expected = {
        {QStringLiteral("a") + blank, QString(), QString()},
        {QString(), QString(), QStringLiteral("file:///e/smile.png")},
        {blank, QString(), QString()},
        {QStringLiteral("www.x.com"), QStringLiteral("www.x.com/smile/"), QString()},
        {QString(), QStringLiteral("www.x.com/smile/"), QStringLiteral("file:///e/smile.png")},
        {blank, QString(), QString()},
        {QStringLiteral("b@c.com"), QStringLiteral("mailto:b@c.com"), QString()},
    };
    EXPECT_EQ(*runs, expected);
}

// The import collapses blanks other than the space, reads entities, makes a
// paragraph of a paragraph mark and cuts service links out; and direction
// marks and right-to-left text are isolated: such a text is left to it.
TEST_F(TranscriptWriterTest, TextsTheImportReadsOtherwiseAreRefused)
{
    // Each text holds something the import would change or drop, so writing it as runs could not
    // match. The empty text is refused as well.
    const char *const texts[] = {
        "",
        "tab\there",
        "ideographic\u3000space",
        "line\u2028separator",
        "paragraph\u2029mark",
        "&copy; 2024",
        "&#65;",
        "object \uFFFC mark",
        "abcdefghijklmnopqrstuvw<link href=\"http://a.com\">x</link>",
        "an override \u202Eisolated",
        "right to left \u05E9\u05DC\u05D5\u05DD",
    };
    for (const char *raw : texts) {
        SCOPED_TRACE(raw);
        // Refusal is an empty optional, never partial runs.
        EXPECT_FALSE(TranscriptWriter::chatRuns(QString::fromUtf8(raw), &emoticons).has_value());
    }
    // A token the HTML's escaping would change.
    parley::test::FixedEmoticons odd;
    // This table's only token contains a blank.
    odd.tokens = {QStringLiteral("/a b/")};
    EXPECT_FALSE(TranscriptWriter::chatRuns(QStringLiteral("x /a b/ y"), &odd).has_value());
    // The same table still accepts a text that does not contain the token, so the table on its own
    // does not cause refusal.
    EXPECT_TRUE(TranscriptWriter::chatRuns(QStringLiteral("no slashes here"), &odd).has_value());
}
