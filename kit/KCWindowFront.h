#pragma once

// Brings a top-level window back on screen: shown, restored when it was
// minimized (show() and raise() alone leave a minimized window on the
// taskbar), and raised. It does not take the keyboard: callers that bring a
// window forward for the user also activate it.

class QWidget;

void KCShowWindowInFront(QWidget *window);
