/*
 * Loads the animicon play-window module at run time and makes play views from the factory it
 * exports. The first createView searches the folders from searchFolders, resolves the factory, and
 * keeps the library open. Whether it succeeds or fails, that search happens once per run. A
 * factory set for tests takes precedence and skips both the module and the web engine preparation.
 * All state lives in one function-static State.
 */
#include "AnimiconPlayLibrary.h"

#include "Log.h"
#include "Shell/Web/WebPaneLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace {

constexpr char kModuleName[] = "libparley-animicon-play.so";

struct State
{
    AnimiconPlayViewFactory factory = nullptr;
    AnimiconPlayViewFactory testFactory = nullptr;
    QLibrary *library = nullptr; // the open module, held for the whole run
    // Set after the first search, so that a failed search is not repeated.
    bool tried = false;
};

State &state()
{
    static State s;
    return s;
}

AnimiconPlayViewFactory openModule()
{
    State &s = state();
    if (s.factory || s.tried)
        return s.factory;
    // Set before searching: a failure is final for the run, and later calls return null without
    // looking again.
    s.tried = true;
    // Folders are tried in order: PARLEY_PLUGIN_DIR when set, then the executable's folder, then
    // ../lib/parley beside it. A file that exists but lacks the factory symbol is logged, and the
    // search goes on.
    for (const QString &folder : AnimiconPlayLibrary::searchFolders()) {
        const QString path = QDir(folder).filePath(QLatin1String(kModuleName));
        if (!QFileInfo::exists(path))
            continue;
        // Kept open for the rest of the run: its views may outlive any owner.
        auto *library = new QLibrary(path);
        s.factory = reinterpret_cast<AnimiconPlayViewFactory>(library->resolve(kAnimiconPlayViewFactoryName));
        if (s.factory) {
            s.library = library;
            return s.factory;
        }
        parley::plLog(QStringLiteral("animicon: %1: %2").arg(path, library->errorString()));
        delete library;
    }
    parley::plLog(QStringLiteral("animicon: no play-window module in %1")
                      .arg(AnimiconPlayLibrary::searchFolders().join(QStringLiteral(", "))));
    return nullptr;
}

} // namespace

QStringList AnimiconPlayLibrary::searchFolders()
{
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable("PARLEY_PLUGIN_DIR");
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    const QString executable = QCoreApplication::applicationDirPath();
    folders << executable << QDir::cleanPath(executable + QStringLiteral("/../lib/parley"));
    return folders;
}

std::unique_ptr<AnimiconPlayView> AnimiconPlayLibrary::createView(QWidget *parent)
{
    // The test factory bypasses the module, so isLoaded can stay false while views are still made.
    if (state().testFactory)
        return std::unique_ptr<AnimiconPlayView>(state().testFactory(parent));
    // The web engine draws in a context shared with the application's, made only now.
    parley::shell::WebPaneLoader::prepareWebEngine();
    AnimiconPlayViewFactory factory = openModule();
    // Without a module the result is null; callers must handle a null view.
    std::unique_ptr<AnimiconPlayView> view(factory ? factory(parent) : nullptr);
    if (view)
        parley::shell::WebPaneLoader::noteWebView(view->widget());
    return view;
}

// True only after openModule has resolved the factory; a test factory does not count.
bool AnimiconPlayLibrary::isLoaded() { return state().factory != nullptr; }

void AnimiconPlayLibrary::setFactoryForTesting(AnimiconPlayViewFactory factory) { state().testFactory = factory; }
