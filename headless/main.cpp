// parley-headless: a command-line driver of the account session (see
// HeadlessDriver.h and docs/headless.md).
#include "HeadlessDriver.h"
#include "Utils/PLClientVersion.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parley"));
    parley::PLSetApplicationVersion();
    // The program name is dropped so parse sees only the options.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    // --help anywhere in the arguments prints the usage to standard output and exits 0 before any
    // parsing, so other bad arguments do not matter.
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fprintf(stdout, "%s\n", qPrintable(headless::HeadlessOptions::usage()));
        return 0;
    }
    QString error;
    // The password may come from PARLEY_PASSWORD, handed to parse beside the arguments.
    const auto options = headless::HeadlessOptions::parse(arguments, qEnvironmentVariable("PARLEY_PASSWORD"), &error);
    if (!options) {
        std::fprintf(stderr, "parley-headless: %s\n%s\n", qPrintable(error),
                     qPrintable(headless::HeadlessOptions::usage()));
        // Exit status 2 marks arguments that did not parse, as at 398 for a driver that failed to
        // start.
        return 2;
    }
    headless::HeadlessDriver driver;
    if (!driver.start(*options, &error)) {
        std::fprintf(stderr, "parley-headless: %s\n", qPrintable(error));
        return 2;
    }
    const int status = app.exec();
    // A nonzero status from the event loop wins; with 0 the driver decides, e.g. 3 when sign-in
    // never completed.
    return status != 0 ? status : driver.exitStatus();
}
