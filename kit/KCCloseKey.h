#pragma once

// The desktop's close-window key (Ctrl+W) for a window of its own: the
// window closes as its close button would. The main window's menu has the
// key as well, but a menu's keys work only while its window shows.

class QWidget;

void KCAddCloseKey(QWidget *window);
