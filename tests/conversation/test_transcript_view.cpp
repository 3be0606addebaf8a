// The transcript view: lines appended to the end of one document, the bottom
// kept in view, the font size of every line, links handed to the owner after
// their check, and a document that holds no markup of a peer's making.
#include "ConversationTestSupport.h"
#include "ImageRegistry.h"
#include "KCDefaultFont.h"
#include "Conversation/KCWebView.h"
#include "TestSupport.h"
#include "TranscriptLinks.h"
#include "Utils/PLEndpoints.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

using parley::test::linkPoint;

class RecordingOwner : public KCWebViewDataSource
{
public:
    std::optional<QStringList> emoticonWebViewArray(KCWebView *) override { return emoticons.tokens; }
    QString emoticonWebViewEmoticon(KCWebView *, const QString &token) override { return emoticons.paths.value(token); }
    void requestWebUrlOpen(KCWebView *, const QUrl &url) override { opened << url.toString(); }
    QString bridgePageUrl(KCWebView *) override { return QStringLiteral("http://portal.test/bridge.html"); }
    QString webTicket(KCWebView *) override { return QStringLiteral("T1"); }

    parley::test::FixedEmoticons emoticons;
    QStringList opened;
};

struct DocumentPart
{
    QString text;
    QString anchorHref;
    QString imageName;
};

QList<DocumentPart> partsOf(const QTextDocument *document)
{
    QList<DocumentPart> parts;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            parts.push_back({it.fragment().text(), format.anchorHref(),
                             format.isImageFormat() ? format.toImageFormat().name() : QString()});
        }
    return parts;
}


class TranscriptView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(420, 300);
        view.setDataSource(&owner);
        view.show();
    }
    RecordingOwner owner;
    KCWebView view;
};

} // namespace

TEST_F(TranscriptView, ALongTranscriptStillShowsItsLastLine)
{
    const QString words = QStringLiteral("word ").repeated(2000); // 10 kB a line
    qsizetype total = 0;
    for (int line = 0; total < 3 * 1024 * 1024; ++line) {
        const QString text = QStringLiteral("line %1 ").arg(line) + words;
        view.appendChatMessage(text, QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(), true);
        total += text.size();
    }
    view.appendChatMessage(QStringLiteral("the last line"), QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(), true);
    QCoreApplication::processEvents();

    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
    const QTextCursor last = view.document()->find(QStringLiteral("the last line"));
    ASSERT_FALSE(last.isNull());
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect(last)));
}

