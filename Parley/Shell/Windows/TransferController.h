#pragma once

// One of the interfaces the application controller calls (see
// ShellWindows.h). Main thread only.

namespace parley::shell {

// The one file-transfer window.
class TransferController
{
public:
    virtual ~TransferController() = default;
    virtual void showWindow() = 0;
    virtual void reset() = 0;
};

} // namespace parley::shell
