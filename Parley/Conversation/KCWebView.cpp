#include "KCWebView.h"

#include "AnimiconManager.h"
#include "EmoticonLookup.h"
#include "ImageRegistry.h"
#include "KCDefaultFont.h"
#include "KCPeerFace.h"
#include "KCResourceDirectory.h"
#include "Log.h"
#include "Utils/KCUtilities.h"
#include "Utils/PLEndpoints.h"
#include "TranscriptBlock.h"
#include "TranscriptDividers.h"
#include "TranscriptHtml.h"
#include "TranscriptLinkResolver.h"
#include "TranscriptWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The owner's emoticon answers as the HTML builder asks for them.
class DataSourceEmoticons final : public EmoticonLookup
{
public:
    DataSourceEmoticons(KCWebView *view, KCWebViewDataSource *dataSource, QStringList tokens)
        : mView(view), mDataSource(dataSource), mTokens(std::move(tokens))
    {
    }
    QStringList emoticonTokens() const override { return mTokens; }
    QString imagePathForToken(const QString &token) const override
    {
        return mDataSource->emoticonWebViewEmoticon(mView, token);
    }

private:
    KCWebView *mView;
    KCWebViewDataSource *mDataSource;
    QStringList mTokens;
};

// Runs `build` with the owner's emoticons, or with none.
template<typename Build>
auto withEmoticons(KCWebView *view, KCWebViewDataSource *dataSource, Build build)
{
    if (dataSource) {
        if (std::optional<QStringList> tokens = dataSource->emoticonWebViewArray(view)) {
            const DataSourceEmoticons lookup(view, dataSource, std::move(*tokens));
            return build(&lookup);
        }
    }
    return build(nullptr);
}

// A transcript's scroll bar takes a new range with every line, but once its
// handle is at its smallest and at the bottom, it looks the same after each:
// it is redrawn only when something it shows has changed, and when only its
// handle has moved or changed its length, only the rows it covered or covers.
class TranscriptScrollBar final : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change != SliderRangeChange && change != SliderValueChange) {
            QScrollBar::sliderChange(change);
            return;
        }
        // A line changes the range and then the value: compared once both are set.
        if (mCheckPending)
            return;
        mCheckPending = true;
        QMetaObject::invokeMethod(this, [this] { mCheckPending = false; updateChanged(); }, Qt::QueuedConnection);
    }
    void paintEvent(QPaintEvent *event) override
    {
        mShown = look();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                value() == minimum(), value() == maximum()};
    }
    void updateChanged()
    {
        const Look now = look();
        if (now == mShown)
            return;
        if (!mShown || now.atMinimum != mShown->atMinimum || now.atMaximum != mShown->atMaximum) {
            update();
            return;
        }
        // Across the bar, and a little beyond the handle's ends, which a
        // style may draw round or shadowed.
        const QRect handles = now.handle | mShown->handle;
        if (orientation() == Qt::Horizontal) {
            const int beyond = height() / 2;
            update(QRect(handles.left() - beyond, 0, handles.width() + 2 * beyond, height()));
            return;
        }
        const int beyond = width() / 2;
        const int top = qMax(0, handles.top() - beyond);
        const int bottom = qMin(height(), handles.bottom() + 1 + beyond);
        // Qt's raster engine hands a fill of 96 rows or more to the global
        // thread pool in pieces, and waking those threads costs far more than
        // the bar's few pixels: more rows are painted in stripes, each a
        // paint of its own (a style's own clip stays within a paint's).
        constexpr int kStripe = 64;
        if (bottom - top < 96) {
            update(QRect(0, top, width(), bottom - top));
            return;
        }
        for (int from = top; from < bottom; from += kStripe)
            repaint(QRect(0, from, width(), qMin(kStripe, bottom - from)));
    }

    std::optional<Look> mShown;
    bool mCheckPending = false;
};

} // namespace

