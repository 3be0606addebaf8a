/*
 * Paints each outline row by hand. A selected row gets a one-pixel top line, a one-pixel bottom
 * line and a vertical gradient between them. Then an optional icon and elided 11-point text are
 * drawn. colorsFor() picks the blue set only while the outline has focus in the active window, and
 * the grey set otherwise. sizeHint() uses the same font and margins as paint(), so rows fit their
 * text.
 */
#include "KCMsgOutlineCell.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace pigeonhole {

// The blue gradient starts deep enough for white text to read 4.7:1 (on a
// paler start, 89, 153, 209, it read 3:1).
KCMsgOutlineCell::Colors KCMsgOutlineCell::keyColors()
{
    return {QColor(61, 123, 218), QColor(31, 92, 207), QColor(54, 116, 208), QColor(33, 94, 208),
            QColor(Qt::white), QColor(64, 64, 64)};
}

// White read 2.1:1 on this grey; black reads more than 9:1.
KCMsgOutlineCell::Colors KCMsgOutlineCell::otherColors()
{
    return {QColor(173, 187, 209), QColor(150, 161, 183), QColor(168, 183, 205), QColor(157, 174, 199),
            QColor(Qt::black), QColor()};
}

const KCMsgOutlineCell::Colors &KCMsgOutlineCell::colorsFor(const QWidget *outline)
{
    // Each set is built once; callers keep a reference to it.
    static const Colors key = keyColors();
    static const Colors other = otherColors();
    return outline && outline->hasFocus() && outline->isActiveWindow() ? key : other;
}

KCMsgOutlineCell::KCMsgOutlineCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void KCMsgOutlineCell::paintSelection(QPainter *painter, const QRect &rect, const Colors &colors)
{
    // The fills overlap on purpose. Taking an 18-pixel row: row 0 keeps topLine, rows 1–16 get the
    // gradient, and row 17 keeps bottomLine.
    painter->fillRect(rect, colors.topLine);
    painter->fillRect(rect.adjusted(0, 1, 0, 0), colors.bottomLine);
    const QRect between = rect.adjusted(0, 1, 0, -1);
    QLinearGradient gradient(between.topLeft(), between.bottomLeft());
    gradient.setColorAt(0, colors.gradientStart);
    gradient.setColorAt(1, colors.gradientEnd);
    painter->fillRect(between, gradient);
}

void KCMsgOutlineCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    // The clip keeps the gradient, the shadow and the icon inside the cell.
    painter->setClipRect(option.rect);
    const bool selected = option.state & QStyle::State_Selected;
    const Colors &colors = colorsFor(option.widget);
    if (selected)
        paintSelection(painter, option.rect, colors);

    QRect area = option.rect;
    const QPixmap icon = qvariant_cast<QPixmap>(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
        const QSize size = icon.deviceIndependentSize().toSize();
        // Centring rounds up. In an 18-pixel row, a 16-pixel icon starts 1 pixel down, and a
        // 15-pixel icon 2 pixels down.
        const int top = area.top() + (area.height() - size.height() + 1) / 2;
        painter->drawPixmap(QRect(QPoint(area.left() + 3, top), size), icon);
        area.setLeft(area.left() + size.width() + 5);
    }
    // The icon is drawn 3 pixels in. Shifting by 3 here leaves a 5-pixel gap before the text, and
    // the text ends 5 pixels before the right edge.
    area.adjust(3, 0, -5, 0);
    QFont font = option.font;
    font.setPointSizeF(11);
    font.setBold(selected);
    painter->setFont(font);
    const QString text =
        QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width());
    if (selected) {
        // The grey set's shadow is an invalid QColor, so only the blue selection draws a copy 1
        // pixel lower.
        if (colors.textShadow.isValid()) {
            painter->setPen(colors.textShadow);
            painter->drawText(area.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        painter->setPen(colors.text);
    } else {
        painter->setPen(option.palette.color(QPalette::Text));
    }
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

QSize KCMsgOutlineCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QFont font = option.font;
    font.setPointSizeF(11);
    // The width is the text plus 3, plus the icon and 5 when there is one, plus 5. For example,
    // 100-pixel text with a 16-pixel icon gives 129. The height is always 18.
    int width = QFontMetrics(font).horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 3;
    const QPixmap icon = qvariant_cast<QPixmap>(index.data(Qt::DecorationRole));
    if (!icon.isNull())
        width += icon.deviceIndependentSize().toSize().width() + 5;
    return {width + 5, 18};
}

} // namespace pigeonhole
