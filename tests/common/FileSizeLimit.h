#pragma once

// Writes of this process to files fail past a size (with "File too large",
// EFBIG) while the limit is on. SIGXFSZ, which the kernel sends with the
// failure, is ignored meanwhile as the messenger ignores it, or left at its
// default (`Signal::Default`), which ends the process: for a child process
// that shows whether the program ignores it itself.

#include <csignal>
#include <sys/resource.h>

namespace parley::test {

class FileSizeLimit
{
public:
    enum class Signal { Ignored, Default };

    explicit FileSizeLimit(Signal signal = Signal::Ignored)
    {
        mHandler = std::signal(SIGXFSZ, signal == Signal::Ignored ? SIG_IGN : SIG_DFL);
        mSet = ::getrlimit(RLIMIT_FSIZE, &mBefore) == 0;
    }
    ~FileSizeLimit()
    {
        off();
        std::signal(SIGXFSZ, mHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // No write may make a file longer than `bytes`.
    bool on(rlim_t bytes = 0)
    {
        rlimit limit = mBefore;
        limit.rlim_cur = bytes;
        return mSet && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    void off()
    {
        if (mSet)
            ::setrlimit(RLIMIT_FSIZE, &mBefore);
    }

private:
    rlimit mBefore{};
    bool mSet = false;
    void (*mHandler)(int) = SIG_DFL;
};

} // namespace parley::test
