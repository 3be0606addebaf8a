#pragma once

// A window's place and size as saveGeometry() gives them, taken each time
// they change: what can be saved when the window can no longer be asked
// (its display gone). Main thread only.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace parley::shell {

class LastWindowFrame final : public QObject
{
public:
    explicit LastWindowFrame(QWidget *window);

    // Empty until the window was first shown.
    QByteArray frame() const { return mFrame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> mWindow;
    QByteArray mFrame;
};

} // namespace parley::shell
