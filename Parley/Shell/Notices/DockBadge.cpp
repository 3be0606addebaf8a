/*
 * Draws the unread count onto a fresh copy of the application icon. compose() paints the icon on a
 * transparent canvas. For a non-zero count it builds the badge on its own image: the background,
 * then white centred text. It places that image flush against the canvas's top-right corner.
 * textOrigin() positions the text, and the font shrinks in proportion when the number is wider
 * than the badge's inner room.
 */
#include "DockBadge.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace parley::shell {

QPointF DockBadge::textOrigin(const QSizeF &badge, const QSizeF &text)
{
    // Centred, lifted by 3 (the height is measured downwards here).
    return {(badge.width() - text.width()) * 0.5, (badge.height() - text.height()) * 0.5 - 3.0};
}

QImage DockBadge::compose(const QImage &icon, const QImage &badgeBackground, int count)
{
    // Drawn anew from the plain icon every time, so badges never stack.
    QImage canvas(icon.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.drawImage(QPoint(0, 0), icon);
    // Any non-zero count draws a badge, including a negative one.
    if (count != 0) {
        QImage badge(badgeBackground.size(), QImage::Format_ARGB32_Premultiplied);
        badge.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the badge image is drawn onto the canvas.
            QPainter badgePainter(&badge);
            badgePainter.setRenderHint(QPainter::TextAntialiasing);
            badgePainter.drawImage(QPoint(0, 0), badgeBackground);
            QFont font(QStringLiteral("Helvetica"));
            font.setStyleHint(QFont::SansSerif);
            font.setPixelSize(28);
            const QString text = QString::number(count);
            // Two digits and more would spill over the round background: smaller.
            const qreal room = badge.width() - 2 * kTextInset;
            const qreal wide = QFontMetricsF(font).horizontalAdvance(text);
            if (wide > room)
                font.setPixelSize(std::max(8, int(28 * room / wide)));
            badgePainter.setFont(font);
            badgePainter.setPen(Qt::white);
            // Measured again from the possibly reduced font, so the rectangle matches the text
            // that is drawn.
            const QFontMetricsF metrics(font);
            const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
            const QPointF origin = textOrigin(QSizeF(badge.size()), textSize);
            badgePainter.drawText(QRectF(origin, textSize), Qt::AlignCenter, text);
        }
        // Placed at x = icon width minus badge width, y = 0.
        painter.drawImage(QPoint(canvas.width() - badge.width(), 0), badge);
    }
    return canvas;
}

} // namespace parley::shell
