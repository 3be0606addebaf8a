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
};

} // namespace parley::shell
