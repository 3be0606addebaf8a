/*
 * Keeps the list of scenes that each scene file's static initialisers fill through registerScene,
 * and gives main a copy sorted by name. The list lives in a function-local static, so it already
 * exists when any registration runs, whatever order the files initialise in. The file also picks
 * sample text by interface language and keeps the one window registry that every scene shares.
 */
#include "ScreenshotScenes.h"

#include "Shell/Windows/ShellWindows.h"
#include "Utils/KCUtilities.h"

#include <algorithm>

namespace parley::screenshots {

namespace {

std::vector<Scene> &registry()
{
    static std::vector<Scene> all;
    return all;
}

} // namespace

bool registerScene(const QString &name, SceneBuilder build)
{
    registry().push_back({name, std::move(build)});
    return true;
}

std::vector<Scene> scenes()
{
    // Sorts a copy, so the order of registration, which depends on static initialisation, never
    // shows in the output.
    std::vector<Scene> sorted = registry();
    std::sort(sorted.begin(), sorted.end(), [](const Scene &a, const Scene &b) { return a.name < b.name; });
    return sorted;
}

QString sample(const QString &korean, const QString &english)
{
    return KCCurrentLanguage() == QLatin1String("ko") ? korean : english;
}

shell::ShellWindows &sceneWindows()
{
    static shell::ShellWindows windows;
    return windows;
}

} // namespace parley::screenshots
