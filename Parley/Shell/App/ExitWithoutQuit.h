#pragma once

// The toolkit ends the process with exit() when its connection to the
// display breaks (the X server ended, as at a desktop session's end): no
// quit runs, and nothing on the stack of main() is undone. While an object
// of this class lives, such an exit() on the main thread first runs its
// `write`, so that what the quit would have written reaches the disk. The
// display is gone by then: `write` asks no window anything. One object at
// a time; an exit() after it is gone (main() returning) runs nothing.

#include <functional>

namespace parley::shell {

class ExitWithoutQuit
{
public:
    explicit ExitWithoutQuit(std::function<void()> write);
    ~ExitWithoutQuit();
    ExitWithoutQuit(const ExitWithoutQuit &) = delete;
    ExitWithoutQuit &operator=(const ExitWithoutQuit &) = delete;

private:
    static void atExit();

    std::function<void()> mWrite;
};

} // namespace parley::shell
