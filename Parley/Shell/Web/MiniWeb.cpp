/*
 * Hosts a web pane in a small top-level window. MiniWeb builds the pane through WebPaneLoader,
 * makes the page title the window title, and sends a page's new-window requests to the URL opener
 * once UrlOpener::isOpenableInBrowser accepts them. SimpleBrowserController adds script alerts,
 * shown through the alert presenter, and calls a page's script function with JSON arguments. When
 * no pane can be made, the window stays empty and every call that needs the pane does nothing.
 */
#include "MiniWeb.h"

#include "KCAlertPresenter.h"
#include "Log.h"
#include "UrlOpener.h"
#include "Utils/KCUtilities.h"
#include "WebPaneLoader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace parley {

namespace {

// A text as a script string literal.
QString scriptString(const QString &text)
{
    // The text is serialized as a one-element JSON array and the brackets are cut off, leaving a
    // quoted, escaped literal: a"b becomes "a\"b", so the text cannot end the string in the
    // script.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

MiniWeb::MiniWeb(shell::UrlOpener *opener, QWidget *parent)
    : QWidget(parent, Qt::Window), mOpener(opener ? opener : &shell::UrlOpener::desktop())
{
    setObjectName(QStringLiteral("MiniWeb"));
    resize(640, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    mWebView = shell::WebPaneLoader::create(this);
    // The loader may give no pane; the window then stays empty and no callbacks are set.
    if (!mWebView)
        return;
    layout->addWidget(mWebView->widget());
    shell::WebPaneCallbacks callbacks;
    callbacks.titleChanged = [this](const QString &title) { setWindowTitle(title); };
    callbacks.newWindowRequested = [this](const QUrl &url) { requestWebUrlOpen(url); };
    mWebView->setCallbacks(callbacks);
}

void MiniWeb::openURL(const QString &url)
{
    const QUrl parsed(url);
    // An address that does not parse as a valid URL loads nothing.
    if (mWebView && parsed.isValid())
        mWebView->load(parsed);
}

void MiniWeb::jumpToAnchor(const QString &anchorName)
{
    plLog(QStringLiteral("anchor :[%1]").arg(anchorName));
    if (mWebView)
        mWebView->runJavaScript(QLatin1String("var anchor = document.anchors[") + scriptString(anchorName)
                                + QLatin1String("];if (anchor) window.scrollTo(anchor.offsetLeft, anchor.offsetTop);"));
}

void MiniWeb::requestWebUrlOpen(const QUrl &url)
{
    // Schemes the opener does not accept are logged and dropped instead of opened.
    if (shell::UrlOpener::isOpenableInBrowser(url))
        mOpener->openUrl(url);
    else
        plLog(QStringLiteral("a page asked to open %1 in a new window; refused").arg(url.toString()));
}

SimpleBrowserController::SimpleBrowserController(shell::UrlOpener *opener, QWidget *parent) : MiniWeb(opener, parent)
{
    setObjectName(QStringLiteral("SimpleBrowser"));
    if (!mWebView)
        return;
    // The title and new-window callbacks are repeated next to the alert, since the whole set goes
    // to the pane in one setCallbacks call.
    shell::WebPaneCallbacks callbacks;
    callbacks.titleChanged = [this](const QString &title) { setWindowTitle(title); };
    callbacks.newWindowRequested = [this](const QUrl &url) { requestWebUrlOpen(url); };
    callbacks.javaScriptAlert = [this](const QString &message) {
        KCAlertRequest request;
        request.key = QStringLiteral("Information");
        request.title = KCLocalizedString(QStringLiteral("Information"));
        request.message = message;
        request.buttons = {KCLocalizedString(QStringLiteral("OK"))};
        request.parent = this;
        KCAlerts().show(request);
    };
    mWebView->setCallbacks(callbacks);
}

SimpleBrowserController *SimpleBrowserController::loadURL(const QString &url, QObject *)
{
    auto *window = new SimpleBrowserController;
    // WA_DeleteOnClose makes the window delete itself when it is closed, so the returned pointer
    // is valid only until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->goURL(url);
    return window;
}

QString SimpleBrowserController::scriptCall(const QString &name, const QVariantList &arguments)
{
    // Accepts plain or dotted identifiers such as app.run; anything else, for example alert(1),
    // gives a null string and no call.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][A-Za-z0-9_$]*(\\.[A-Za-z_$][A-Za-z0-9_$]*)*$"));
    if (!identifier.match(name).hasMatch())
        return {};
    const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(arguments)).toJson(QJsonDocument::Compact);
    // The arguments become a JSON array spread into the call: name f with 1 and "a" gives
    // f(...[1,"a"]).
    return name + QLatin1String("(...") + QString::fromUtf8(json) + QLatin1String(")");
}

bool SimpleBrowserController::callWebScriptMethod(const QString &name, const QVariantList &arguments)
{
    const QString call = scriptCall(name, arguments);
    // true means the call was handed to the pane, not that the page had the function.
    if (call.isNull() || !mWebView)
        return false;
    mWebView->runJavaScript(call);
    return true;
}

} // namespace parley
