#pragma once

// The messenger as main() assembles it, run inside a benchmark's child
// process: the program signs in as alice from its own login form. Needs
// ParleyWindows and Qt6::Test.

#include "ParleyProgram.h"
#include "Shell/App/AppController.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Utils/PLClientVersion.h"

#include <QApplication>
#include <QTest>

#include <memory>

namespace parley::bench {

// The program started for alice in this process's QApplication, its main
// window shown; null when the window never showed.
inline std::unique_ptr<ParleyProgram> startMessenger()
{
    QApplication::setApplicationName(QStringLiteral("Parley"));
    QApplication::setQuitOnLastWindowClosed(false);
    PLSetApplicationVersion();
    auto program = std::make_unique<ParleyProgram>();
    program->start({QCoreApplication::applicationFilePath(), QStringLiteral("--user"), QStringLiteral("alice@parley.test")});
    shell::MainWindow *window = program->controller().window();
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    return program;
}

} // namespace parley::bench
