#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

class QWidget;

namespace parley::shell {

// The one file-transfer window.
class TransferController
{
public:
    virtual ~TransferController() = default;
    virtual void showWindow() = 0;
    // Ends and forgets every transfer, and closes the emptied window: a
    // sign-out's end of them.
    virtual void reset() = 0;
    // Whether `window` is the transfer window holding transfers: closing the
    // child windows leaves it open (a lost line keeps its transfers), and it
    // goes with them at reset().
    virtual bool isKeptOpen(const QWidget *window) const
    {
        (void)window;
        return false;
    }
};

} // namespace parley::shell
