/*
 * Drawing helpers shared by the skinned controls. They name slice images by state, turn y-up skin
 * rectangles into y-down ones, and draw images, a focus outline, shadowed text and elided text.
 * The helpers that change pen, brush or hints save the painter's state and restore it afterwards.
 */
#include "KCSkinPainting.h"

#include "ImageRegistry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

namespace KCSkinPainting {

QString stateLetter(bool enabled, bool pressed)
{
    if (!enabled)
        return QStringLiteral("D");
    return pressed ? QStringLiteral("P") : QStringLiteral("N");
}

QImage slice(const QString &format, const QString &argument) { return ImageRegistry::image(format.arg(argument)); }

QRectF fromBottomLeft(const QRectF &rect, qreal height)
{
    // This flips y: a rectangle at y 10 that is 20 tall, in a view 100 tall, lands at y 70.
    return QRectF(rect.x(), height - rect.y() - rect.height(), rect.width(), rect.height());
}

void drawAt(QPainter &painter, const QImage &image, const QPointF &topLeft)
{
    // The image is sized by deviceIndependentSize, so a high-DPI image draws at its logical size
    // and not at its pixel count.
    if (!image.isNull())
        painter.drawImage(QRectF(topLeft, image.deviceIndependentSize()), image);
}

void drawStretched(QPainter &painter, const QImage &image, const QRectF &target)
{
    if (!image.isNull() && target.width() > 0 && target.height() > 0)
        painter.drawImage(target, image);
}

void drawFocusOutline(QPainter &painter, const QWidget &widget)
{
    if (!widget.hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(widget.palette().color(QPalette::Active, QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The rectangle is inset by 1 on each side, so the 2-pixel pen stays within the widget's
    // rectangle.
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(1, 1, -1, -1), 3, 3);
    painter.restore();
}

void drawShadowedText(QPainter &painter, const QRectF &rect, int flags, const QString &text, const QColor &color)
{
    painter.save();
    painter.setPen(Qt::white);
    // The shadow is drawn first, one pixel lower, so the coloured text drawn next covers all of it
    // but its lower edge.
    painter.drawText(rect.translated(0, 1), flags, text);
    painter.setPen(color);
    painter.drawText(rect, flags, text);
    painter.restore();
}

QString elided(const QFont &font, const QString &text, qreal width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}

} // namespace KCSkinPainting
