#pragma once

// Loads the web-view module on the first request and makes web panes.

#include "WebPane.h"

namespace parley::shell {

class WebPaneLoader
{
public:
    WebPaneLoader() = delete;

    // A new pane, or null when the module can't be loaded (logged once).
    static WebPane *create(QWidget *parent, const WebPaneSettings &settings = {});
    // Where the module is looked for: lib/parley beside share/parley.
    static QString modulePath();
    // Whether the module has been loaded in this process.
    static bool isLoaded();
    // Readies the process for the web engine (once): call it before a module
    // that shows web views is loaded. It makes the OpenGL context the engine
    // shares (the application makes none, so that the GL libraries stay
    // unloaded until the first web view), and keeps the engine's start-up
    // report (its GL and Chromium settings) out of the log unless
    // PARLEY_TRACE is set; the engine's warnings still come.
    static void prepareWebEngine();
    // Every web view made in this process (a pane here, an animicon's play
    // view) is noted, and ended by endWebViews() when the program ends.
    static void noteWebView(QWidget *view);
    // Deletes every noted web view still alive, and its page with it. The
    // web engine releases its profile as the application ends, and warns
    // of every page alive then ("Release of profile requested but
    // WebEnginePage still not deleted"): the program ends them first.
    static void endWebViews();
};

} // namespace parley::shell
