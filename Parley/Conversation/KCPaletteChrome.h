#pragma once

// The title and the small tool buttons along the top edge of a palette
// window, the same on every palette.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QLabel;
class QToolButton;
class QWidget;

// The palette's bold title at its top left, `width` wide and `height` high.
QLabel *KCAddPaletteTitle(QWidget *palette, const QString &titleKey, int width, int height);

// Where a palette shown at `point` goes: its top edge one point above the
// point, moved as little as it takes to lie whole inside `freeArea` (the
// screen's area that panels leave free); a null area leaves it there.
QRect KCPaletteFrame(const QPoint &point, const QSize &size, const QRect &freeArea);
// The free area of the screen that holds `point` (the primary screen's when none does).
QRect KCFreeAreaAt(const QPoint &point);

// A flat 20x20 button showing `symbol`, its tool tip and accessible name
// from `toolTipKey`, placed `rightInset` points from the palette's right edge.
QToolButton *KCAddPaletteButton(QWidget *palette, const QString &symbol, const QString &toolTipKey, int rightInset);