// A new line repaints only itself and the scroll bar only when it looks
// otherwise: what the window holds after each line is still the transcript
// drawn afresh, while the lines fill the view and once they scroll it.
TEST_F(TranscriptView, TheWindowShowsTheWholeTranscriptAfterEachLine)
{
    QImage smile(14, 14, QImage::Format_ARGB32);
    smile.fill(Qt::magenta);
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("smile.png"));
    ASSERT_TRUE(smile.save(picture));
    owner.emoticons.tokens = {QStringLiteral("/smile/")};
    owner.emoticons.paths = {{QStringLiteral("/smile/"), picture}};
    const auto shownAsDrawnAfresh = [this] {
        const QImage shown = view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return shown == view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QCoreApplication::processEvents();
    for (int n = 0; n < 36; ++n) {
        if (n % 5 == 4)
            view.appendSystemMessage(QStringLiteral("notice %1").arg(n));
        else if (n % 7 == 6)
            view.appendFileMessage(QStringLiteral("report-%1.pdf").arg(n), 1); // and its divide line
        else
            view.appendChatMessage(QStringLiteral("line %1 /smile/ www.example.com/%1\nand a second row").arg(n),
                                   QStringLiteral("Gulim"), 11, QStringLiteral("255"), QString(), true);
        QCoreApplication::processEvents();
        ASSERT_TRUE(shownAsDrawnAfresh()) << "after line " << n;
    }
    EXPECT_GT(view.verticalScrollBar()->maximum(), 0) << "the lines came to scroll the view";

    // Scrolled back by the user, the view jumps to the new line at the bottom.
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    QCoreApplication::processEvents();
    ASSERT_LT(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    view.appendChatMessage(QStringLiteral("a later line"), QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(),
                           true);
    QCoreApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_TRUE(shownAsDrawnAfresh()) << "after the later line";
}

TEST_F(TranscriptView, AppliedFontSizeReachesEarlierAndLaterLines)
{
    view.appendChatMessage(QStringLiteral("earlier"), QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(), true);
    const QTextCursor earlier = view.document()->find(QStringLiteral("earlier"));
    const int heightBefore = view.cursorRect(earlier).height();

    view.applyFontSize(28);
    view.appendChatMessage(QStringLiteral("later"), QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(), true);
    view.appendSystemMessage(QStringLiteral("system"));

    for (const char *text : {"earlier", "later", "system"}) {
        SCOPED_TRACE(text);
        QTextCursor cursor = view.document()->find(QLatin1String(text));
        ASSERT_FALSE(cursor.isNull());
        EXPECT_EQ(cursor.charFormat().font().pixelSize(), 28);
    }
    EXPECT_GT(view.cursorRect(view.document()->find(QStringLiteral("earlier"))).height(), heightBefore);
}

TEST_F(TranscriptView, EachLineIsAParagraphWithItsIndentAndGaps)
{
    view.appendSystemMessage(QStringLiteral("system"));
    view.appendChatMessage(QStringLiteral("one\ntwo"), QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(), true);
    view.appendFileMessage(QStringLiteral("file"), 0);
    ASSERT_EQ(view.document()->blockCount(), 4);
    struct Expected
    {
        const char *text;
        qreal indent, before, after;
    } const lines[] = {{"system", 0, 3, 10}, {"one\u2028two", 8, 0, 3}, {"\uFFFCfile", 0, 3, 10}, {"\uFFFC", 0, 0, 5}};
    QTextBlock block = view.document()->begin();
    for (const Expected &line : lines) {
        SCOPED_TRACE(line.text);
        EXPECT_EQ(block.text(), QString::fromUtf8(line.text));
        EXPECT_EQ(block.blockFormat().leftMargin(), line.indent);
        EXPECT_EQ(block.blockFormat().topMargin(), line.before);
        EXPECT_EQ(block.blockFormat().bottomMargin(), line.after);
        block = block.next();
    }
}

// A chat lets its oldest file lines go: each leaves with its paragraphs (a
// file message with its divide line) and nothing else, the first line of the
// transcript too; the paragraphs around it keep their text and formats.
TEST_F(TranscriptView, TheOldestFileLineLeavesWithItsParagraphsAndNothingElse)
{
    struct Paragraph
    {
        QString text;
        qreal indent, before, after;
        bool operator==(const Paragraph &) const = default;
    };
    const auto paragraphs = [this] {
        QList<Paragraph> out;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            out.append({block.text(), block.blockFormat().leftMargin(), block.blockFormat().topMargin(),
                        block.blockFormat().bottomMargin()});
        return out;
    };
    const auto chat = [this](const char *text) {
        view.appendChatMessage(QLatin1String(text), QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(), true);
    };
    view.appendFileMessage(QStringLiteral("b1 wants to send you files."), 0); // the first line: two paragraphs
    chat("hello");
    view.appendFileInfo(QStringLiteral("a.jpg (1KB)"), 0);
    chat("between");
    view.appendFileMessage(QStringLiteral("a.jpg was cancelled."), 2);
    chat("last");
    ASSERT_EQ(view.fileLineCount(), 3);
    QList<Paragraph> expected = paragraphs();
    ASSERT_EQ(expected.size(), 8);

    view.removeOldestFileLine();
    expected.remove(0, 2);
    EXPECT_EQ(paragraphs(), expected);
    EXPECT_EQ(view.document()->firstBlock().text(), QStringLiteral("hello"));
    view.removeOldestFileLine();
    expected.remove(1);
    EXPECT_EQ(paragraphs(), expected);
    view.removeOldestFileLine();
    expected.remove(2, 2);
    EXPECT_EQ(paragraphs(), expected);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("hello\nbetween\nlast"));
    EXPECT_EQ(view.fileLineCount(), 0);
    view.removeOldestFileLine(); // none left: nothing changes
    EXPECT_EQ(paragraphs(), expected);
    // Lines still come after it, each a paragraph of its own.
    view.appendFileInfo(QStringLiteral("b.jpg (2KB)"), 0);
    EXPECT_EQ(view.document()->blockCount(), 4);
    EXPECT_EQ(view.fileLineCount(), 1);
}

