#pragma once

// The messenger as main() assembles it, run inside a benchmark's child
// process: the program signs in as alice from its own login form. Needs
// ParleyWindows and Qt6::Test.

#include "BenchSupport.h"
#include "ParleyProgram.h"
#include "Shell/App/AppController.h"
#include "Shell/MainWindow/MainWindow.h"
#include "Shell/SignIn/LoginView.h"
#include "Utils/PLClientVersion.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace parley::bench {

// Leaves out the offscreen platform's word on each window raised and
// faded: not news in a benchmark.
inline void quietOffscreenPlatform()
{
    static QtMessageHandler standard = nullptr;
    standard = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (!message.startsWith(QLatin1String("This plugin does not support")))
            standard(type, context, message);
    });
}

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

// Signs the started program in from its login form with `password`, as a
// user presses Return there; answers whether the buddy view showed.
inline bool signInFromLoginForm(ParleyProgram &program, const QString &password)
{
    shell::LoginView *login = program.controller().loginView();
    login->passwordField->setText(password);
    if (!spin([&] { return login->loginButton->isEnabled(); }, 20000))
        return false;
    login->passwordField->setFocus();
    QTest::keyClick(login->passwordField, Qt::Key_Return);
    return spin([&] { return program.controller().window()->isShowingBuddyView(); }, 30000);
}

} // namespace parley::bench
