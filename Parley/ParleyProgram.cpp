#include "ParleyProgram.h"

#include "Chat/ChatInstallation.h"
#include "Memo/MemoInstallation.h"
#include "Preferences/PrefsInstallation.h"
#include "ProgramServices.h"
#include "DistributedNotificationCenter.h"
#include "HTTPInterface/PLWebWorkers.h"
#include "KCApplicationStyle.h"
#include "KCQtTranslations.h"
#include "Shell/Adapters/AppControllerPrefsShell.h"
#include "Shell/Adapters/AppMemoServices.h"
#include "Shell/Adapters/BuddyListInstallation.h"
#include "Shell/App/ExitWithoutQuit.h"
#include "Shell/App/MessengerHomeLock.h"
#include "Shell/App/MessengerInstance.h"
#include "Shell/PlugIns/PlugInSide.h"
#include "TerminationSignal.h"
#include "Shell/Web/WebPaneLoader.h"
#include "Log.h"
#include "Utils/KCUtilities.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QFileInfo>

namespace parley {

ParleyProgram::ParleyProgram(shell::AppController::Options options)
    : mWebWorkers(std::make_unique<PLWebWorkers>()),
      mAnimicons(std::make_unique<AnimiconCatalogueService>(mShellWindows)),
      mDesktopNotices(std::make_unique<DesktopNoticeService>(mShellWindows)),
      mPlugInSide(std::make_unique<shell::PlugInSide>(mShellWindows, options.urlOpener, options.scheduler))
{
    if (!dynamic_cast<KCApplicationStyle *>(QApplication::style()))
        KCApplicationStyle::install();
    // Settings are written by a worker thread: a slow disk's sync must not
    // freeze the windows (signing in alone writes them twice).
    UserDefaults::standardUserDefaults().setWritesInBackground(true);
    DistributedNotificationCenter *plugInCenter = options.plugInCenter;
    shell::UrlOpener *opener = options.urlOpener;
    mController = std::make_unique<shell::AppController>(mShellWindows, std::move(options));
    // Qt's own dialogs in the interface language the controller has settled.
    KCInstallQtTranslations(KCCurrentLanguage());
    mBuddies = std::make_unique<BuddyListInstallation>(mShellWindows, *mController, plugInCenter);
    mPrefsShell = std::make_unique<AppControllerPrefsShell>(mShellWindows, *mController);
    mMemoServices = std::make_unique<AppMemoServices>(mShellWindows, *mController, opener);
    mPreferences = std::make_unique<PrefsInstallation>(mShellWindows, *mPrefsShell);
    mMemos = std::make_unique<MemoInstallation>(mShellWindows, mBuddies->commands(), *mMemoServices, plugInCenter);
    mChats = std::make_unique<ChatInstallation>(mShellWindows, mBuddies->host(), &mBuddies->commands(), plugInCenter,
                                                opener);
    const QDBusConnection bus =
        plugInCenter ? plugInCenter->bus() : DistributedNotificationCenter::defaultCenter().bus();
    mInstance = std::make_unique<shell::MessengerInstance>(
        bus, [this](const QString &userID) { return mController->secondLaunch(userID); });
    TerminationSignal::ignoreFileSizeLimitSignal();
    mTermination = std::make_unique<TerminationSignal>(QStringLiteral("the messenger"), [this] {
        if (mController)
            mController->terminateWithoutAsking();
    });
    mExitWithoutQuit = std::make_unique<shell::ExitWithoutQuit>([this] { mController->writeAtExitWithoutQuit(); });
}

ParleyProgram::~ParleyProgram()
{
    mExitWithoutQuit.reset();
    mInstance.reset();
    mChats.reset();
    mMemos.reset();
    mPreferences.reset();
    mMemoServices.reset();
    mPrefsShell.reset();
    mBuddies.reset();
    mController.reset();
    mPlugInSide.reset();
    mWebWorkers.reset();
    // Every way out ends here before the application does (a quit, SIGTERM,
    // the quit after the English-interface notice): the web views that
    // outlive their windows' owners go before the web engine's profile.
    shell::WebPaneLoader::endWebViews();
    // What is left is written before the program ends.
    UserDefaults::standardUserDefaults().setWritesInBackground(false);
    // Last: a Ctrl+C or a closed terminal while the parts above write what
    // they hold must not end the program half-way.
    mTermination.reset();
}

BuddyListWindow &ParleyProgram::buddyList() { return mBuddies->list(); }

BuddyListCommands &ParleyProgram::buddyCommands() { return mBuddies->commands(); }

namespace {

// The account of "--user NAME@DOMAIN", or null.
QString userArgument(const QStringList &arguments)
{
    const qsizetype user = arguments.indexOf(QStringLiteral("--user"));
    return user > 0 && user + 1 < arguments.size() ? arguments.at(user + 1) : QString();
}

} // namespace

std::optional<int> ParleyProgram::settleLaunch(const QStringList &arguments, shell::MessengerHomeLock &home)
{
    return settleLaunch(arguments, home, DistributedNotificationCenter::defaultCenter().bus(), kHomeWait);
}

std::optional<int> ParleyProgram::settleLaunch(const QStringList &arguments, shell::MessengerHomeLock &home,
                                               const QDBusConnection &bus, std::chrono::milliseconds wait)
{
    using Result = shell::MessengerHomeLock::Result;
    using Answer = shell::MessengerInstance::Answer;
    // The status of a launch handed to the messenger running on this bus,
    // or nothing when none runs there.
    const auto showRunning = [&]() -> std::optional<int> {
        const std::optional<Answer> answer = shell::MessengerInstance::showRunningCopy(bus, userArgument(arguments));
        if (!answer)
            return std::nullopt;
        if (*answer == Answer::Shown)
            return 0;
        // Its OK would end it and leave nothing of this start: the user is
        // told what the question now in front is about.
        plLog(QStringLiteral("the running messenger is asking whether to quit: its question is in front now; once "
                             "it is answered, start Parley again should it have quit"));
        return 1;
    };
    if (const std::optional<int> status = showRunning())
        return status;
    const QString folder = QFileInfo(home.path()).absolutePath();
    const Result result = home.take(wait, [&] {
        plLog(QStringLiteral("a messenger that is quitting still uses %1: this one starts once it has ended "
                             "(at most %2 s)")
                  .arg(folder)
                  .arg(std::chrono::duration_cast<std::chrono::seconds>(wait).count()));
    });
    switch (result) {
    case Result::Taken:
        return std::nullopt;
    case Result::NotLockable:
        // No worse than a home that could not be marked before: the
        // program tells what else it cannot write as it goes.
        plLog(QStringLiteral("can not mark %1 as in use (%2): a second messenger is not kept off it")
                  .arg(home.path(), home.error()));
        return std::nullopt;
    case Result::Running:
        // Not quitting: waiting would end the same way, only later. On
        // this bus a launch beside this one may have started it just now.
        if (const std::optional<int> status = showRunning())
            return status;
        plLog(QStringLiteral("another messenger runs on %1 (on another display, say): quit it there, then start "
                             "Parley again")
                  .arg(folder));
        return 1;
    case Result::InUse:
        break;
    }
    // A launch that waited beside this one may have taken the home and the
    // bus name meanwhile.
    if (const std::optional<int> status = showRunning())
        return status;
    plLog(QStringLiteral("another messenger still uses %1: quit it, then start Parley again").arg(folder));
    return 1;
}

void ParleyProgram::start(const QStringList &arguments)
{
    mController->awakeFromNib();
    if (const QString user = userArgument(arguments); !user.isEmpty())
        mController->signInFlow().prefillAccount(user, qEnvironmentVariable("PARLEY_PASSWORD"));
}

} // namespace parley