// The reader keeps what is in sight while file lines above it leave: the
// line read stays where it was; read at the end, the end stays in sight.
TEST_F(TranscriptView, FileLinesLeavingAboveWhatIsReadLeaveItWhereItWas)
{
    for (int n = 0; n < 60; ++n) {
        view.appendFileInfo(QStringLiteral("photo-%1.jpg (97KB)").arg(n), 0);
        view.appendChatMessage(QStringLiteral("line %1").arg(n), QStringLiteral("Gulim"), 11, QStringLiteral("0"),
                               QString(), true);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    const auto placeOf = [this](const QString &text) {
        const QTextCursor found = view.document()->find(text);
        return found.isNull() ? QRect() : view.cursorRect(found);
    };
    // At the end: removed at the top, the last line stays in sight.
    view.removeOldestFileLine();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    EXPECT_TRUE(view.viewport()->rect().contains(placeOf(QStringLiteral("line 59"))));

    // Scrolled up (as the user does) to read line 40.
    const QTextCursor read = view.document()->find(QStringLiteral("line 40"));
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    view.verticalScrollBar()->setValue(int(view.document()->documentLayout()->blockBoundingRect(read.block()).top()));
    QCoreApplication::processEvents();
    const QRect where = placeOf(QStringLiteral("line 40"));
    ASSERT_TRUE(view.viewport()->rect().contains(where));
    for (int n = 0; n < 5; ++n)
        view.removeOldestFileLine();
    QCoreApplication::processEvents();
    EXPECT_EQ(placeOf(QStringLiteral("line 40")), where);
    EXPECT_FALSE(view.toPlainText().contains(QLatin1String("photo-5.jpg")));
    EXPECT_TRUE(view.toPlainText().contains(QLatin1String("photo-6.jpg")));
}

// File lines leaving together leave what as many taken one by one would,
// in one edit of the document, so that what follows them is laid out again
// once: also every line of the transcript, and none.
TEST_F(TranscriptView, FileLinesLeavingTogetherLeaveAsManyLeavingOneByOne)
{
    struct Paragraph
    {
        QString text;
        qreal indent, before, after;
        bool operator==(const Paragraph &) const = default;
    };
    const auto paragraphs = [](const KCWebView &transcript) {
        QList<Paragraph> out;
        for (QTextBlock block = transcript.document()->begin(); block.isValid(); block = block.next())
            out.append({block.text(), block.blockFormat().leftMargin(), block.blockFormat().topMargin(),
                        block.blockFormat().bottomMargin()});
        return out;
    };
    const auto fill = [](KCWebView &transcript, bool chatLines) {
        const auto chat = [&](const char *text) {
            if (chatLines)
                transcript.appendChatMessage(QLatin1String(text), QStringLiteral("Gulim"), 11, QStringLiteral("0"),
                                             QString(), true);
        };
        transcript.appendFileMessage(QStringLiteral("b1 wants to send you files."), 0);
        transcript.appendFileInfo(QStringLiteral("a.jpg (1KB)"), 0);
        chat("between");
        transcript.appendFileMessage(QStringLiteral("a.jpg was cancelled."), 2);
        transcript.appendFileInfo(QStringLiteral("b.jpg (2KB)"), 0);
        chat("last");
    };
    for (const bool chatLines : {true, false}) {
        for (int count = 0; count <= 5; ++count) {
            SCOPED_TRACE(testing::Message() << "chat lines " << chatLines << ", leaving " << count);
            KCWebView together;
            KCWebView oneByOne;
            fill(together, chatLines);
            fill(oneByOne, chatLines);
            int edits = 0;
            QObject::connect(together.document(), &QTextDocument::contentsChange,
                             [&](int, int removed, int) { edits += removed > 0 ? 1 : 0; });
            together.removeOldestFileLines(count);
            for (int n = 0; n < count; ++n)
                oneByOne.removeOldestFileLine();
            EXPECT_EQ(paragraphs(together), paragraphs(oneByOne));
            EXPECT_EQ(together.toPlainText(), oneByOne.toPlainText());
            EXPECT_EQ(together.fileLineCount(), oneByOne.fileLineCount());
            EXPECT_EQ(edits, count > 0 ? 1 : 0);
            // Lines still come after it, in order.
            together.appendFileInfo(QStringLiteral("c.jpg (3KB)"), 0);
            oneByOne.appendFileInfo(QStringLiteral("c.jpg (3KB)"), 0);
            EXPECT_EQ(paragraphs(together), paragraphs(oneByOne));
        }
    }
}

TEST_F(TranscriptView, ClickedLinksGoToTheOwnerChecked)
{
    view.appendChatMessage(QStringLiteral("see www.example.com"), QStringLiteral("Gulim"), 11, QStringLiteral("0"),
                           QString(), true);
    view.appendChatMessage(QStringLiteral("<link href=\"bridge://G125?http://mail.parley.test/\">your mail</link>"),
                           QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(), true);
    view.appendChatMessage(QStringLiteral("mail kim@example.com"), QStringLiteral("Gulim"), 11, QStringLiteral("0"),
                           QString(), true);
    // A return address of the sender's choosing: the bridge page, but no ticket.
    view.appendChatMessage(QStringLiteral("<link href=\"bridge://help?http://phish.example/\">help</link>"),
                           QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(), true);
    QCoreApplication::processEvents();

    for (const char *href : {"www.example.com", "bridge://G125?http://mail.parley.test/", "mailto:kim@example.com",
                             "bridge://help?http://phish.example/"}) {
        const QPoint at = linkPoint(view, QLatin1String(href));
        ASSERT_FALSE(at.isNull()) << href;
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    }
    ASSERT_EQ(parley::PLEndpoints::current().portalDomain, QStringLiteral("parley.test"));
    EXPECT_EQ(owner.opened,
              QStringList({QStringLiteral("http://www.example.com"),
                           QStringLiteral("http://portal.test/bridge.html?t=T1&code=G125&r_url=http://mail.parley.test/"),
                           QStringLiteral("mailto:kim@example.com"),
                           QStringLiteral("http://portal.test/bridge.html?code=help&r_url=http://phish.example/")}));

    // A link that is refused reaches no one.
    view.activateLink(QStringLiteral("javascript:alert(1)"));
    EXPECT_EQ(owner.opened.size(), 4);
}

TEST_F(TranscriptView, PeerMarkupStaysTextInTheDocument)
{
    owner.emoticons.tokens = {QStringLiteral("/smile/")};
    owner.emoticons.paths = {{QStringLiteral("/smile/"), QStringLiteral("/e/smile.png")}};
    const QString hostile[] = {
        QStringLiteral("<script>alert(1)</script>"),
        QStringLiteral("<img src=\"file:///etc/passwd\" onerror=x>"),
        QStringLiteral("abcdefghijklmnopqrst<link href=\"javascript:alert(1)\">click</link>"),
        QStringLiteral("<link href=\"http://a.com\"><a href=\"javascript:x\">in</a></link>"),
        QStringLiteral("http://x.com/smile/"),
    };
    for (const QString &text : hostile)
        view.appendChatMessage(text, QStringLiteral("F\"><img src=x>"), 11, QStringLiteral("0"), QString(), true);

    const QString plain = view.document()->toPlainText();
    EXPECT_TRUE(plain.contains(QStringLiteral("<script>alert(1)</script>")));
    EXPECT_TRUE(plain.contains(QStringLiteral("<img src=\"file:///etc/passwd\" onerror=x>")));
    EXPECT_TRUE(plain.contains(QStringLiteral("<link href=\"javascript:alert(1)\">click</link>")));
    for (const DocumentPart &part : partsOf(view.document())) {
        SCOPED_TRACE(part.text.toStdString());
        if (!part.anchorHref.isEmpty()) {
            EXPECT_TRUE(part.anchorHref == QLatin1String("http://a.com") || part.anchorHref == QLatin1String("http://x.com/smile/"))
                << part.anchorHref.toStdString();
        }
        if (!part.imageName.isEmpty()) {
            EXPECT_EQ(part.imageName, QStringLiteral("file:///e/smile.png"));
        }
    }
}

TEST_F(TranscriptView, FileLinesDrawOurIcons)
{
    QImage icon(12, 12, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    ImageRegistry::registerImage(QStringLiteral("fileSuccessIcon"), icon);
    view.appendFileMessage(QStringLiteral("report.pdf"), 1);
    QStringList images;
    for (const DocumentPart &part : partsOf(view.document()))
        if (!part.imageName.isEmpty())
            images << QUrl(part.imageName).fileName();
    EXPECT_EQ(images, QStringList({QStringLiteral("fileSuccessIcon.png"), QStringLiteral("fileDivide.png")}));
    const QTextCursor cursor = view.document()->find(QStringLiteral("report.pdf"));
    ASSERT_FALSE(cursor.isNull());
    // The icon comes from our images when the resource folder has no such file.
    const QVariant loaded = view.loadResource(QTextDocument::ImageResource,
                                              QUrl::fromLocalFile(QStringLiteral("/nonexistent/fileSuccessIcon.png")));
    EXPECT_EQ(loaded.value<QImage>().pixelColor(3, 3), QColor(Qt::green));
    ImageRegistry::registerImage(QStringLiteral("fileSuccessIcon"), QImage());
}

// The divide line under a file line is drawn 360 wide; in a narrower
// transcript it takes the page's width, and follows the view's width, so that
// no horizontal scroll bar appears.
TEST_F(TranscriptView, TheDivideLineTakesTheTranscriptsWidth)
{
    const auto dividerWidth = [this] {
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextImageFormat image = it.fragment().charFormat().toImageFormat();
                if (image.isValid() && QUrl(image.name()).fileName() == QLatin1String("fileDivide.png"))
                    return image.width();
            }
        return qreal(-1);
    };
    for (const int width : {310, 250, 500}) {
        SCOPED_TRACE(width);
        view.resize(width, 300);
        if (dividerWidth() < 0)
            view.appendFileMessage(QStringLiteral("report.pdf"), 1);
        QCoreApplication::processEvents();
        const qreal page = view.viewport()->width() - 2 * view.document()->documentMargin();
        EXPECT_GT(dividerWidth(), page - 8);
        EXPECT_LE(dividerWidth(), page);
        EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    }
}

// A buddy offering files without end writes file lines without end: in a
// transcript narrower than the divide line, each new line's dividers cost
// the same work whether the transcript holds fifty lines or a few hundred.
TEST_F(TranscriptView, EachFileLineCostsTheSameHoweverLongTheTranscript)
{
    view.resize(250, 300);
    QCoreApplication::processEvents();
    const auto visitedFor = [this](int lines) {
        const qint64 before = view.dividerParagraphsVisited();
        for (int i = 0; i < lines; ++i) {
            view.appendFileMessage(QStringLiteral("photo-%1.jpg was cancelled.").arg(i), 2);
            QCoreApplication::processEvents();
        }
        return view.dividerParagraphsVisited() - before;
    };
    visitedFor(50); // the vertical scroll bar comes once, with the first screenful
    const qint64 early = visitedFor(50);
    visitedFor(200);
    const qint64 late = visitedFor(50);
    EXPECT_LE(late, early + 10) << "early " << early << ", late " << late;
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
}

// Name lines and notices name the gothic face the original platform had;
// they are drawn in the kit's face, as is text that names none.
TEST_F(TranscriptView, LinesAndNoticesDrawInTheKitsFace)
{
    const QString kitFamily = QFontInfo(GetDefaultFontOfSize(11)).family();
    view.appendSystemMessage(QStringLiteral("a notice"));
    view.appendChatMessage(QStringLiteral("Carol says:"), QStringLiteral("AppleGothic"), 11, QStringLiteral("4473924"),
                           QString(), false);
    EXPECT_EQ(QFontInfo(view.document()->defaultFont()).family(), kitFamily);
    int texts = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().trimmed().isEmpty())
                continue;
            ++texts;
            SCOPED_TRACE(it.fragment().text().toStdString());
            EXPECT_EQ(QFontInfo(it.fragment().charFormat().font()).family(), kitFamily);
        }
    EXPECT_GE(texts, 2);
}

