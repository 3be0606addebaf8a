#pragma once

// The updater window of one plug-in: the update's name and version, the
// download's progress, then "installing" for two seconds once the update is
// in; the message box is started again afterwards. On a failure it shows
// the error alert and closes. It owns itself and is destroyed when closed.

#include "KCAlertPresenter.h"

#include <QString>
#include <chrono>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace parley::shell {
class PlugInManager;
}

namespace parley {

class Scheduler;

class UpdateController : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kCompletionDelay{2000};

    // Opens the updater of that plug-in of `plugIns` (outliving the window);
    // answers the window. Whether the box shows once it is up is the plug-in
    // host's to decide, not the updater's.
    static UpdateController *showPlugInUpdater(shell::PlugInManager &plugIns, const QString &plugInID);
    // The warning that a plug-in could not be updated.
    static KCAlertRequest updateErrorAlert();
    // The scheduler of the completion delay (tests); null: real timers.
    static void setScheduler(Scheduler *scheduler);

    const QString &plugInID() const { return mPlugInID; }

    QLabel *mUpdateMessage;
    QLabel *mProgressMessage;
    QProgressBar *mProgress;

private:
    UpdateController(shell::PlugInManager &plugIns, const QString &plugInID);
    void updateManagerPlugInUpdateProgressNotification(const QVariantMap &record);
    void updateManagerPlugInUpdateResultNotification(const QVariantMap &result);
    void updateCompleted();

    shell::PlugInManager &mPlugIns;
    QString mPlugInID;
    bool mFinished = false;
};

} // namespace parley
