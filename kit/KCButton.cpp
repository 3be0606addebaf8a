/*
 * A push button that paints itself from skin images instead of the platform style: a three-piece
 * bezel with an icon or a title, or, when checkable, a checkbox image beside its title. Image
 * names join a piece with a state letter taken from whether the button is enabled and pressed, so
 * sizeHint and painting look up the same ImageRegistry images. It takes no focus and uses the
 * default font at size 11; an alternate icon replaces the icon while the button is held down.
 */
#include "KCButton.h"

#include "ImageRegistry.h"
#include "KCDefaultFont.h"
#include "KCSkinPainting.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr int kCheckboxGap = 4;

} // namespace

KCButton::KCButton(QWidget *parent)
    : KCButton(QString(), parent)
{
}

KCButton::KCButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setFont(GetDefaultFontOfSize(11));
}

void KCButton::setAlternateIcon(const QIcon &icon)
{
    mAlternateIcon = icon;
    // Repaints at once, since the alternate icon may be the one on screen while the button is
    // held.
    update();
}

QString KCButton::state() const { return KCSkinPainting::stateLetter(isEnabled(), isDown()); }

QString KCButton::bezelImageName(const char *piece) const
{
    // The name is "Button", the piece, then the state letter, so each piece has one image per
    // state.
    return QStringLiteral("Button%1%2").arg(QLatin1String(piece), state());
}

QString KCButton::checkboxImageName() const
{
    return QStringLiteral("Checkbox%1%2").arg(isChecked() ? QStringLiteral("On") : QStringLiteral("Off"), state());
}

QSize KCButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const qreal textWidth = metrics.horizontalAdvance(text());
    if (isCheckable()) {
        const QSizeF box = ImageRegistry::image(checkboxImageName()).deviceIndependentSize();
        // Checkbox width is a 2-point margin, the box, the 4-point gap and the text: a 14-wide box
        // and 40-wide text give 60; height is the taller of box and text plus 2.
        return QSize(qCeil(2 + box.width() + kCheckboxGap + textWidth),
                     qCeil(std::max(box.height(), metrics.height()) + 2));
    }
    const QSizeF cap = ImageRegistry::image(bezelImageName("Left")).deviceIndependentSize();
    // Caps sit half a cap in from each edge, so text room starts 1.5 caps in on both sides:
    // 50-wide text with 8-wide caps gives 50 + 24 + 12 = 86; height is at least the cap's, or text
    // plus 6.
    return QSize(qCeil(textWidth + 3 * cap.width() + 12), qCeil(std::max(cap.height(), metrics.height() + 6)));
}

void KCButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isCheckable())
        paintCheckBox(painter);
    else
        paintPushButton(painter);
    KCSkinPainting::drawFocusOutline(painter, *this);
}

void KCButton::paintPushButton(QPainter &painter)
{
    const qreal w = width();
    const qreal h = height();
    const QImage left = ImageRegistry::image(bezelImageName("Left"));
    const QImage fill = ImageRegistry::image(bezelImageName("Fill"));
    const QImage right = ImageRegistry::image(bezelImageName("Right"));
    const QSizeF L = left.deviceIndependentSize(), F = fill.deviceIndependentSize(), R = right.deviceIndependentSize();

    // Caps half a cap width in from the edges, centred vertically (bottoms
    // aligned); the fill stretched between them.
    const qreal bottom = h - (h - L.height()) / 2;
    KCSkinPainting::drawAt(painter, left, QPointF(L.width() / 2, bottom - L.height()));
    KCSkinPainting::drawAt(painter, right, QPointF(w - 1.5 * R.width(), bottom - R.height()));
    KCSkinPainting::drawStretched(painter, fill,
                                  QRectF(1.5 * L.width(), bottom - F.height(), w - 1.5 * L.width() - 1.5 * R.width(),
                                         F.height()));

    // The image, one point higher, or else the title.
    const QIcon shown = isDown() && !mAlternateIcon.isNull() ? mAlternateIcon : icon();
    if (!shown.isNull()) {
        const QSize size = iconSize();
        const QRectF target(QPointF((w - size.width()) / 2, (h - size.height()) / 2 - 1), QSizeF(size));
        shown.paint(&painter, target.toRect(), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        return;
    }
    // The wider cap sets the inset on both sides so the title stays clear of either cap.
    const qreal inset = 1.5 * std::max(L.width(), R.width());
    // On a button narrower than both insets the text width is clamped to 0 rather than going
    // negative.
    const QRectF textRect(inset, 0, std::max(0.0, w - 2 * inset), h);
    const QColor color = isEnabled() ? Qt::black : QColor(85, 85, 85);
    KCSkinPainting::drawShadowedText(painter, textRect, Qt::AlignCenter | Qt::TextSingleLine,
                                     KCSkinPainting::elided(font(), text(), textRect.width()), color);
}

void KCButton::paintCheckBox(QPainter &painter)
{
    const qreal h = height();
    const QImage box = ImageRegistry::image(checkboxImageName());
    const QSizeF size = box.deviceIndependentSize();
    // The box starts 2 points in, matching the margin sizeHint counts.
    KCSkinPainting::drawAt(painter, box, QPointF(2, (h - size.height()) / 2));
    const qreal x = 2 + size.width() + kCheckboxGap;
    const QRectF textRect(x, 0, std::max(0.0, width() - x), h);
    painter.setPen(isEnabled() ? palette().color(QPalette::WindowText)
                               : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     KCSkinPainting::elided(font(), text(), textRect.width()));
}
