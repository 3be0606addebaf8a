/*
 * Adds a window-wide shortcut for the standard Close key that closes the window.
 */
#include "KCCloseKey.h"

#include <QShortcut>
#include <QWidget>

void KCAddCloseKey(QWidget *window)
{
    auto *key = new QShortcut(QKeySequence::Close, window);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, window, &QWidget::close);
}