KCWebView::KCWebView(QWidget *parent)
    : QTextBrowser(parent),
      // A name no peer can give a font: it marks where pictures go.
      mWriter(QStringLiteral("parley-picture-%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                                        QLatin1Char('0')))
{
    // The kit's face: names and notices ask for the gothic face by name.
    KCSubstituteMessageFaces();
    document()->setDefaultFont(GetDefaultFontOfSize(11));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    // Blanks are hard spaces: a long line breaks wherever it must.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // No context menu; drags go on to the window, which the owner handles.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    setAccessibleName(parley::KCLocalizedString(QStringLiteral("TranscriptAccessibleName")));
    setVerticalScrollBar(new TranscriptScrollBar(Qt::Vertical, this));
    connect(this, &QTextBrowser::anchorClicked, this, &KCWebView::anchorClicked);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (mKeepBottom)
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { mKeepBottom = false; });
}

void KCWebView::scrollToBottom()
{
    mKeepBottom = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

KCWebView::~KCWebView() = default;

void KCWebView::appendFragment(const QString &html)
{
    if (html.isEmpty())
        return;
    // One paragraph per line, its layout tables read as indent and gaps.
    const TranscriptBlock block = TranscriptBlock::fromFragment(html, mWriter.pictureMarker());
    appendLine(block, [&](QTextCursor &cursor) { mWriter.insertHtml(cursor, block); });
}

void KCWebView::appendLine(const TranscriptBlock &layout, const std::function<void(QTextCursor &)> &write)
{
    QTextBlockFormat format;
    format.setLeftMargin(layout.indent);
    format.setTopMargin(layout.spaceBefore);
    format.setBottomMargin(layout.spaceAfter);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    if (mHasLines)
        cursor.insertBlock(format, QTextCharFormat());
    mHasLines = true;
    const int start = cursor.position();
    write(cursor);
    // Set again: HTML into the first, empty paragraph brings its own format.
    cursor.setBlockFormat(format);
    finishAppend(cursor, start);
    scrollToBottom();
}

void KCWebView::finishAppend(QTextCursor &cursor, int start)
{
    // Laying out a new paragraph, the document lays out the one before it
    // again too and asks for both to be repainted, though the one before has
    // not changed: that request is held back and only the new one repainted.
    // Hidden, nothing is painted, and the scroll bars are set when shown.
    if (!viewport()->isVisible()) {
        cursor.endEditBlock();
        return;
    }
    // The newest paragraph keeps its shaped text from layout to painting;
    // the one before gives it up as it is laid out again.
    if (const QTextBlock previous = document()->findBlock(start).previous(); previous.isValid())
        previous.layout()->setCacheEnabled(false);
    document()->lastBlock().layout()->setCacheEnabled(true);
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    {
        const QSignalBlocker quiet(layout);
        cursor.endEditBlock();
    }
    emit layout->documentSizeChanged(layout->documentSize()); // the scroll bars follow
    QRectF added;
    for (QTextBlock block = document()->findBlock(start); block.isValid(); block = block.next())
        added |= layout->blockBoundingRect(block);
    viewport()->update(
        added.toAlignedRect().translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()));
}

void KCWebView::appendChatMessage(const QString &text, const QString &fontName, double fontSize,
                                  const QString &fontColor, const QString &fontStyle, bool isMessage)
{
    (void)fontSize;
    (void)fontStyle;
    const QString color = readableColor(fontColor);
    const QString face = KCReadableFace(fontName, text, document()->defaultFont().family());
    // Text, links and pictures go in straight, in the formats their HTML
    // would import with; a text the import reads otherwise goes as HTML.
    withEmoticons(this, mDataSource, [&](const EmoticonLookup *lookup) {
        const std::optional<std::vector<TranscriptWriter::Run>> runs = TranscriptWriter::chatRuns(text, lookup);
        if (!runs) {
            appendFragment(TranscriptHtml::chatLine(text, face, color, isMessage, lookup));
            return;
        }
        appendLine(TranscriptWriter::chatLayout(isMessage),
                   [&](QTextCursor &cursor) { mWriter.insertChatRuns(cursor, *runs, face, color); });
    });
}

QString KCWebView::readableColor(const QString &colorString) const
{
    const QPalette palette = viewport()->palette();
    return TranscriptHtml::readableColor(colorString, int(palette.color(QPalette::Base).rgb() & 0xFFFFFF),
                                         int(palette.color(QPalette::Text).rgb() & 0xFFFFFF));
}

void KCWebView::appendSystemMessage(const QString &html)
{
    appendFragment(withEmoticons(this, mDataSource, [&](const EmoticonLookup *lookup) {
        return TranscriptHtml::systemLine(html, lookup);
    }));
}

void KCWebView::appendWarningMessage(const QString &html)
{
    appendFragment(withEmoticons(this, mDataSource, [&](const EmoticonLookup *lookup) {
        return TranscriptHtml::warningLine(html, lookup);
    }));
}

void KCWebView::appendFileMessage(const QString &html, int fileType)
{
    appendFileLine([&] {
        appendFragment(withEmoticons(this, mDataSource, [&](const EmoticonLookup *lookup) {
            return TranscriptHtml::fileMessageLine(html, fileType, KCResourceDirectory(), lookup);
        }));
        appendDivideLine();
    });
}

void KCWebView::appendFileInfo(const QString &html, int fileType)
{
    appendFileLine([&] {
        appendFragment(withEmoticons(this, mDataSource, [&](const EmoticonLookup *lookup) {
            return TranscriptHtml::fileInfoLine(html, fileType, KCResourceDirectory(), lookup);
        }));
    });
}

void KCWebView::appendFileLine(const std::function<void()> &append)
{
    const bool hadLines = mHasLines;
    const QTextBlock lastBefore = document()->lastBlock();
    append();
    FileLine line;
    line.first = hadLines ? lastBefore.next() : document()->firstBlock();
    for (QTextBlock block = line.first; block.isValid(); block = block.next())
        ++line.paragraphs;
    if (line.paragraphs > 0)
        mFileLines.push_back(line);
}

void KCWebView::removeOldestFileLines(int count)
{
    struct Paragraphs
    {
        QTextBlock first;
        QTextBlock last;
    };
    QList<Paragraphs> lines;
    for (; count > 0 && !mFileLines.empty(); --count) {
        const FileLine line = mFileLines.front();
        mFileLines.pop_front();
        if (!line.first.isValid())
            continue;
        QTextBlock last = line.first;
        for (int i = 1; i < line.paragraphs && last.next().isValid(); ++i)
            last = last.next();
        lines.append({line.first, last});
    }
    if (lines.isEmpty())
        return;
    // Nothing but these lines: the transcript starts again empty.
    bool wholeDocument = !lines.first().first.previous().isValid() && !lines.last().last.next().isValid();
    for (qsizetype i = 1; wholeDocument && i < lines.size(); ++i)
        wholeDocument = lines.at(i - 1).last.next() == lines.at(i).first;
    if (wholeDocument) {
        document()->clear();
        mHasLines = false;
        return;
    }
    // What the reader looks at stays put when the lines lay above it:
    // measured before any goes, on the layout as it stands.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    const int top = verticalScrollBar()->value();
    qreal heightAbove = 0;
    for (const Paragraphs &line : std::as_const(lines)) {
        const QTextBlock after = line.last.next();
        const qreal lineTop = layout->blockBoundingRect(line.first).top();
        const qreal height = after.isValid() ? layout->blockBoundingRect(after).top() - lineTop
                                             : layout->blockBoundingRect(line.last).bottom() - lineTop;
        if (!mKeepBottom && lineTop + height <= top)
            heightAbove += height;
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // The last first: those before it keep their places.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QTextBlock before = it->first.previous();
        const QTextBlock after = it->last.next();
        if (before.isValid()) {
            // From the end of the paragraph before to the end of the line's
            // last: the paragraphs on either side keep their own formats.
            cursor.setPosition(before.position() + before.length() - 1);
            cursor.setPosition(it->last.position() + it->last.length() - 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else {
            // The first line: the paragraph after it moves up and keeps its format.
            const QTextBlockFormat format = after.blockFormat();
            cursor.setPosition(it->first.position());
            cursor.setPosition(after.position(), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            cursor.setBlockFormat(format);
        }
    }
    cursor.endEditBlock();
    if (heightAbove > 0)
        verticalScrollBar()->setValue(std::max(0, top - qRound(heightAbove)));
}

void KCWebView::appendAnimiconMessage(const QString &animiconMessage, const QStringList &messageArray,
                                      const QString &peerFontName, const QString &fontColor, const QString &fontStyle)
{
    (void)fontStyle;
    if (messageArray.size() != 3)
        return;
    const QString color = readableColor(fontColor);
    // The sender names the face: used only when it draws the line's letters.
    const QString fontName = KCReadableFace(peerFontName, messageArray.join(QString()), document()->defaultFont().family());
    AnimiconManager &animicons = AnimiconManager::sharedManager();
    QString imageFile;
    QString name;
    QString categoryID;
    QString animiconID;
    if (const std::optional<QVariantMap> info = animicons.animiconInfoFromAnimiconMessage(animiconMessage)) {
        categoryID = info->value(QStringLiteral("categoryID")).toString();
        animiconID = info->value(QStringLiteral("animiconID")).toString();
        name = info->value(QStringLiteral("animiconName")).toString();
        imageFile = animicons.cachedImageFileForCategory(categoryID, animiconID);
    }
    if (!imageFile.isEmpty() || name.isEmpty()) {
        appendFragment(withEmoticons(this, mDataSource, [&](const EmoticonLookup *lookup) {
            return TranscriptHtml::animiconLine(messageArray, imageFile, name, fontName, color, lookup);
        }));
        return;
    }
    // Not cached yet: the line shows the animicon's name, never its wire
    // text, and gets the picture in front of the name once it is fetched.
    const QString shownName = QLatin1Char('(') + name + QLatin1Char(')');
    QStringList pieces = messageArray;
    pieces[1] = shownName;
    const int lineStart = document()->characterCount() - 1;
    appendFragment(withEmoticons(this, mDataSource, [&](const EmoticonLookup *lookup) {
        return TranscriptHtml::animiconLine(pieces, QString(), name, fontName, color, lookup);
    }));
    QTextCursor found = document()->find(shownName, lineStart);
    if (found.isNull())
        return;
    // A cursor follows the document's edits, so later lines don't move it.
    auto at = std::make_shared<QTextCursor>(document());
    at->setPosition(found.selectionStart());
    animicons.animiconImageFileForCategory(categoryID, animiconID, this, [this, at, shownName](const QString &file) {
        if (file.isEmpty() || at->position() + int(shownName.size()) >= document()->characterCount())
            return;
        QTextCursor check(*at);
        check.setPosition(at->position() + int(shownName.size()), QTextCursor::KeepAnchor);
        if (check.selectedText() != shownName)
            return; // the transcript was cleared meanwhile
        QTextCursor name(*at);
        name.setPosition(at->position() + 1);
        QTextImageFormat image;
        image.merge(name.charFormat());
        image.setName(QStringLiteral("file://") + file);
        const bool atBottom = verticalScrollBar()->value() == verticalScrollBar()->maximum();
        at->insertImage(image);
        if (atBottom)
            scrollToBottom();
    });
}

void KCWebView::appendDivideLine()
{
    const int start = document()->characterCount() - 1;
    appendFragment(TranscriptHtml::divideLine(KCResourceDirectory()));
    mDividerParagraphsVisited += parley::fitTranscriptDividers(document(), start, document()->characterCount());
}

void KCWebView::resizeEvent(QResizeEvent *event)
{
    QTextBrowser::resizeEvent(event);
    // The page follows the view's width: so do the divide lines. Only a new
    // width moves them: a scroll bar that comes and goes under a new line
    // changes the height alone, and a walk of the whole transcript then
    // would make each line cost more than the one before.
    const qreal page = parley::transcriptPageWidth(document());
    if (qFuzzyCompare(page + 1, mDividersPageWidth + 1))
        return;
    mDividersPageWidth = page;
    mDividerParagraphsVisited += parley::fitTranscriptDividers(document(), 0, document()->characterCount());
}

void KCWebView::applyFontSize(double size)
{
    if (!(size > 0))
        return;
    mFontPixelSize = size;
    // Every line's text is sized relative to the document's font (its markup's
    // size 3 is that font's size): the whole transcript, and every line to
    // come, follows it, and no line's formats change.
    QFont font = document()->defaultFont();
    font.setPixelSize(qRound(size));
    document()->setDefaultFont(font);
    scrollToBottom();
}

QString KCWebView::convertMessage(const QString &text) { return TranscriptHtml::convertMessage(text); }

QString KCWebView::emoticonStringForString(const QString &html) const
{
    KCWebView *self = const_cast<KCWebView *>(this);
    return withEmoticons(self, mDataSource, [&](const EmoticonLookup *lookup) {
        return TranscriptHtml::emoticonStringForString(html, lookup);
    });
}

QString KCWebView::replaceMessage(const QString &text, const QString &source, const QString &toText)
{
    return TranscriptHtml::replaceMessage(text, source, toText);
}

void KCWebView::activateLink(const QString &href)
{
    if (!mDataSource || href.isEmpty())
        return;
    const QString address = TranscriptLinkResolver::resolve(href, mDataSource->bridgePageUrl(this),
                                                            mDataSource->webTicket(this),
                                                            parley::PLEndpoints::current().portalDomain);
    if (address.isEmpty()) {
        parley::plLog(QStringLiteral("transcript: link refused: %1").arg(href));
        return;
    }
    mDataSource->requestWebUrlOpen(this, QUrl(address, QUrl::StrictMode));
}

void KCWebView::anchorClicked(const QUrl &url)
{
    // The target as the page holds it: QUrl would change its case and escapes.
    QString href = mReleasedHref;
    if (href.isEmpty())
        href = textCursor().charFormat().anchorHref();
    if (href.isEmpty())
        href = url.toString();
    activateLink(href);
}

QVariant KCWebView::loadResource(int type, const QUrl &name)
{
    // Our own pictures (file icons, the divide line) when they are not files.
    if (type == QTextDocument::ImageResource && name.isLocalFile() && !QFileInfo::exists(name.toLocalFile())) {
        const QImage image = ImageRegistry::image(QFileInfo(name.toLocalFile()).fileName());
        if (!image.isNull())
            return image;
    }
    return QTextBrowser::loadResource(type, name);
}

void KCWebView::mousePressEvent(QMouseEvent *event)
{
    // Text may be selected but not dragged out: a press inside the selection
    // starts a new one.
    QTextCursor cursor = textCursor();
    if (event->button() == Qt::LeftButton && cursor.hasSelection()) {
        const int at = cursorForPosition(event->position().toPoint()).position();
        if (at >= cursor.selectionStart() && at < cursor.selectionEnd()) {
            cursor.clearSelection();
            setTextCursor(cursor);
        }
    }
    QTextBrowser::mousePressEvent(event);
}

void KCWebView::mouseReleaseEvent(QMouseEvent *event)
{
    mReleasedHref = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    mReleasedHref.clear();
}
