/*
 * Draws a link-styled button: the right-arrow image, then the title after a space, in the kit's
 * shadowed text. Hover enter and leave switch the underline on and off through setUnderline, which
 * repaints, and a press removes it. The button takes no focus, so Return is bound as a window-wide
 * shortcut that clicks it.
 */
#include "KCLinkButton.h"

#include "ImageRegistry.h"
#include "KCDefaultFont.h"
#include "KCSkinPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QShortcut>

namespace {

QImage arrow() { return ImageRegistry::image(QStringLiteral("normal_right")); }

} // namespace

KCLinkButton::KCLinkButton(QWidget *parent)
    : KCLinkButton(QString(), parent)
{
}

KCLinkButton::KCLinkButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setFont(GetDefaultFontOfSize(11));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    auto *returnKey = new QShortcut(QKeySequence(Qt::Key_Return), this);
    returnKey->setContext(Qt::WindowShortcut);
    connect(returnKey, &QShortcut::activated, this, &QAbstractButton::click);
}

QFont KCLinkButton::titleFont() const
{
    QFont f = font();
    f.setUnderline(mDrawUnderline);
    return f;
}

QSize KCLinkButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const QSizeF image = arrow().deviceIndependentSize();
    // Width is the arrow, a space and the title, rounded up, plus 1; height is the taller of arrow
    // and text line plus 1. E.g. a 10-wide arrow and 50.2 of text give 62.
    return QSize(qCeil(image.width() + metrics.horizontalAdvance(QLatin1Char(' ') + text())) + 1,
                 qCeil(std::max(image.height(), metrics.height()) + 1));
}

void KCLinkButton::setUnderline(bool underline)
{
    mDrawUnderline = underline;
    update();
}

void KCLinkButton::enterEvent(QEnterEvent *event)
{
    setUnderline(true);
    QAbstractButton::enterEvent(event);
}

void KCLinkButton::leaveEvent(QEvent *event)
{
    setUnderline(false);
    QAbstractButton::leaveEvent(event);
}

void KCLinkButton::mousePressEvent(QMouseEvent *event)
{
    setUnderline(false);
    QAbstractButton::mousePressEvent(event);
}

void KCLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont f = titleFont();
    painter.setFont(f);
    const QImage image = arrow();
    const QSizeF imageSize = image.deviceIndependentSize();
    const qreal lineHeight = std::max(imageSize.height(), QFontMetricsF(f).height());
    // The line, as tall as the taller of arrow and text, is centred vertically in the button, and
    // the arrow is centred within that line.
    const qreal top = (height() - lineHeight) / 2;
    KCSkinPainting::drawAt(painter, image, QPointF(0, top + (lineHeight - imageSize.height()) / 2));
    // The text begins right after the arrow; a button narrower than the arrow gives the text a
    // width of 0.
    const QRectF textRect(imageSize.width(), top, std::max(0.0, width() - imageSize.width()), lineHeight);
    // The title is shortened to fit the width left after the arrow.
    const QString title = KCSkinPainting::elided(f, QLatin1Char(' ') + text(), textRect.width());
    KCSkinPainting::drawShadowedText(painter, textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title,
                                     palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                                     QPalette::WindowText));
    KCSkinPainting::drawFocusOutline(painter, *this);
}
