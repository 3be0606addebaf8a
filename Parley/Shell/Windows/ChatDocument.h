#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

class QWidget;

namespace parley::shell {

// One chat window.
class ChatDocument
{
public:
    virtual ~ChatDocument() = default;
    virtual void showWindow() = 0;
    virtual QWidget *window() = 0;
    // The window holds messages the user has not seen.
    virtual bool isExistNewMessage() = 0;
    // How many lines arrived unseen.
    virtual int unviewedCount() { return 0; }
    // Hands the window's conversation log to the save queue; false when
    // there was nothing to save (no line yet, or no subject).
    virtual bool saveChatAction() { return false; }
};

} // namespace parley::shell
