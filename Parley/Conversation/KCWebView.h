#pragma once

// The transcript of a conversation (a chat window's lines, a memo's body) as
// HTML in a text browser without a script engine. Each line is one fragment
// (TranscriptHtml) appended at the end of the document as a paragraph of its
// own (TranscriptBlock), and the view then shows its bottom; a chat line's
// text goes in straight, in the formats its HTML would import with
// (TranscriptWriter). Nothing already shown is parsed or repainted again, and
// only the paragraph before the new one is laid out again. Links are never
// followed by the view: a click is checked and completed
// (TranscriptLinkResolver) and handed to the owner.

#include "KCWebViewDataSource.h"
#include "TranscriptSink.h"
#include "TranscriptWriter.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextBrowser>

#include <deque>
#include <functional>

class EmoticonLookup;
class QTextCursor;

class KCWebView : public QTextBrowser, public TranscriptSink
{
    Q_OBJECT
public:
    explicit KCWebView(QWidget *parent = nullptr);
    ~KCWebView() override;

    void setDataSource(KCWebViewDataSource *dataSource) { mDataSource = dataSource; }
    KCWebViewDataSource *dataSource() const { return mDataSource; }

    // A chat line (plain text; the size and style do not change the markup):
    // indented as a message, or bare for a memo's body.
    void appendChatMessage(const QString &text, const QString &fontName, double fontSize, const QString &fontColor,
                           const QString &fontStyle, bool isMessage) override;
    // System, warning and file lines take HTML: escape any peer text put into
    // it (TranscriptHtml::escapeHtml). File types: 1 success, 2 failure.
    void appendSystemMessage(const QString &html) override;
    void appendWarningMessage(const QString &html) override;
    void appendFileMessage(const QString &html, int fileType) override; // then a divide line
    void appendFileInfo(const QString &html, int fileType) override;
    // Takes the oldest file line (a file message with its divide line, or a
    // file's line) out; what is in sight stays in sight.
    void removeOldestFileLine() { removeOldestFileLines(1); }
    // The same for the oldest `count` in one edit: the document lays out
    // what follows them once for them all.
    void removeOldestFileLines(int count);
    // The file lines in the transcript.
    int fileLineCount() const { return int(mFileLines.size()); }
    // An animicon line: the wire form and the three pieces of the message
    // (text before, wire form, text after), all plain text. The item's cached
    // image shows with its name; an image not yet cached shows the text and
    // is fetched for later lines. Another number of pieces appends nothing.
    void appendAnimiconMessage(const QString &animiconMessage, const QStringList &messageArray,
                               const QString &fontName, const QString &fontColor, const QString &fontStyle) override;
    void appendDivideLine() override;
    // Every line, those shown and those to come, in text of this many pixels.
    void applyFontSize(double size) override;
    double appliedFontSize() const { return mFontPixelSize; }

    // Message text to HTML (TranscriptHtml::convertMessage).
    static QString convertMessage(const QString &text);
    // Emoticon tokens in an HTML fragment's text made pictures, as the owner says.
    QString emoticonStringForString(const QString &html) const;
    static QString replaceMessage(const QString &text, const QString &source, const QString &toText);

    // What a click on a link with this target does: the owner is asked to
    // open the completed address, unless the link is refused.
    void activateLink(const QString &href);

    // Pictures: files, or our own images when the file is not there.
    QVariant loadResource(int type, const QUrl &name) override;

    // The paragraphs looked at so far to fit divide lines to the page: a
    // line's share stays the same however long the transcript is.
    qint64 dividerParagraphsVisited() const { return mDividerParagraphsVisited; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void appendFragment(const QString &html);
    // Appends a file line (by `append`) and remembers its paragraphs.
    void appendFileLine(const std::function<void()> &append);
    // A new paragraph with the layout's indent and gaps, its content written by `write`.
    void appendLine(const TranscriptBlock &layout, const std::function<void(QTextCursor &)> &write);
    void finishAppend(QTextCursor &cursor, int start);
    void scrollToBottom();
    // A line's colour string as it reads on the transcript's background.
    QString readableColor(const QString &colorString) const;
    void anchorClicked(const QUrl &url);

    TranscriptWriter mWriter;
    KCWebViewDataSource *mDataSource = nullptr; // not owned
    double mFontPixelSize = 0;
    // Set by an append: the bottom stays in view, also when the layout
    // reports the document's new height later, until the user scrolls.
    bool mKeepBottom = false;
    bool mHasLines = false;
    QString mReleasedHref; // the link under a mouse release, as written
    // The page width the divide lines were last fitted to, all of them.
    qreal mDividersPageWidth = 0;
    qint64 mDividerParagraphsVisited = 0;
    // Each file line's first paragraph and its count of paragraphs, oldest first.
    struct FileLine
    {
        QTextBlock first;
        int paragraphs = 0;
    };
    std::deque<FileLine> mFileLines;
};
