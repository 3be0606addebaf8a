#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

namespace parley::test {

// Points HOME and the XDG folders at a new temporary folder (XDG_RUNTIME_DIR
// with mode 0700). Call before anything reads them.
void isolateHomeFolders();
void removeIsolatedHome();
// The temporary home folder made by isolateHomeFolders().
QString isolatedHome();

// Runs the event loop until the predicate holds or the time-out passes;
// answers whether it held.
bool waitUntil(const std::function<bool()> &predicate, int timeoutMs = 5000);

// Runs every event posted so far (queued calls, zero timers, deleteLater()
// included) and those they post in turn, until a pass finds nothing left to
// do: what a teardown leaves to the event loop is done, without waiting for
// any time.
void runPostedEvents();

// Copies a folder tree into `to` (made when missing), keeping every file's
// permissions (the executable bits); false at the first folder or file that
// cannot be made.
bool copyTree(const QString &from, const QString &to);

// A folder of files that are costly to make and the same for every test
// process of this build (certificates): named `kind`, made by `make` (given an
// empty folder; true when it made everything) once per build folder and UTC
// day, and only read from then on. It is made aside and renamed into place, so
// no process sees half of it, and one that loses the race uses the winner's.
// Empty when it could not be made.
QString sharedTestFolder(const QString &kind, const std::function<bool(const QString &folder)> &make);

// A parameterized case's name, for the name generators of the suites (the
// name GoogleTest and ctest show): `text` with every run of characters a test
// name may not hold (all but ASCII letters and digits) made one '_', none at
// either end; "empty" for a text without a letter or digit.
inline std::string caseName(std::string_view text)
{
    std::string name;
    bool gap = false;
    for (const char c : text) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!kept) {
            gap = !name.empty();
            continue;
        }
        if (gap)
            name += '_';
        gap = false;
        name += c;
    }
    return name.empty() ? std::string("empty") : name;
}

} // namespace parley::test

// Readable GoogleTest output for Qt values.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << "QByteArray(\"" << b.toStdString() << "\" hex " << b.toHex().toStdString() << ')';
}
inline void PrintTo(const QVariant &v, std::ostream *os) { *os << v.toString().toStdString(); }
QT_END_NAMESPACE
