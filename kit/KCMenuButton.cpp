/*
 * A push button that, on a left press with a menu set, runs that menu in a blocking loop and looks
 * held down until the menu closes; menuPosition decides where the menu opens.
 */
#include "KCMenuButton.h"

#include "KCSkinPainting.h"

#include <QPainter>

#include <QMenu>
#include <QMouseEvent>

KCMenuButton::KCMenuButton(QWidget *parent)
    : KCMenuButton(QString(), parent)
{
}

KCMenuButton::KCMenuButton(const QString &title, QWidget *parent)
    : QPushButton(title, parent)
{
}

void KCMenuButton::setMenuLocation(const QPoint &location)
{
    mMenuLocation = location;
    mIsLocationMenu = true;
}

QPoint KCMenuButton::menuPosition() const
{
    if (mIsLocationMenu)
        return mMenuLocation;
    // The default spot is x 1, two pixels under the button's bottom edge in window coordinates: a
    // button at window y 40 that is 24 tall gives (1, 66).
    return QPoint(1, mapTo(window(), QPoint(0, height())).y() + 2);
}

void KCMenuButton::paintEvent(QPaintEvent *event)
{
    QPushButton::paintEvent(event);
    QPainter painter(this);
    KCSkinPainting::drawFocusOutline(painter, *this);
}

void KCMenuButton::mousePressEvent(QMouseEvent *event)
{
    // Other mouse buttons, or a button with no menu, keep the plain push-button behaviour.
    if (event->button() != Qt::LeftButton || !mPopupMenu) {
        QPushButton::mousePressEvent(event);
        return;
    }
    event->accept();
    // exec does not return until the menu closes, so the button stays down for as long as the menu
    // is shown.
    setDown(true);
    QPointer<KCMenuButton> self(this);
    mPopupMenu->exec(window()->mapToGlobal(menuPosition()));
    // The menu's action may have closed the window and this button with it.
    if (self)
        setDown(false);
}