// A line is drawn in the face it names only when that face has its letters:
// a Latin face asked for Korean text, or a face that is not installed, gives
// way to the kit's face; a face that has them is kept.
TEST_F(TranscriptView, ALineIsDrawnInAFaceThatHasItsLetters)
{
    const QString kitFamily = QFontInfo(GetDefaultFontOfSize(11)).family();
    ASSERT_NE(kitFamily, QStringLiteral("DejaVu Sans"));
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
    const struct {
        const char *face;
        const char *text;
        bool kept;
    } lines[] = {
        {"DejaVu Sans", "\uC548\uB155\uD558\uC138\uC694", false},
        {"DejaVu Sans", "hello there", true},
        {"No Such Face Anywhere", "greetings from nowhere", false},
        {"DejaVu Sans", "\u05E9\u05DC\u05D5\u05DD mixed \uD55C", false},
    };
    for (const auto &line : lines) {
        SCOPED_TRACE(line.text);
        const QString text = QString::fromUtf8(line.text);
        view.appendChatMessage(text, QLatin1String(line.face), 11, QStringLiteral("0"), QString(), true);
        const QTextCursor found = view.document()->find(text.left(3), 0, QTextDocument::FindCaseSensitively);
        ASSERT_FALSE(found.isNull());
        const QString drawnIn = QFontInfo(found.charFormat().font()).family();
        EXPECT_EQ(drawnIn, line.kept ? QString::fromLatin1(line.face) : kitFamily);
    }
}

