/*
 * Watches its window through an event filter and keeps saveGeometry() after each move, resize,
 * show or state change. It never swallows an event.
 */
#include "LastWindowFrame.h"

#include <QEvent>

namespace parley::shell {

LastWindowFrame::LastWindowFrame(QWidget *window) : mWindow(window)
{
    if (!window)
        return;
    window->installEventFilter(this);
    // A window that is already shown gets a frame before any event arrives.
    if (window->isVisible())
        mFrame = window->saveGeometry();
}

bool LastWindowFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mWindow) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::WindowStateChange:
            mFrame = mWindow->saveGeometry();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace parley::shell
