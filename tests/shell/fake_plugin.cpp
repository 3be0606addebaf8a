// A stand-in for the message box in tests: on the session bus it asks for the
// signed-in user once and quits when told to ("PLQuitPlugInProcess"). It
// prints "ready" once it listens and "quit" when it is told to go.
#include "DistributedNotificationCenter.h"
#include "NotificationNames.h"
#include "PlugInNotifications.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    parley::DistributedNotificationCenter &center = parley::DistributedNotificationCenter::defaultCenter();
    if (!center.isConnected()) {
        std::fprintf(stderr, "fake plug-in: no session bus\n");
        return 2;
    }
    // With PARLEY_FAKE_BOX_HOLD (a folder) it notes "told" there when told
    // to quit, and ends only once "release" is there: a box slow to end.
    const QString hold = qEnvironmentVariable("PARLEY_FAKE_BOX_HOLD");
    center.addObserver(QLatin1String(parley::notifications::kQuitPlugInProcess), [hold](const parley::DistributedNotification &) {
        std::printf("quit\n");
        std::fflush(stdout);
        if (hold.isEmpty()) {
            QCoreApplication::quit();
            return;
        }
        QFile(hold + QStringLiteral("/told")).open(QIODevice::WriteOnly);
        auto *poll = new QTimer(qApp);
        QObject::connect(poll, &QTimer::timeout, [hold] {
            if (QFile::exists(hold + QStringLiteral("/release")))
                QCoreApplication::quit();
        });
        poll->start(20);
    });
    parley::plugin::postPlugUserInfo(QLatin1String(parley::notifications::kMessageBoxPlugInID), center);
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
