/*
 * Restores, shows and raises a window. Clearing only the minimized bit keeps a maximized state.
 */
#include "KCWindowFront.h"

#include <QWidget>

void KCShowWindowInFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
}
