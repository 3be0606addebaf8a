#pragma once

// Opens an address in the user's default browser (QDesktopServices); tests
// install a recorder. Which addresses go to the browser at all is decided
// here too.

#include <QUrl>

namespace parley::shell {

class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // Answers whether the desktop took it.
    virtual bool openUrl(const QUrl &url) = 0;

    // The desktop's opener.
    static UrlOpener &desktop();

    // Whether an address is a web page for the browser: http and https with
    // a host only, since another scheme would open a program, not a page.
    static bool isOpenableInBrowser(const QUrl &url);
};

} // namespace parley::shell