// A link takes the colour the application's palette gives links when its
// line arrives, as the HTML import gives it.
TEST_F(TranscriptView, LinksTakeThePalettesLinkColourOfTheirTime)
{
    const QPalette original = QGuiApplication::palette();
    const auto linkColour = [this](const QString &href) {
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().anchorHref() == href)
                    return it.fragment().charFormat().foreground().color();
        return QColor();
    };
    view.appendChatMessage(QStringLiteral("see www.a.com"), QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(),
                           true);
    QPalette red = original;
    red.setColor(QPalette::Link, Qt::red);
    QApplication::setPalette(red);
    view.appendChatMessage(QStringLiteral("see www.b.com"), QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(),
                           true);
    QApplication::setPalette(original);
    EXPECT_EQ(linkColour(QStringLiteral("www.a.com")), original.color(QPalette::Link));
    EXPECT_EQ(linkColour(QStringLiteral("www.b.com")), QColor(Qt::red));
}

// A peer's override reorders nothing beyond its own line, and no link can be
// read otherwise than it opens: a link ends where a format character begins,
// so "exe.jpg" drawn after it is text that opens nothing.
TEST_F(TranscriptView, AnOverrideNeverMakesALinkReadOtherwise)
{
    view.appendChatMessage(QStringLiteral("see http://x.test/\u202Egpj.exe"), QStringLiteral("Gulim"), 11,
                           QStringLiteral("0"), QString(), true);
    QCoreApplication::processEvents();
    const QTextBlock block = view.document()->lastBlock();
    for (const DocumentPart &part : partsOf(view.document()))
        if (!part.anchorHref.isEmpty()) {
            SCOPED_TRACE(part.text.toStdString());
            EXPECT_EQ(part.anchorHref, QStringLiteral("http://x.test/"));
            EXPECT_FALSE(part.text.contains(QLatin1String("gpj")));
        }
    // The link reads left to right, and "gpj.exe" is drawn reversed after it
    // (positions inside each run: a run's edges belong to both sides).
    const QString text = block.text();
    const auto xAt = [&block](qsizetype position) {
        return block.layout()->lineForTextPosition(int(position)).cursorToX(int(position));
    };
    const qsizetype link = text.indexOf(QLatin1String("http://"));
    const qsizetype reversed = text.indexOf(QLatin1String("gpj.exe"));
    const qsizetype linkEnd = text.indexOf(QLatin1String("test/")) + 5;
    ASSERT_GE(link, 0);
    ASSERT_GE(reversed, 0);
    EXPECT_LT(xAt(link + 1), xAt(link + 2));
    EXPECT_GT(xAt(reversed + 1), xAt(reversed + 5));
    EXPECT_GT(xAt(reversed + 5), xAt(linkEnd));
    // A click on "exe.jpg" opens nothing.
    QTextCursor cursor(view.document());
    cursor.setPosition(block.position() + int(reversed) + 3);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(cursor).center());
    EXPECT_TRUE(owner.opened.isEmpty()) << owner.opened.join(QLatin1Char(' ')).toStdString();
}

