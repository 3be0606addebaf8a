#include "ExitWithoutQuit.h"

#include "Log.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdlib>
#include <utility>

namespace parley::shell {

namespace {

ExitWithoutQuit *gCurrent = nullptr;

} // namespace

ExitWithoutQuit::ExitWithoutQuit(std::function<void()> write) : mWrite(std::move(write))
{
    // Once a process: the object that lives then takes the call. Registered
    // after the settings' store was made, so that it runs before the store
    // ends and writes what is left.
    static const bool registered = std::atexit(&ExitWithoutQuit::atExit) == 0;
    if (!registered)
        plLog(QStringLiteral("an end without the quit would lose what the messenger holds: atexit() failed"));
    gCurrent = this;
}

ExitWithoutQuit::~ExitWithoutQuit()
{
    if (gCurrent == this)
        gCurrent = nullptr;
}

void ExitWithoutQuit::atExit()
{
    ExitWithoutQuit *current = std::exchange(gCurrent, nullptr);
    const QCoreApplication *application = QCoreApplication::instance();
    // What it writes belongs to the main thread; another thread's exit()
    // would race it.
    if (!current || !current->mWrite || !application || QThread::currentThread() != application->thread())
        return;
    plLog(QStringLiteral("the messenger ends without its quit: what it holds is written first"));
    current->mWrite();
}

} // namespace parley::shell
