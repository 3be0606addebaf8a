/*
 * Puts the WebPane interface onto QWebEngineView. ParleyWebPane answers each WebPane call by
 * forwarding it to the view it is, widget() included, and keeps its own copy of the callbacks.
 * ParleyWebPage is a page type that overrides navigation requests and JavaScript alerts, and is
 * built from the pane settings and a pointer to callbacks.
 */
#pragma once

// The web pane on QWebEngineView (see WebPane.h).

#include "Shell/Web/WebPane.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace parley::shell {

class ParleyWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    ParleyWebPage(const WebPaneSettings &settings, const WebPaneCallbacks *callbacks, QObject *parent);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &message) override;

private:
    bool mInterceptLinkClicks;
    // Borrowed, not copied: the callbacks it points to must outlive the page, and later changes to
    // them are seen.
    const WebPaneCallbacks *mCallbacks;
};

class ParleyWebPane final : public QWebEngineView, public WebPane
{
    Q_OBJECT

public:
    ParleyWebPane(QWidget *parent, const WebPaneSettings &settings);

    QWidget *widget() override { return this; }
    // Copies the callbacks, replacing any set before.
    void setCallbacks(const WebPaneCallbacks &callbacks) override { mCallbacks = callbacks; }
    void setHtml(const QString &html, const QUrl &baseUrl) override { QWebEngineView::setHtml(html, baseUrl); }
    void load(const QUrl &url) override { QWebEngineView::load(url); }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override;
    QString title() const override { return QWebEngineView::title(); }
    QUrl url() const override { return QWebEngineView::url(); }

private:
    WebPaneCallbacks mCallbacks;
};

} // namespace parley::shell
