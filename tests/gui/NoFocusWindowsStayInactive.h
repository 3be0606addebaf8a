#pragma once

// The offscreen platform activates every window it shows, even one that asks
// never to take the focus (a notice, the animicon's play view); only a
// tooltip is shown without it. A desktop's window manager leaves such a
// window inactive, so a notice that pops up while a test waits for another
// window to become active would take the activation away for good. Just
// before such a window reaches the platform it is marked a tooltip there,
// and the activation stays where it was, as on a desktop.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <QWindow>

namespace parley::test {

class NoFocusWindowsStayInactive : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget hears of its showing before its platform window is shown.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *widget = static_cast<QWidget *>(watched);
            QWindow *window = widget->isWindow() ? widget->windowHandle() : nullptr;
            if (window && widget->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
                window->setFlags((window->flags() & ~Qt::WindowType_Mask) | Qt::ToolTip);
        }
        return false;
    }
};

inline void keepNoFocusWindowsInactive(QApplication &app)
{
    app.installEventFilter(new NoFocusWindowsStayInactive(&app));
}

} // namespace parley::test
