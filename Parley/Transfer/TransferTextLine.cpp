/*
 * Draws one line of text as a widget that lets mouse clicks through to what lies beneath. Each
 * setter stores its value and schedules a repaint, and each paint draws shownText() in the stored
 * font and colour.
 */
#include "TransferTextLine.h"

#include <QFontMetrics>
#include <QPainter>

namespace parley {

TransferTextLine::TransferTextLine(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TransferTextLine::setText(const QString &text)
{
    mText = text;
    setAccessibleName(text);
    update();
}

void TransferTextLine::setStyle(const QFont &font, const QColor &color)
{
    mFont = font;
    mColor = color;
    update();
}

void TransferTextLine::setElideMode(Qt::TextElideMode mode)
{
    mElideMode = mode;
    update();
}

QString TransferTextLine::shownText() const
{
    QString oneLine = mText;
    // Newlines become spaces so eliding and drawing both see one line: "a\nb" shows as "a b"
    // before it is cut to the widget's width.
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetrics(mFont).elidedText(oneLine, mElideMode, width());
}

void TransferTextLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(mFont);
    painter.setPen(mColor);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}

} // namespace parley
