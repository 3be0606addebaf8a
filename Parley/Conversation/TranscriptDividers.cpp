/*
 * Scales the divide-line pictures in part of a text document to the width of each paragraph's
 * text. fitTranscriptDividers gets the layout width from transcriptPageWidth, walks the paragraphs
 * from `from` to `to`, and collects every divider image whose width differs from its paragraph's.
 * Only after the walk does it rewrite those images' formats, so no format changes while the
 * paragraphs' fragments are being walked.
 */
#include "TranscriptDividers.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <utility>
#include <vector>

namespace parley {

namespace {

// The image's own height (5): the line keeps it at any width.
constexpr qreal kDividerHeight = 5;

} // namespace

bool isTranscriptDivider(const QString &imageName) { return imageName.endsWith(QLatin1String("/fileDivide.png")); }

qreal transcriptPageWidth(const QTextDocument *document)
{
    // textWidth wins when set; otherwise the page size's width is used, and anything not above 0
    // becomes 0.
    const qreal page = document->textWidth() > 0 ? document->textWidth() : document->pageSize().width();
    return page > 0 ? page : 0;
}

int fitTranscriptDividers(QTextDocument *document, int from, int to)
{
    const qreal page = transcriptPageWidth(document);
    // No layout width yet: nothing changes and 0 paragraphs are reported.
    if (!(page > 0))
        return 0;
    int visited = 0;
    std::vector<std::pair<int, QTextImageFormat>> dividers;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        ++visited;
        const QTextBlockFormat paragraph = block.blockFormat();
        // One pixel spare: a picture exactly as wide as the line may wrap.
        const qreal width = page - 2 * document->documentMargin() - paragraph.leftMargin()
                            - paragraph.rightMargin() - paragraph.textIndent() - 1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            // A divider already at this width is skipped, so a second call over the same range
            // changes nothing.
            if (!image.isValid() || !isTranscriptDivider(image.name()) || qFuzzyCompare(image.width(), width))
                continue;
            // Margins and indents wider than the page would give a width of 0 or less; 1 is the
            // floor.
            image.setWidth(qMax<qreal>(1, width));
            image.setHeight(kDividerHeight);
            dividers.emplace_back(fragment.position(), image);
        }
    }
    QTextCursor cursor(document);
    for (const auto &[position, image] : dividers) {
        cursor.setPosition(position);
        // Selects the single object replacement character that holds the image, so only its format
        // is replaced.
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(image);
    }
    return visited;
}

} // namespace parley
