/*
 * Paints a QMainWindow's background from skin image slices taken from ImageRegistry. loadSkin
 * picks the polished or the flat slice set, and composeBackground fills an image with a base
 * colour and lays the slices out from the bottom-left corner. rebuildBackground installs the
 * result as the palette's Window brush. The window rebuilds it on construction, on every resize
 * and when setFlat switches skins, so the brush follows the current size. Escape with no modifiers
 * closes the window.
 */
#include "KCCustomWindow.h"

#include "ImageRegistry.h"
#include "KCSkinPainting.h"

#include <cmath>

#include <QKeyEvent>
#include <QPainter>
#include <QToolBar>

namespace {

struct Skin {
    QImage topLeft, topMiddle, topRight, bottomLeft, bottomMiddle, bottomRight, left, right;
};

Skin loadSkin(bool flat)
{
    const auto image = [](const char *name) { return ImageRegistry::image(QLatin1String(name)); };
    if (flat) {
        return {image("flat_top_left"),    image("flat_top_middle"),    image("flat_top_right"),
                image("flat_bottom_left"), image("flat_bottom_middle"), image("flat_bottom_right"),
                image("middle_left"),      image("middle_right")};
    }
    // The polished skin has no side slices; its two null images are never drawn, because only the
    // flat branch of composeBackground draws the sides.
    return {image("7x80_top_left"),    image("1x80_top_middle"),    image("7x80_top_right"),
            image("7x24_bottom_left"), image("1x24_bottom_middle"), image("7x24_bottom_right"),
            QImage(),                  QImage()};
}

// A null slice measures 0 x 0, so a missing slice takes no room in the layout below.
QSizeF sizeOf(const QImage &image) { return image.isNull() ? QSizeF() : image.deviceIndependentSize(); }

// The band tiled across `target`, its first tile at the target's left edge.
void tile(QPainter &painter, const QImage &band, const QRectF &target)
{
    // Nothing is drawn when the band is missing or the span is empty, e.g. a window narrower than
    // its two corners gives a negative width.
    if (band.isNull() || target.width() <= 0 || target.height() <= 0)
        return;
    painter.save();
    // The clip cuts the last tile at the target's right edge instead of letting it spill onto the
    // corner slice.
    painter.setClipRect(target, Qt::IntersectClip);
    const QSizeF tileSize = sizeOf(band);
    for (qreal x = target.left(); x < target.right(); x += tileSize.width())
        painter.drawImage(QRectF(QPointF(x, target.top()), tileSize), band);
    painter.restore();
}

} // namespace

KCCustomWindow::KCCustomWindow(QWidget *parent, Qt::WindowFlags flags)
    : QMainWindow(parent, flags)
{
    setAutoFillBackground(true);
    // Gives the window a background before its first resize event arrives.
    rebuildBackground(false);
}

int KCCustomWindow::bottomBandHeight(bool flat)
{
    // A fractional height is rounded up, e.g. 23.5 gives 24; a missing slice gives 0.
    return int(std::ceil(sizeOf(loadSkin(flat).bottomMiddle).height()));
}

QImage KCCustomWindow::composeBackground(const QSize &size, bool flat)
{
    // A zero size still yields a 1 x 1 image so that it can be filled and painted; W and H below
    // keep the real size.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    const qreal W = size.width();
    const qreal H = size.height();
    const Skin skin = loadSkin(flat);
    // Laid out y-up from the bottom-left corner, as the skin was drawn.
    const auto at = [H](qreal x, qreal y, qreal w, qreal h) {
        return KCSkinPainting::fromBottomLeft(QRectF(x, y, w, h), H);
    };

    // The base colour: the top band's bottom-left pixel.
    const QImage &band = skin.topMiddle;
    // A missing top-middle slice falls back to a light grey.
    image.fill(band.isNull() ? QColor(0xe8, 0xe8, 0xe8) : band.pixelColor(0, band.height() - 1));

    QPainter painter(&image);
    if (flat) {
        const QSizeF l = sizeOf(skin.left), r = sizeOf(skin.right);
        KCSkinPainting::drawStretched(painter, skin.left, at(0, 0, l.width(), H));
        // The right edge starts one pixel further right, so its rectangle ends one pixel past the
        // image's width.
        KCSkinPainting::drawStretched(painter, skin.right, at(W - r.width() + 1, 0, r.width(), H));
    }

    const QSizeF bl = sizeOf(skin.bottomLeft), br = sizeOf(skin.bottomRight);
    // The bottom band is drawn before the top one, so on a window shorter than both bands together
    // the top band paints over the bottom one.
    tile(painter, skin.bottomMiddle, at(bl.width(), 0, W - bl.width() - br.width(), bl.height()));
    KCSkinPainting::drawAt(painter, skin.bottomLeft, at(0, 0, bl.width(), bl.height()).topLeft());
    KCSkinPainting::drawAt(painter, skin.bottomRight, at(W - br.width(), 0, br.width(), br.height()).topLeft());

    const QSizeF tl = sizeOf(skin.topLeft), tr = sizeOf(skin.topRight);
    // E.g. W = 400 with 7-wide corners tiles the top middle from x = 7 across a width of 386.
    tile(painter, skin.topMiddle, at(tl.width(), H - tl.height(), W - tl.width() - tr.width(), tl.height()));
    KCSkinPainting::drawAt(painter, skin.topLeft, at(0, H - tl.height(), tl.width(), tl.height()).topLeft());
    KCSkinPainting::drawAt(painter, skin.topRight, at(W - tr.width(), H - tr.height(), tr.width(), tr.height()).topLeft());
    return image;
}

void KCCustomWindow::rebuildBackground(bool forceDisplay)
{
    mBackground = composeBackground(size(), mFlat);
    QPalette skinned = palette();
    // With the autoFillBackground set in the constructor, this brush is painted under the window's
    // contents; the brush is rebuilt at the window's exact size.
    skinned.setBrush(QPalette::Window, QBrush(mBackground));
    setPalette(skinned);
    // resizeEvent passes false because a resize is followed by a paint anyway.
    if (forceDisplay)
        repaint();
}

void KCCustomWindow::setFlat(bool flat)
{
    mFlat = flat;
    // A hidden window only takes the new brush; a shown one repaints at once.
    rebuildBackground(isVisible());
}

void KCCustomWindow::setMinSize(const QSize &size)
{
    // Each side is raised separately, e.g. 100 x 300 becomes 150 x 300.
    setMinimumSize(size.expandedTo(QSize(kMinimumSide, kMinimumSide)));
}

void KCCustomWindow::setToolbar(QToolBar *toolbar)
{
    if (!toolbar)
        return;
    // No line under the toolbar and no background of its own: the top band shows.
    toolbar->setAutoFillBackground(false);
    toolbar->setStyleSheet(QStringLiteral("QToolBar { background: transparent; border: none; }"));
    addToolBar(toolbar);
}

void KCCustomWindow::resizeEvent(QResizeEvent *event)
{
    // The base class handles the resize first; the rebuild then reads the new size().
    QMainWindow::resizeEvent(event);
    rebuildBackground(false);
}

void KCCustomWindow::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape closes the window; with any modifier the key goes on to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}
