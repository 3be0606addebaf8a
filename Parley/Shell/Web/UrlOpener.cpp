/*
 * Hands addresses to the desktop through one shared opener and judges which addresses are browser
 * pages.
 */
#include "UrlOpener.h"

#include <QDesktopServices>

namespace parley::shell {

namespace {

class DesktopUrlOpener final : public UrlOpener
{
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

UrlOpener &UrlOpener::desktop()
{
    static DesktopUrlOpener opener;
    return opener;
}

bool UrlOpener::isOpenableInBrowser(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

} // namespace parley::shell
