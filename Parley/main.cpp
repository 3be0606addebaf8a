// Parley, the messenger.
//
//   Parley [--user NAME@DOMAIN]
// --user fills the login form with that account, and with the password in
// $PARLEY_PASSWORD when it is set; signing in stays the user's (Return).
#include "KCDefaultFont.h"
#include "ParleyProgram.h"
#include "TerminationSignal.h"
#include "Shell/App/MessengerHomeLock.h"
#include "Utils/PLClientVersion.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    parley::TerminationSignal::ignoreFileSizeLimitSignal();
    // The home is this process's until it ends: let go after every other
    // static of the program (the settings among them) has written what it
    // holds, as they go in the reverse order of their making.
    static parley::shell::MessengerHomeLock home;
    KCStartReadingFontConfiguration();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Parley"));
    parley::PLSetApplicationVersion();
    // The messenger lives on with its window closed; Quit ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    if (const std::optional<int> status = parley::ParleyProgram::settleLaunch(QApplication::arguments(), home))
        return *status;

    parley::shell::AppController::Options options;
    options.leavingHome = [] { home.markQuitting(); };
    parley::ParleyProgram program(std::move(options));
    program.start(QApplication::arguments());
    return app.exec();
}
