// The small browser windows: links load in the window, a page's request for
// a new window reaches the default browser only for http and https, script
// alerts are alerts of ours, and script calls carry their arguments as data.
#include "PlugInTestSupport.h"
#include "ScriptedAlerts.h"
#include "Shell/Web/MiniWeb.h"
#include "Shell/Web/UrlOpener.h"
#include "Shell/Web/WebPane.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace parley;
using namespace parley::plugins::test;

TEST(SimpleBrowserScriptCall, ArgumentsAreDataAndNamesAreIdentifiers)
{
    // A valid name is one or more identifiers joined by dots. The arguments are written as a JSON
    // array and spread into the call, so a string argument stays quoted and escaped. An invalid
    // name gives a null string, and nothing is called.
    struct Case {
        const char *name;
        QVariantList arguments;
        QString expected; // null: nothing is called
    };
    const Case cases[] = {
        {"show", {}, QStringLiteral("show(...[])")},
        {"page.show", {QStringLiteral("a"), 2}, QStringLiteral("page.show(...[\"a\",2])")},
        {"$_x1", {QStringLiteral("\");alert(1);(\"")}, QStringLiteral("$_x1(...[\"\\\");alert(1);(\\\"\"])")},
        {"alert(1);f", {}, QString()},
        {"1f", {}, QString()},
        {"a..b", {}, QString()},
        {"", {}, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SimpleBrowserController::scriptCall(QLatin1String(c.name), c.arguments), c.expected);
    }
}

// Only web pages go to the browser: another scheme would open a program.
TEST(UrlOpener, OnlyWebPagesAreOpenableInTheBrowser)
{
    const struct {
        const char *url;
        bool openable;
    } cases[] = {
        {"http://dl.test/Parley.pkg", true}, {"https://elsewhere.test/page?a=1", true}, {"HTTPS://Upper.test/", true},
        {"file:///bin/sh", false},           {"javascript:alert(1)", false},             {"mailto:bob@parley.test", false},
        {"ftp://dl.test/x.zip", false},      {"http:///no-host", false},                 {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(shell::UrlOpener::isOpenableInBrowser(QUrl(QLatin1String(c.url))), c.openable);
    }
}

// Two local pages are written. The test follows the window title to see each load finish, waiting
// up to 60 s each time.
TEST(MiniWeb, LinksLoadInTheWindowAndNewWindowsGoToTheBrowserOnlyForTheWeb)
{
    QTemporaryDir folder;
    auto write = [&](const char *name, const QByteArray &html) {
        QFile file(folder.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
    };
    write("first.html", "<html><head><title>First</title></head><body>"
                        "<a id=\"next\" href=\"second.html\">next</a></body></html>");
    write("second.html", "<html><head><title>Second</title></head><body>second</body></html>");

    RecordingOpener opener;
    parley::test::ScriptedAlerts alerts;
    SimpleBrowserController window(&opener);
    // Without a web view there is nothing to drive, so the test stops here.
    ASSERT_NE(window.webView(), nullptr) << "the web-view module did not load";
    window.resize(400, 300);
    window.show();
    window.openURL(QUrl::fromLocalFile(folder.filePath(QStringLiteral("first.html"))).toString());
    ASSERT_TRUE(parley::test::waitUntil([&] { return window.windowTitle() == QLatin1String("First"); }, 60000));

    window.webView()->runJavaScript(QStringLiteral("document.getElementById('next').click();"));
    EXPECT_TRUE(parley::test::waitUntil([&] { return window.windowTitle() == QLatin1String("Second"); }, 60000));
    // The link's page replaced the first one inside the same window, and the opener was not
    // called.
    EXPECT_TRUE(opener.opened.isEmpty()) << "an ordinary link is no new window";

    // Refused addresses first: the https one that follows shows they were heard.
    window.webView()->runJavaScript(QStringLiteral("window.open('file:///etc/hostname');"
                                                   "window.open('javascript:alert(2)');"
                                                   "window.open('https://elsewhere.test/page?a=1');"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return !opener.opened.isEmpty(); }, 60000));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral("https://elsewhere.test/page?a=1"))});

    // Markup in a script alert arrives as the literal message text, "<b>hello</b>", in our own
    // alert.
    window.webView()->runJavaScript(QStringLiteral("alert('<b>hello</b>');"));
    ASSERT_TRUE(parley::test::waitUntil([&] { return !alerts.shown.empty(); }, 60000));
    EXPECT_EQ(alerts.shown.front().message, QStringLiteral("<b>hello</b>"));
}
