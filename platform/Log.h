#pragma once

// One logging helper for the whole client: free-form lines on stderr, no levels.
// The guard macros log the system's own texts with the source file and line.

#include <QString>
#include <QStringList>

namespace parley {

// Writes one line to stderr (thread-safe).
void plLog(const QString &line);

// "break : object is nil (file, line)"
void plLogNil(const char *file, int line);
// "break : flag is false (file, line)"
void plLogFalse(const char *file, int line);
// "exception = what, (file, line)"
void plLogException(const QString &what, const char *file, int line);

// Test hook: while set, every logged line goes here instead of stderr.
using LogSink = void (*)(const QString &line);
void setLogSink(LogSink sink);

// Watches what is logged on this thread while it lives and, when asked to,
// keeps it for its owner to let through or drop: a session watches the
// handling of each received line, and holds what a line of a misbehaving
// connection makes the client log, dropping it when the line changed nothing.
// Held lines still kept go out when it ends (into an outer hold, when one is
// open: holds nest).
class PLScopedLogBuffer
{
public:
    explicit PLScopedLogBuffer(bool holds = true);
    ~PLScopedLogBuffer();
    PLScopedLogBuffer(const PLScopedLogBuffer &) = delete;
    PLScopedLogBuffer &operator=(const PLScopedLogBuffer &) = delete;

    // Forgets what is held so far.
    void drop();
    // A guard or an exception was logged while it watched.
    bool sawFailure() const { return mSawFailure; }

private:
    friend void plLog(const QString &line);
    friend void markLoggedFailure();
    // One hold never keeps more than this; the rest go out as they come.
    static constexpr qsizetype kMaxHeldLines = 64;

    PLScopedLogBuffer *mOuter;
    // The innermost hold that keeps lines (this one, an outer one or none).
    PLScopedLogBuffer *mKeeper;
    QStringList mLines;
    bool mSawFailure = false;
};

} // namespace parley

// Returns (with the optional value) when the object is missing. `present` is
// anything that converts to bool: a pointer, an optional, or `!s.isNull()`.
#define PL_GUARD_OBJECT(present, ...)                                                              \
    do {                                                                                           \
        if (!(present)) {                                                                          \
            ::parley::plLogNil(__FILE__, __LINE__);                                                \
            return __VA_ARGS__;                                                                    \
        }                                                                                          \
    } while (0)

// Returns (with the optional value) when the condition is false.
#define PL_GUARD_FLAG(condition, ...)                                                              \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::parley::plLogFalse(__FILE__, __LINE__);                                              \
            return __VA_ARGS__;                                                                    \
        }                                                                                          \
    } while (0)

// Runs a statement block; an exception is logged and swallowed so that one bad
// handler never stops the caller's loop.
#define PL_LOG_EXCEPTIONS(...)                                                                     \
    do {                                                                                           \
        try {                                                                                      \
            __VA_ARGS__;                                                                           \
        } catch (const std::exception &plCaught) {                                                 \
            ::parley::plLogException(QString::fromUtf8(plCaught.what()), __FILE__, __LINE__);      \
        } catch (...) {                                                                            \
            ::parley::plLogException(QStringLiteral("unknown"), __FILE__, __LINE__);               \
        }                                                                                          \
    } while (0)