// Entities show as typed, separators as blanks, runs of blanks stay visible
// while a long line wraps at its blanks, never inside a word.
TEST_F(TranscriptView, PeerTextShowsAsTypedAndWrapsAtBlanks)
{
    view.appendChatMessage(QStringLiteral("&#65; &quot; &copy;  two\u2029para"), QStringLiteral("Gulim"), 11,
                           QStringLiteral("0"), QString(), true);
    EXPECT_EQ(view.document()->blockCount(), 1);
    EXPECT_EQ(view.document()->lastBlock().text(), QStringLiteral("&#65; &quot; &copy;\u00A0 two para"));

    const QString words = QStringLiteral("alpha beta gamma delta ").repeated(12);
    view.appendChatMessage(words, QStringLiteral("Gulim"), 11, QStringLiteral("0"), QString(), true);
    QCoreApplication::processEvents();
    const QTextBlock block = view.document()->lastBlock();
    const QTextLayout *layout = block.layout();
    ASSERT_GT(layout->lineCount(), 2);
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(block.text().at(line.textStart() + line.textLength() - 1), QLatin1Char(' '));
    }
}

// A peer's colour never draws its text in the transcript's own background.
TEST_F(TranscriptView, APeersColourStaysReadable)
{
    view.appendChatMessage(QStringLiteral("white text"), QStringLiteral("Gulim"), 11, QStringLiteral("16777215"),
                           QString(), true);
    view.appendChatMessage(QStringLiteral("white &amp; text"), QStringLiteral("Gulim"), 11, QStringLiteral("16777215"),
                           QString(), true);
    const QColor background = view.viewport()->palette().color(QPalette::Base);
    ASSERT_EQ(background, QColor(Qt::white));
    int texts = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            ++texts;
            const QColor shown = it.fragment().charFormat().foreground().color();
            SCOPED_TRACE(it.fragment().text().toStdString());
            EXPECT_LT(shown.lightness(), 128) << shown.name().toStdString();
        }
    EXPECT_GE(texts, 2);
}
