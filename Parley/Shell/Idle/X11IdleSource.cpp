/*
 * Reads idle milliseconds from the X screen-saver extension through four functions looked up at
 * run time in libX11 and libXss. library() resolves them once per process. requestIdleTime answers
 * nothing unless the application runs on an X11 display and all four functions were found.
 */
#include "X11IdleSource.h"

#include <QGuiApplication>
#include <QLibrary>

namespace parley::shell {

namespace {

// The extension's answer, as its library lays it out.
struct ScreenSaverInfo {
    unsigned long window;
    int state;
    int kind;
    unsigned long tilOrSince;
    // This field, divided by 1000, is the answer; the other fields are only there to keep its
    // layout.
    unsigned long idle; // milliseconds since the last input
    unsigned long eventMask;
};

using Display = struct _XDisplay;
using AllocInfo = ScreenSaverInfo *(*)();
using QueryInfo = int (*)(Display *, unsigned long, ScreenSaverInfo *);
using RootWindow = unsigned long (*)(Display *);
using Free = int (*)(void *);

struct Xss {
    AllocInfo alloc = nullptr;
    QueryInfo query = nullptr;
    RootWindow root = nullptr;
    Free free = nullptr;
    bool ok() const { return alloc && query && root && free; }
};

const Xss &library()
{
    // A function-local static, so the libraries are loaded and resolved on first use only. The
    // result is kept even when loading failed.
    static const Xss loaded = [] {
        Xss xss;
        QLibrary x11(QStringLiteral("X11"), 6);
        QLibrary ss(QStringLiteral("Xss"), 1);
        // If either library fails to load, every pointer stays null and ok() is false. QLibrary
        // does not unload a library when the object is destroyed, so the resolved pointers stay
        // usable.
        if (!x11.load() || !ss.load())
            return xss;
        xss.alloc = reinterpret_cast<AllocInfo>(ss.resolve("XScreenSaverAllocInfo"));
        xss.query = reinterpret_cast<QueryInfo>(ss.resolve("XScreenSaverQueryInfo"));
        xss.root = reinterpret_cast<RootWindow>(x11.resolve("XDefaultRootWindow"));
        xss.free = reinterpret_cast<Free>(x11.resolve("XFree"));
        return xss;
    }();
    return loaded;
}

} // namespace

void X11IdleSource::requestIdleTime(Answer answer)
{
    // On a platform other than X11 the native interface is null, which ends the request with
    // nothing.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display || !library().ok()) {
        answer(std::nullopt);
        return;
    }
    const Xss &xss = library();
    ScreenSaverInfo *info = xss.alloc();
    if (!info) {
        answer(std::nullopt);
        return;
    }
    // A zero return means the query failed. idle is read either way, but it is only answered on
    // success.
    const bool ok = xss.query(display, xss.root(display), info) != 0;
    const double seconds = double(info->idle) / 1000.0;
    // The info is freed before answering, so the callback never sees it. For example, an idle of
    // 4250 ms answers 4.25 s.
    xss.free(info);
    answer(ok ? std::optional<double>(seconds) : std::nullopt);
}

} // namespace parley::shell
