#include "WebPaneLoader.h"

#include "KCResourceDirectory.h"
#include "Log.h"
#include "Trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QPointer>
#include <QWidget>

#include <utility>

// Qt's own setter of the context QOpenGLContext::globalShareContext() returns
// (exported for its modules): what QApplication sets up when asked for shared
// contexts before it is made.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace parley::shell {

namespace {

CreateWebPaneFunction gCreate = nullptr;
bool gTried = false;

// The web views made so far; those deleted since are null.
QList<QPointer<QWidget>> &notedViews()
{
    static QList<QPointer<QWidget>> views;
    return views;
}

CreateWebPaneFunction entryPoint()
{
    if (gTried)
        return gCreate;
    gTried = true;
    WebPaneLoader::prepareWebEngine();
    // Kept loaded for the rest of the run: panes made by it may be alive at exit.
    static QLibrary library(WebPaneLoader::modulePath());
    library.setLoadHints(QLibrary::PreventUnloadHint);
    gCreate = reinterpret_cast<CreateWebPaneFunction>(library.resolve(kCreateWebPaneSymbol));
    if (!gCreate)
        plLog(QStringLiteral("no web views: %1").arg(library.errorString()));
    return gCreate;
}

} // namespace

QString WebPaneLoader::modulePath()
{
    return QDir::cleanPath(KCResourceDirectory() + QStringLiteral("/../../lib/parley/libparley-webviews.so"));
}

bool WebPaneLoader::isLoaded() { return gCreate != nullptr; }

void WebPaneLoader::prepareWebEngine()
{
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    // Rules of the environment (QT_LOGGING_RULES) still win over this one.
    if (!plTracing())
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    if (QOpenGLContext::globalShareContext())
        return;
    // Set even when it cannot be made (no OpenGL, as offscreen), as Qt does:
    // the engine reads it unchecked, and draws in software when it is invalid.
    auto *context = new QOpenGLContext;
    context->create();
    qt_gl_set_global_share_context(context);
    // Gone with the application, after the web engine's own end.
    qAddPostRoutine([] {
        QOpenGLContext *shared = QOpenGLContext::globalShareContext();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

WebPane *WebPaneLoader::create(QWidget *parent, const WebPaneSettings &settings)
{
    CreateWebPaneFunction create = entryPoint();
    WebPane *pane = create ? create(parent, &settings) : nullptr;
    if (pane)
        noteWebView(pane->widget());
    return pane;
}

void WebPaneLoader::noteWebView(QWidget *view)
{
    QList<QPointer<QWidget>> &views = notedViews();
    views.removeAll(nullptr);
    if (view)
        views.append(view);
}

void WebPaneLoader::endWebViews()
{
    // Taken first: a view's deletion may delete another noted one.
    const QList<QPointer<QWidget>> views = std::exchange(notedViews(), {});
    for (const QPointer<QWidget> &view : views)
        delete view.data();
}

} // namespace parley::shell
