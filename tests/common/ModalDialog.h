#pragma once

// For tests of code that asks with a modal dialog (exec()): `act` runs on the
// dialog once it is up, while the caller blocks in the dialog's own loop.
// Needs Qt Widgets.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace parley::test {

// Runs `act` on the application's modal dialog as soon as one is up (checked
// every few milliseconds from the event loop, nested or not), once. Keep the
// answer while the dialog is awaited: it stops looking when it goes, so that
// it never acts on a later test's dialog.
class [[nodiscard]] ModalAnswer
{
public:
    explicit ModalAnswer(std::function<void(QWidget *)> act) : mPoll(std::make_unique<QTimer>())
    {
        mPoll->setInterval(5);
        QObject::connect(mPoll.get(), &QTimer::timeout, mPoll.get(), [this, act = std::move(act)] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            mPoll->stop();
            act(modal);
        });
        mPoll->start();
    }
    // It watches for the dialog from where it was made.
    ModalAnswer(const ModalAnswer &) = delete;
    ModalAnswer &operator=(const ModalAnswer &) = delete;

private:
    std::unique_ptr<QTimer> mPoll;
};

inline ModalAnswer whenModalDialog(std::function<void(QWidget *)> act) { return ModalAnswer(std::move(act)); }

} // namespace parley::test
