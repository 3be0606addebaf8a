#pragma once

// SIGTERM (the desktop session ending, `kill`) turned into a call on the
// event loop: the handler only writes a byte to a socket pair, and the
// notifier of the other end runs `onSignal` on the main thread. While the
// object lives SIGTERM is handled; afterwards the default comes back.
// SIGXFSZ (a write past the file-size limit) is ignored from then on: the
// write fails with EFBIG instead.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace parley::shell {

class TerminationSignal final : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignal(std::function<void()> onSignal, QObject *parent = nullptr);
    ~TerminationSignal() override;

    // SIGXFSZ ignored, as the constructor does; main() calls it first of
    // all, before anything writes a file.
    static void ignoreFileSizeLimitSignal();

private:
    std::function<void()> mOnSignal;
    QSocketNotifier *mNotifier = nullptr;
};

} // namespace parley::shell
