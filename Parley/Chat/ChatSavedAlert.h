#pragma once

// The alert that tells the user a chat was saved (its log went to the save
// queue), over the window whose Save Chat was chosen: the main window's and
// each chat window's own.

class QWidget;

namespace parley {

void tellChatSaved(QWidget *window);

} // namespace parley
