/*
 * Shared helpers for palette windows. They add the localized bold title and the small tool buttons
 * along the top edge, and they place a palette inside the free area of the screen under a point.
 */
#include "KCPaletteChrome.h"

#include "KCFonts.h"
#include "Utils/KCUtilities.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

QLabel *KCAddPaletteTitle(QWidget *palette, const QString &titleKey, int width, int height)
{
    auto *title = new QLabel(parley::KCLocalizedString(titleKey), palette);
    title->setGeometry(8, 0, width, height);
    QFont titleFont = KCPaletteFont(12);
    titleFont.setBold(true);
    title->setFont(titleFont);
    return title;
}

QRect KCPaletteFrame(const QPoint &point, const QSize &size, const QRect &freeArea)
{
    // Example: at point (1800, 900), a 309×248 palette starts at left 1800, top 899, right 2108
    // and bottom 1146. With a free area ending at right 1919 and bottom 1049, it moves to left
    // 1611 and top 802.
    QRect frame(QPoint(point.x(), point.y() - 1), size);
    if (freeArea.isNull())
        return frame;
    // Right and bottom first, so that a palette larger than the area keeps
    // its top left corner inside it.
    frame.moveRight(std::min(frame.right(), freeArea.right()));
    frame.moveBottom(std::min(frame.bottom(), freeArea.bottom()));
    frame.moveLeft(std::max(frame.left(), freeArea.left()));
    frame.moveTop(std::max(frame.top(), freeArea.top()));
    return frame;
}

QRect KCFreeAreaAt(const QPoint &point)
{
    QScreen *screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // With no screen at all the area is null, and KCPaletteFrame then leaves the frame where the
    // point puts it.
    return screen ? screen->availableGeometry() : QRect();
}

QToolButton *KCAddPaletteButton(QWidget *palette, const QString &symbol, const QString &toolTipKey, int rightInset)
{
    auto *button = new QToolButton(palette);
    button->setText(symbol);
    button->setToolTip(parley::KCLocalizedString(toolTipKey));
    button->setAccessibleName(button->toolTip());
    button->setAutoRaise(true);
    // The position uses the palette's width at call time, so the palette's size must be set before
    // the button is added.
    button->setGeometry(palette->width() - rightInset, 1, 20, 20);
    return button;
}
