#pragma once

// Writes transcript lines into the view's document. A chat line's text goes
// in as runs of text, links and pictures in the very char formats the HTML
// import gives that line: they are taken from the import itself, once per
// face and colour, from a line of the same markup. That costs a fraction of
// importing each line's HTML. A text the import would read otherwise (an
// entity, a blank it collapses, a service link) and every other line go
// through the HTML import.

#include "TranscriptBlock.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextImageFormat>

#include <optional>
#include <vector>

class EmoticonLookup;
class QTextCursor;
class QTextDocument;

class TranscriptWriter
{
public:
    // One piece of a chat line: text (a link's when `href` is set) or a picture.
    struct Run
    {
        QString text;
        QString href;    // a link's target ("mailto:" and the address for mail)
        QString picture; // the image's name, "file://PATH"
        friend bool operator==(const Run &, const Run &) = default;
    };

    // `pictureMarker`: the face that marks pictures in a fragment (TranscriptBlock).
    explicit TranscriptWriter(QString pictureMarker);

    const QString &pictureMarker() const { return mPictureMarker; }

    // A fragment's HTML at the cursor, its pictures put where it marks them.
    void insertHtml(QTextCursor &cursor, const TranscriptBlock &block) const;

    // A chat line's text (TranscriptHtml::chatLine's) as runs: blanks as hard
    // spaces, line ends as line breaks, links and emoticon pictures as the
    // HTML finds them. Nothing when the HTML import would read the text
    // otherwise than as written.
    static std::optional<std::vector<Run>> chatRuns(const QString &text, const EmoticonLookup *lookup);
    // The runs at the cursor in the formats of a chat line of this face and colour.
    void insertChatRuns(QTextCursor &cursor, const std::vector<Run> &runs, const QString &fontName,
                        const QString &colorString);
    // The paragraph of a chat line (its indent and gaps), as chatLine's markup gives it.
    static const TranscriptBlock &chatLayout(bool isMessage);

private:
    struct Formats
    {
        QTextCharFormat text;
        QTextCharFormat link;
        QTextImageFormat textPicture;
        QTextImageFormat linkPicture;
    };
    const Formats &formatsFor(const QTextDocument *document, const QString &fontName, const QString &colorString);

    QString mPictureMarker;
    QHash<QString, Formats> mFormats; // by face and colour
    QColor mLinkColor;                 // the palette's, when they were taken
};
